// Desktop host figures under Xvfb: time from starting the process to the main
// window's load-finished event for the workspace page (goal: under 500 ms),
// peak memory of the host process and of the engine's helper processes, and
// the size of the executable that carries the embedded page.
//
// The test host is used for the timing (its start address is the tests'
// server, which hands the window on to the local workspace server); the
// release host for the size.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startWorkspaceServer } from '../tests/support/workspace-server.mjs';
import { startDisplay } from '../tests/desktop/support/display.mjs';
import { startFixtureServer } from '../tests/desktop/support/fixture-server.mjs';
import { BUILD, launchHost } from '../tests/desktop/support/host.mjs';
import { childProcesses, waitUntilEnded } from '../tests/desktop/support/processes.mjs';

const RUNS = Number(process.env.RUNS ?? 7);
const LOADED = /window 'main' finished loading http:\/\/127\.0\.0\.1:\d+\/$/;

const kib = (text) => Number(/(\d+) kB/.exec(text)[1]);
const peakMiB = (status) => kib(/^VmHWM:.*$/m.exec(status)[0]) / 1024;

/** Peak resident memory (VmHWM, MiB) of the process and of each child process. */
function peakMemory(pid) {
  return {
    hostMiB: peakMiB(readFileSync(`/proc/${pid}/status`, 'utf8')),
    children: childProcesses(pid).map(({ name, status }) => ({ name, peakMiB: peakMiB(status) })),
  };
}

async function startOnce(display, env) {
  const started = performance.now();
  const host = launchHost(display, { env });
  try {
    await host.waitForLine(LOADED, 60_000);
    const ms = performance.now() - started;
    await new Promise((resolve) => setTimeout(resolve, 1500)); // let painting finish before reading peaks
    return { ms, memory: peakMemory(host.child.pid) };
  } finally {
    // The engine's helpers can outlive their host by seconds, still busy; the
    // next start must not share the CPUs with them.
    const helpers = childProcesses(host.child.pid).map((child) => child.pid);
    await host.stop();
    await waitUntilEnded(helpers);
  }
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

const display = await startDisplay();
const fixture = await startFixtureServer();
const workspace = await startWorkspaceServer();
fixture.setScenario({ kind: 'workspace', workspaceUrl: workspace.url });
const profile = mkdtempSync(join(tmpdir(), 'pemtrix-bench-'));
try {
  // First start with an empty profile (no engine caches yet), then warm starts
  // that share one profile, as a user's later starts would.
  const cold = await startOnce(display, {});
  const shared = { XDG_DATA_HOME: join(profile, 'data'), XDG_CACHE_HOME: join(profile, 'cache'), XDG_CONFIG_HOME: join(profile, 'config') };
  await startOnce(display, shared);
  const warm = [];
  for (let run = 0; run < RUNS; run += 1) warm.push(await startOnce(display, shared));

  const times = warm.map((run) => run.ms);
  const last = warm.at(-1).memory;
  console.log('desktop host under Xvfb (GTK 3, WebKitGTK 4.1), workspace page from the local workspace server');
  console.log(`  start to load-finished  cold profile ${cold.ms.toFixed(0)} ms; warm (${RUNS} runs) median ${median(times).toFixed(0)} ms, min ${Math.min(...times).toFixed(0)} ms  (goal < 500 ms)`);
  console.log(`  peak memory (VmHWM)     host process ${median(warm.map((run) => run.memory.hostMiB)).toFixed(1)} MiB (median of runs)`);
  for (const child of last.children) console.log(`                          ${child.name.padEnd(16)} ${child.peakMiB.toFixed(1)} MiB`);

  const executable = join(BUILD, 'pemtrix');
  const stripped = join(profile, 'pemtrix-stripped');
  execFileSync('strip', ['-o', stripped, executable]);
  console.log(`  executable              ${executable}: ${(statSync(executable).size / 1024).toFixed(0)} KiB, stripped ${(statSync(stripped).size / 1024).toFixed(0)} KiB (embedded page included)`);
} finally {
  await workspace.stop();
  await fixture.stop();
  await display.stop();
  rmSync(profile, { recursive: true, force: true });
}

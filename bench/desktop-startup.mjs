// Desktop host figures under Xvfb: time from starting the process to the main
// window's load-finished event for the workspace page (goal: under 500 ms),
// with the engine's web-process sandbox (as every host runs) and without it
// (a variant built for this comparison only), side by side; peak memory of
// the host process and of the engine's helper processes; and the size of the
// executable that carries the embedded page.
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
import { BUILD, ROOT, TEST_HOST, launchHost } from '../tests/desktop/support/host.mjs';
import { descendantProcesses, waitUntilEnded } from '../tests/desktop/support/processes.mjs';

const RUNS = Number(process.env.RUNS ?? 7);
const LOADED = /window 'main' finished loading http:\/\/127\.0\.0\.1:\d+\/$/;
const UNSANDBOXED_HOST = join(BUILD, 'pemtrix-test-host-unsandboxed');

const kib = (text) => Number(/(\d+) kB/.exec(text)[1]);
const peakMiB = (status) => kib(/^VmHWM:.*$/m.exec(status)[0]) / 1024;

/** The test host without the sandbox: a CMake option of this build folder, as the demo's pemtrix-dev is. */
function buildUnsandboxedHost() {
  const quiet = { stdio: ['ignore', 'ignore', 'inherit'] };
  execFileSync('cmake', ['-S', ROOT, '-B', BUILD, '-DPEMTRIX_UNSANDBOXED_BENCH_HOST=ON'], quiet);
  execFileSync('cmake', ['--build', BUILD, '--target', 'pemtrix-test-host-unsandboxed', '-j2'], quiet);
}

/** Peak resident memory (VmHWM, MiB) of the process and of each engine process below it. */
function peakMemory(pid) {
  return {
    hostMiB: peakMiB(readFileSync(`/proc/${pid}/status`, 'utf8')),
    helpers: descendantProcesses(pid)
      .filter(({ name }) => name.startsWith('WebKit'))
      .map(({ name, status }) => ({ name, peakMiB: peakMiB(status) })),
  };
}

async function startOnce(display, program, env) {
  const started = performance.now();
  const host = launchHost(display, { command: [program], env });
  try {
    await host.waitForLine(LOADED, 60_000);
    const ms = performance.now() - started;
    await new Promise((resolve) => setTimeout(resolve, 1500)); // let painting finish before reading peaks
    return { ms, memory: peakMemory(host.child.pid) };
  } finally {
    // The engine's helpers can outlive their host by seconds, still busy; the
    // next start must not share the CPUs with them.
    const helpers = descendantProcesses(host.child.pid).map((child) => child.pid);
    await host.stop();
    await waitUntilEnded(helpers);
  }
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const column = (text) => String(text).padStart(14);

buildUnsandboxedHost();
const variants = [
  { name: 'sandboxed', program: TEST_HOST },
  { name: 'no sandbox', program: UNSANDBOXED_HOST },
];
const display = await startDisplay();
const fixture = await startFixtureServer();
const workspace = await startWorkspaceServer();
fixture.setScenario({ kind: 'workspace', workspaceUrl: workspace.url });
const profile = mkdtempSync(join(tmpdir(), 'pemtrix-bench-'));
try {
  // First start with an empty profile (no engine caches yet), then warm starts
  // that share one profile per variant, as a user's later starts would; the
  // variants take turns, so drift on the machine hits both alike.
  for (const variant of variants) {
    variant.cold = await startOnce(display, variant.program, {});
    const folder = join(profile, variant.name.replace(' ', '-'));
    variant.env = { XDG_DATA_HOME: join(folder, 'data'), XDG_CACHE_HOME: join(folder, 'cache'), XDG_CONFIG_HOME: join(folder, 'config') };
    await startOnce(display, variant.program, variant.env);
    variant.warm = [];
  }
  for (let run = 0; run < RUNS; run += 1) {
    for (const variant of variants) variant.warm.push(await startOnce(display, variant.program, variant.env));
  }

  console.log('desktop host under Xvfb (GTK 3, WebKitGTK 4.1), workspace page from the local workspace server');
  console.log(`  ${''.padEnd(34)}${variants.map(({ name }) => column(name)).join('')}`);
  const row = (label, value) => console.log(`  ${label.padEnd(34)}${variants.map((variant) => column(value(variant))).join('')}`);
  row('start to load-finished, cold', ({ cold }) => `${cold.ms.toFixed(0)} ms`);
  row(`  warm, median of ${RUNS} (goal < 500)`, ({ warm }) => `${median(warm.map((r) => r.ms)).toFixed(0)} ms`);
  row('  warm, fastest', ({ warm }) => `${Math.min(...warm.map((r) => r.ms)).toFixed(0)} ms`);
  row('peak memory (VmHWM), host process', ({ warm }) => `${median(warm.map((r) => r.memory.hostMiB)).toFixed(1)} MiB`);
  for (const helper of ['WebKitWebProces', 'WebKitNetworkPr']) {
    row(`  ${helper}`, ({ warm }) => {
      const peaks = warm.flatMap((r) => r.memory.helpers.filter(({ name }) => name === helper).map((h) => h.peakMiB));
      return peaks.length ? `${median(peaks).toFixed(1)} MiB` : '-';
    });
  }

  const executable = join(BUILD, 'pemtrix');
  const stripped = join(profile, 'pemtrix-stripped');
  execFileSync('strip', ['-o', stripped, executable]);
  console.log(`  executable ${executable}: ${(statSync(executable).size / 1024).toFixed(0)} KiB, stripped ${(statSync(stripped).size / 1024).toFixed(0)} KiB (embedded page included)`);
} finally {
  await workspace.stop();
  await fixture.stop();
  await display.stop();
  rmSync(profile, { recursive: true, force: true });
}

// Desktop start-up against its floor, under Xvfb: the test host from process
// start to the main window's load-finished (the workspace page from the local
// workspace server), beside startup_floor, the least a WebKitGTK program does
// to show a page (one window, one web view, a one-line page from a loopback
// server, the host's painting and sandbox choices). Both with the engine's
// web-process sandbox, as every host runs, and without it (the test host's
// variant built for that comparison only, and the floor's --no-sandbox). The
// four kinds of start alternate, each program with a warm profile of its own,
// so all see the same machine. Peak memory is the sum of VmHWM over the
// program and every process below it (engine helpers, the sandbox's own).
//
// Goals: the host within 1.1x of the floor in time and in peak memory.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readlinkSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startWorkspaceServer } from '../tests/support/workspace-server.mjs';
import { startDisplay } from '../tests/desktop/support/display.mjs';
import { startFixtureServer } from '../tests/desktop/support/fixture-server.mjs';
import { BUILD, ROOT, TEST_HOST, launchHost } from '../tests/desktop/support/host.mjs';
import { descendantProcesses, waitUntilEnded } from '../tests/desktop/support/processes.mjs';
import { loadAverage, median, verdict } from './support/goal.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const GOAL_RATIO = 1.1;
const SETTLE_MS = 1500; // painting finishes before the peaks are read
const FLOOR = join(BUILD, 'startup_floor');
const UNSANDBOXED_HOST = join(BUILD, 'pemtrix-test-host-unsandboxed');
const HOST_LOADED = /window 'main' finished loading http:\/\/127\.0\.0\.1:\d+\/$/;
const FLOOR_LOADED = /^floor finished loading /;

if (!existsSync(FLOOR)) throw new Error(`${FLOOR} is missing; build it with make build BUILD_DIR=${BUILD}`);
if (!existsSync(UNSANDBOXED_HOST)) { // a CMake option of the build folder, as in bench/desktop-startup.mjs
  const quiet = { stdio: ['ignore', 'ignore', 'inherit'] };
  execFileSync('cmake', ['-S', ROOT, '-B', BUILD, '-DPEMTRIX_UNSANDBOXED_BENCH_HOST=ON'], quiet);
  execFileSync('cmake', ['--build', BUILD, '--target', 'pemtrix-test-host-unsandboxed', '-j2'], quiet);
}

const read = (path) => { try { return readFileSync(path, 'utf8'); } catch { return null; } };
const peakMiB = (status) => Number(/^VmHWM:\s+(\d+) kB$/m.exec(status ?? '')?.[1] ?? 0) / 1024;
// The sandbox gives the web process a mount namespace of its own (run as
// root, bubblewrap keeps the user namespace).
const mountNamespace = (pid) => { try { return readlinkSync(`/proc/${pid}/ns/mnt`); } catch { return null; } };

async function startOnce(display, { command, loaded, env }) {
  const started = performance.now();
  const program = launchHost(display, { command, env });
  try {
    await program.waitForLine(loaded, 60_000);
    const ms = performance.now() - started;
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    const own = mountNamespace(program.child.pid);
    const helpers = descendantProcesses(program.child.pid);
    // Per process name: the program itself, the engine's helpers, bubblewrap.
    const byName = { program: peakMiB(read(`/proc/${program.child.pid}/status`)) };
    for (const helper of helpers) byName[helper.name] = (byName[helper.name] ?? 0) + peakMiB(helper.status);
    const peak = Object.values(byName).reduce((sum, value) => sum + value, 0);
    const sandboxed = helpers.some(({ pid, name }) => name.startsWith('WebKitWebProces') && mountNamespace(pid) !== own);
    return { ms, peak, byName, sandboxed };
  } finally {
    // Helpers can outlive their program by seconds; the next start must not
    // share the CPUs with them.
    const helpers = descendantProcesses(program.child.pid).map((helper) => helper.pid);
    await program.stop();
    await waitUntilEnded(helpers);
  }
}

const display = await startDisplay();
const fixture = await startFixtureServer();
const workspace = await startWorkspaceServer();
fixture.setScenario({ kind: 'workspace', workspaceUrl: workspace.url });
const onePage = createServer((request, response) => {
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  response.end('<!doctype html><title>floor</title><p>pemtrix</p>\n');
});
await new Promise((resolve) => onePage.listen(0, '127.0.0.1', resolve));
const profiles = mkdtempSync(join(tmpdir(), 'pemtrix-floor-bench-'));
const profile = (name) => ({
  XDG_DATA_HOME: join(profiles, name, 'data'),
  XDG_CACHE_HOME: join(profiles, name, 'cache'),
  XDG_CONFIG_HOME: join(profiles, name, 'config'),
});
try {
  const page = `http://127.0.0.1:${onePage.address().port}/`;
  const kinds = [
    { sandbox: 'with sandbox', program: 'host', command: [TEST_HOST], loaded: HOST_LOADED, env: profile('host') },
    { sandbox: 'with sandbox', program: 'floor', command: [FLOOR, page], loaded: FLOOR_LOADED, env: profile('floor') },
    { sandbox: 'without sandbox', program: 'host', command: [UNSANDBOXED_HOST], loaded: HOST_LOADED, env: profile('host-unsandboxed') },
    { sandbox: 'without sandbox', program: 'floor', command: [FLOOR, '--no-sandbox', page], loaded: FLOOR_LOADED, env: profile('floor-unsandboxed') },
  ];
  const samples = new Map(kinds.map((kind) => [kind, []]));
  const loadBefore = loadAverage();
  for (let round = 0; round <= RUNS; round += 1) { // round 0 fills the profiles and is not counted
    for (const kind of kinds) {
      const sample = await startOnce(display, kind);
      if (round > 0) samples.get(kind).push(sample);
    }
  }

  console.log(`desktop start-up against its floor under Xvfb (${RUNS} alternating runs of each, warm profiles; load average ${loadBefore} before, ${loadAverage()} after)`);
  console.log('  floor: bench/startup_floor.cpp, one window and web view showing a one-line page, the host\'s painting and sandbox settings');
  for (const sandbox of ['with sandbox', 'without sandbox']) {
    const runs = (program) => samples.get(kinds.find((kind) => kind.sandbox === sandbox && kind.program === program));
    const figures = Object.fromEntries(['host', 'floor'].map((program) => [program, {
      list: runs(program),
      ms: median(runs(program).map((run) => run.ms)),
      peak: median(runs(program).map((run) => run.peak)),
    }]));
    console.log(`  ${sandbox}:`);
    for (const [name, { list, ms, peak }] of Object.entries(figures)) {
      const sandboxed = list.filter((run) => run.sandboxed).length;
      const names = [...new Set(list.flatMap((run) => Object.keys(run.byName)))];
      const parts = names.map((part) => `${part} ${median(list.map((run) => run.byName[part] ?? 0)).toFixed(1)}`).join(', ');
      console.log(`    ${name.padEnd(5)} start to load-finished median ${ms.toFixed(0).padStart(5)} ms (min ${Math.min(...list.map((run) => run.ms)).toFixed(0)} ms)`
        + `; web process sandboxed in ${sandboxed} of ${list.length} runs`);
      console.log(`          peak memory ${peak.toFixed(1)} MiB (${parts})`);
    }
    const { host, floor } = figures;
    console.log(`    goal: start-up within ${GOAL_RATIO}x of the floor: ${(host.ms / floor.ms).toFixed(2)}x, ${verdict(host.ms, GOAL_RATIO * floor.ms)}`);
    console.log(`    goal: peak memory within ${GOAL_RATIO}x of the floor, with engine processes: ${(host.peak / floor.peak).toFixed(2)}x, ${verdict(host.peak, GOAL_RATIO * floor.peak)}`);
    const own = (list) => median(list.map((run) => run.byName.program));
    const [hostOwn, floorOwn] = [own(host.list), own(floor.list)];
    console.log(`    goal: peak memory within ${GOAL_RATIO}x of the floor, program alone: ${(hostOwn / floorOwn).toFixed(2)}x, ${verdict(hostOwn, GOAL_RATIO * floorOwn)}`);
  }
} finally {
  onePage.closeAllConnections();
  await new Promise((resolve) => onePage.close(resolve));
  await workspace.stop();
  await fixture.stop();
  await display.stop();
  rmSync(profiles, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

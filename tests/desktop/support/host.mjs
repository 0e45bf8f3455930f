// Starts a desktop host under the test display with its own empty data
// folders and the host's debug log on (GLib reads G_MESSAGES_DEBUG; the host
// itself reads no environment), and follows what it prints.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = fileURLToPath(new URL('../../..', import.meta.url));
export const BUILD = resolve(ROOT, process.env.BUILD_DIR ?? 'build');
export const TEST_HOST = join(BUILD, 'pemtrix-test-host');

// Must match PEMTRIX_DESKTOP_TEST_PORT in CMakeLists.txt: the test host's
// start address is http://127.0.0.1:4781/.
export const FIXTURE_PORT = 4781;

/**
 * Returns { child, lines, waitForLine(regex), exited, stop }. `command` is
 * [program, ...args]; by default the test host.
 */
export function launchHost(display, { command = [TEST_HOST], env = {} } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'pemtrix-host-'));
  const child = spawn(command[0], command.slice(1), {
    env: {
      ...display.env,
      G_MESSAGES_DEBUG: 'pemtrix',
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'),
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const killHost = () => child.kill();
  process.once('exit', killHost); // never outlive a test process that dies early
  const lines = [];
  const waiters = new Set();
  const collect = (stream, name) => {
    let rest = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      const parts = (rest + chunk).split('\n');
      rest = parts.pop();
      for (const text of parts) {
        lines.push({ stream: name, text });
        for (const waiter of waiters) waiter();
      }
    });
  };
  collect(child.stdout, 'stdout');
  collect(child.stderr, 'stderr');

  const exited = new Promise((resolve) => {
    child.once('exit', (code, signal) => {
      for (const waiter of waiters) waiter();
      resolve({ code, signal });
    });
  });

  function waitForLine(pattern, timeoutMs = 20_000) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = lines.find((line) => pattern.test(line.text));
        if (found) { done(); resolve(found.text); return; }
        if (child.exitCode !== null || child.signalCode !== null) {
          done();
          reject(new Error(`host exited before printing ${pattern}:\n${lines.map((l) => l.text).join('\n')}`));
        }
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`host printed no ${pattern} within ${timeoutMs} ms:\n${lines.map((l) => l.text).join('\n')}`));
      }, timeoutMs);
      const done = () => { clearTimeout(timer); waiters.delete(check); };
      waiters.add(check);
      check();
    });
  }

  return {
    child,
    lines,
    waitForLine,
    exited,
    /** The address of the loopback endpoint that answers the asset origin. */
    async assetProxy() {
      const line = await waitForLine(/host asset origin answered through /);
      return /through (http:\/\/127\.0\.0\.1:\d+)/.exec(line)[1];
    },
    async stop() {
      process.removeListener('exit', killHost);
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
      // The engine's helper processes may still be finishing their writes
      // (its shader cache, say); a folder they keep busy is left to the
      // system's temporary-file cleaning rather than failing the run.
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      } catch (error) {
        console.warn(`left ${home} behind: ${error.message}`);
      }
    },
  };
}

/** Resolves with the exit, or rejects when the process outlives timeoutMs. */
export async function exitWithin(host, timeoutMs) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`host still running after ${timeoutMs} ms`)), timeoutMs);
  });
  try {
    return await Promise.race([host.exited, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

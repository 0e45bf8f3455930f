// A fresh wine prefix for the Windows host's tests: 64-bit, quiet, no Mono
// or Gecko, and a stub default browser that writes down each address it is
// asked to open. Wine itself has no WebView2 runtime, so the host finds none
// unless a test registers one.
import { execFile, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { ROOT } from '../../desktop/support/host.mjs';

export const WINDOWS_BUILD = resolve(ROOT, process.env.WINDOWS_BUILD_DIR ?? 'build-windows');
export const HOST_EXE = join(WINDOWS_BUILD, 'pemtrix.exe');
export const PROBE_EXE = join(WINDOWS_BUILD, 'pemtrix-dialog-probe.exe');

const run = promisify(execFile);

// Where the runtime's installer records its version, machine-wide (the
// 32-bit view a 64-bit program reads under WOW6432Node) and per user.
const CLIENT = '{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
export const RUNTIME_KEYS = {
  machine: `HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\${CLIENT}`,
  user: `HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\${CLIENT}`,
};

/** Returns { env, opened(), registerRuntime(where, version), removeRuntime(where), probe(caption), stop() }. */
export async function startWine(display) {
  const folder = mkdtempSync(join(tmpdir(), 'pemtrix-wine-'));
  const env = {
    ...display.env,
    WINEPREFIX: join(folder, 'prefix'),
    WINEARCH: 'win64',
    WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml=',
  };
  const wine = (...args) => run('wine', args, { env, encoding: 'utf8' });
  const reg = (...args) => wine('reg', ...args);

  await wine('wineboot', '--init');
  await run('wineserver', ['--wait'], { env });

  const log = join(folder, 'opened.txt');
  const browser = join(folder, 'browser.sh');
  writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${log}'\n`, { mode: 0o755 });
  await reg('add', 'HKCU\\Software\\Wine\\WineBrowser', '/v', 'Browsers', '/d', browser, '/f');

  return {
    env,
    /** Every address the default browser was asked to open, in order. */
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    registerRuntime: (where, version) => reg('add', RUNTIME_KEYS[where], '/v', 'pv', '/d', version, '/f'),
    removeRuntime: (where) => reg('delete', RUNTIME_KEYS[where], '/f').catch(() => {}),
    /** The caption and controls of the top-level window with this caption, or null. */
    async probe(caption) {
      try {
        const { stdout } = await wine(PROBE_EXE, caption);
        const [window, ...controls] = stdout.trim().split('\n').map((line) => JSON.parse(line));
        return { caption: window.caption, controls };
      } catch {
        return null;
      }
    },
    async stop() {
      try { execFileSync('wineserver', ['--kill'], { env }); } catch { /* already gone */ }
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

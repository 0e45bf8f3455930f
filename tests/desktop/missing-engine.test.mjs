// With the web engine's helper programs hidden (a private mount namespace
// with an empty folder over theirs), the host shows the missing-engine dialog
// instead of any window and ends once it is closed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDisplay } from './support/display.mjs';
import { BUILD, TEST_HOST, exitWithin, launchHost } from './support/host.mjs';
import { sleep, x11 } from './support/x11.mjs';

const DOWNLOAD_PAGE = 'https://developer.microsoft.com/en-us/microsoft-edge/webview2/';
const HELPERS = join(execFileSync('pkg-config', ['--variable=libdir', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim(), 'webkit2gtk-4.1');
const canHide = process.getuid?.() === 0;

describe('missing web engine', { skip: canHide ? false : 'hiding the engine needs root (unshare -m, mount --bind)' }, () => {
  let display; let x; let folder; let empty;

  before(async () => {
    display = await startDisplay();
    x = x11(display.env);
    folder = mkdtempSync(join(tmpdir(), 'pemtrix-no-engine-'));
    empty = join(folder, 'empty');
    mkdirSync(empty);
  });

  after(async () => {
    await display?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  // The host in its own mount namespace, where the helper folder is empty.
  function launchWithoutEngine(env = {}) {
    const command = ['unshare', '-m', 'sh', '-c', 'mount --bind "$1" "$2" && exec "$3"', 'sh', empty, HELPERS, TEST_HOST];
    return launchHost(display, { command, env });
  }

  async function expectFailedSetup(host) {
    const { code } = await exitWithin(host, 10_000);
    assert.equal(code, 101);
    const errors = host.lines.filter((line) => line.stream === 'stderr' && line.text.startsWith('pemtrix:'));
    assert.deepEqual(errors.map((line) => line.text), [
      `pemtrix: Failed to setup app: the web engine is not installed: ${HELPERS}/WebKitNetworkProcess is missing`,
    ]);
  }

  test('shows the "Error" dialog and no window, and ends after OK', async () => {
    assert.ok(existsSync(join(HELPERS, 'WebKitNetworkProcess')), `no engine helpers in ${HELPERS} to hide`);
    const host = launchWithoutEngine();
    try {
      const dialog = await x.waitForWindow('^Error$');
      mkdirSync(join(BUILD, 'desktop-shots'), { recursive: true });
      await x.screenshotWhenPainted(dialog, join(BUILD, 'desktop-shots', 'missing-engine.png'), { colours: 10 });
      assert.deepEqual(x.findWindows('^pemtrix$'), []);
      await x.pressKeys(dialog, 'Return');
      await expectFailedSetup(host);
      assert.deepEqual(x.findWindows('^pemtrix$'), []);
    } finally {
      await host.stop();
    }
  });

  test('Escape dismisses it', async () => {
    const host = launchWithoutEngine();
    try {
      await x.pressKeys(await x.waitForWindow('^Error$'), 'Escape');
      await expectFailedSetup(host);
    } finally {
      await host.stop();
    }
  });

  test('its link opens the download page with the default handler and the dialog stays', async () => {
    // A desktop whose default https handler writes down what it was given.
    const data = join(folder, 'data');
    const config = join(folder, 'config');
    const opened = join(folder, 'opened.txt');
    mkdirSync(join(data, 'applications'), { recursive: true });
    mkdirSync(config, { recursive: true });
    const browser = join(folder, 'browser.sh');
    writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
    writeFileSync(join(data, 'applications', 'test-browser.desktop'),
      `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browser} %u\nMimeType=x-scheme-handler/https;\n`);
    writeFileSync(join(config, 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n');

    const host = launchWithoutEngine({ XDG_DATA_HOME: data, XDG_CONFIG_HOME: config });
    try {
      const dialog = await x.waitForWindow('^Error$');
      await x.pressKeys(dialog, 'Tab', 'Return'); // from OK to the link, then follow it
      for (let waited = 0; !existsSync(opened) && waited < 5000; waited += 100) await sleep(100);
      assert.equal(readFileSync(opened, 'utf8'), `${DOWNLOAD_PAGE}\n`);
      await sleep(500);
      assert.notDeepEqual(x.findWindows('^Error$'), [], 'the dialog closed when its link was followed');
      assert.equal(host.child.exitCode, null);
      await x.pressKeys(dialog, 'Escape');
      await expectFailedSetup(host);
    } finally {
      await host.stop();
    }
  });
});

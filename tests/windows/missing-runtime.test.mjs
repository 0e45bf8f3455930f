// The Windows host under wine, which has no WebView2 runtime: the
// missing-runtime task dialog, its link, the ways it closes, and the runtime
// lookup in both places the installer records it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startDisplay } from '../desktop/support/display.mjs';
import { exitWithin, launchHost } from '../desktop/support/host.mjs';
import { sleep, x11 } from '../desktop/support/x11.mjs';
import { findPixels, isErrorRed, isLinkBlue } from './support/screen.mjs';
import { HOST_EXE, WINDOWS_BUILD, startWine } from './support/wine.mjs';

const DOWNLOAD_PAGE = 'https://developer.microsoft.com/en-us/microsoft-edge/webview2/';
const DIALOG_TEXT =
  'Could not find the WebView2 Runtime.\n\n' +
  `Make sure it is installed or download it from <a href="${DOWNLOAD_PAGE}">${DOWNLOAD_PAGE}</a>\n\n` +
  'You may have it installed on another user account, but it is not available for this one.\n';
const NO_RUNTIME = 'pemtrix: Failed to setup app: could not find the WebView2 Runtime';
const NO_SDK = /^pemtrix: Failed to setup app: this pemtrix\.exe was built without the WebView2 SDK/;

describe('the Windows host without a WebView2 runtime', () => {
  let display; let x; let wine;

  before(async () => {
    display = await startDisplay();
    x = x11(display.env);
    wine = await startWine(display);
  });

  after(async () => {
    await wine?.stop();
    await display?.stop();
  });

  /**
   * Starts pemtrix.exe and writes down the name of every visible window
   * while it runs, so a test can say no other window was ever shown.
   */
  function launch() {
    const host = launchHost(display, { command: ['wine', HOST_EXE], env: wine.env });
    const seen = new Set();
    const watch = setInterval(() => {
      for (const id of x.findWindows('.')) {
        try { seen.add(x.xdotool('getwindowname', id).trim()); } catch { /* gone meanwhile */ }
      }
    }, 100);
    host.exited.then(() => clearInterval(watch));
    return { host, seen };
  }

  async function dialogControls() {
    const dialog = await wine.probe('Error');
    assert.ok(dialog, 'no window captioned "Error"');
    const byClass = (name) => dialog.controls.filter((control) => control.class === name && control.visible);
    return { dialog, link: byClass('SysLink'), buttons: byClass('Button'), statics: byClass('Static') };
  }

  async function expectEndedWithoutWindow({ host, seen }, message = NO_RUNTIME) {
    const { code } = await exitWithin(host, 15_000);
    assert.equal(code, 101);
    // Windows writes a text stream's line ends as CR LF.
    const errors = host.lines
      .filter((line) => line.stream === 'stderr' && line.text.startsWith('pemtrix:'))
      .map((line) => ({ ...line, text: line.text.replace(/\r$/, '') }));
    assert.equal(errors.length, 1, errors.map((line) => line.text).join('\n'));
    if (message instanceof RegExp) assert.match(errors[0].text, message);
    else assert.equal(errors[0].text, message);
    const others = [...seen].filter((name) => name !== 'Error');
    assert.deepEqual(others, [], 'a window other than the dialog was shown');
  }

  test('shows the "Error" task dialog with its icon, texts and one OK button', async () => {
    const run = launch();
    try {
      const id = await x.waitForWindow('^Error$', 30_000);
      await sleep(300);
      const { dialog, link, buttons, statics } = await dialogControls();
      assert.equal(dialog.caption, 'Error');
      assert.deepEqual(link.map((control) => control.text), [DIALOG_TEXT]);
      assert.deepEqual(buttons.map((control) => control.text), ['OK']);
      const icon = statics.find((control) => control.text === '');
      assert.ok(icon, 'no icon control');
      assert.ok(findPixels(display.env, icon.rect, isErrorRed).length > 100, 'the icon is not the red error icon');

      // For review by eye, with the caption bar the window manager draws.
      mkdirSync(join(WINDOWS_BUILD, 'wine-shots'), { recursive: true });
      await x.screenshotWhenPainted(id, join(WINDOWS_BUILD, 'wine-shots', 'missing-runtime-dialog.png'), { colours: 5 });
      execFileSync('import', ['-window', id, '-frame', join(WINDOWS_BUILD, 'wine-shots', 'missing-runtime-dialog.png')], { env: display.env });
      await x.clickAt(...centre(buttons[0].rect));
      await expectEndedWithoutWindow(run);
    } finally {
      await run.host.stop();
    }
  });

  test('its link hands exactly the download address to the default browser and the dialog stays', async () => {
    const run = launch();
    try {
      await x.waitForWindow('^Error$', 30_000);
      await sleep(300);
      const { link, buttons } = await dialogControls();
      // The link is the blue text; its first line is what a person clicks.
      const blue = findPixels(display.env, link[0].rect, isLinkBlue);
      assert.ok(blue.length > 50, 'no link drawn in the dialog');
      const top = Math.min(...blue.map((pixel) => pixel.y));
      const firstLine = blue.filter((pixel) => pixel.y <= top + 8);
      const clickX = Math.round(firstLine.reduce((sum, pixel) => sum + pixel.x, 0) / firstLine.length);
      await x.clickAt(clickX, top + 4);

      for (let waited = 0; wine.opened().length === 0 && waited < 10_000; waited += 100) await sleep(100);
      assert.deepEqual(wine.opened(), [DOWNLOAD_PAGE]);
      await sleep(500);
      assert.notEqual(await wine.probe('Error'), null, 'the dialog closed when its link was followed');
      assert.equal(run.host.child.exitCode, null);

      await x.clickAt(...centre(buttons[0].rect));
      await expectEndedWithoutWindow(run);
    } finally {
      await run.host.stop();
    }
  });

  // Wine's task dialog ignores Escape (Windows honours it through the
  // cancellation flag), so the keyboard ways to close it here are Enter and
  // the window's close command.
  for (const [name, keys] of [['Enter', ['Return']], ['Alt+F4', ['alt+F4']]]) {
    test(`${name} closes it and the host ends`, async () => {
      const run = launch();
      try {
        const id = await x.waitForWindow('^Error$', 30_000);
        await sleep(300);
        await x.pressKeys(id, ...keys);
        await expectEndedWithoutWindow(run);
      } finally {
        await run.host.stop();
      }
    });
  }

  describe('finding the runtime', () => {
    const cases = [
      { name: 'a machine-wide runtime', where: 'machine', version: '120.0.2210.91', found: true },
      { name: 'a runtime for this user only', where: 'user', version: '120.0.2210.91', found: true },
      { name: 'a version of 0.0.0.0 (uninstalled)', where: 'user', version: '0.0.0.0', found: false },
      { name: 'an empty version', where: 'machine', version: '', found: false },
    ];
    for (const { name, where, version, found } of cases) {
      test(`${name} ${found ? 'counts' : 'does not count'}`, async () => {
        await wine.registerRuntime(where, version);
        const run = launch();
        try {
          if (found) {
            // This build has no web view, so with a runtime it ends at once:
            // no dialog, and the reason on standard error.
            await expectEndedWithoutWindow(run, NO_SDK);
            assert.equal(run.seen.size, 0);
          } else {
            const id = await x.waitForWindow('^Error$', 30_000);
            await sleep(300);
            await x.pressKeys(id, 'Return');
            await expectEndedWithoutWindow(run);
          }
        } finally {
          await run.host.stop();
          await wine.removeRuntime(where);
        }
      });
    }
  });
});

function centre({ left, top, right, bottom }) {
  return [Math.round((left + right) / 2), Math.round((top + bottom) / 2)];
}

// The main window as a person meets it: caption, size, limits, the page from
// the start address, zoom keys that do nothing, and closing it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startWorkspaceServer } from '../support/workspace-server.mjs';
import { startDisplay } from './support/display.mjs';
import { startFixtureServer } from './support/fixture-server.mjs';
import { BUILD, exitWithin, launchHost } from './support/host.mjs';
import { descendantProcesses, threadNames } from './support/processes.mjs';
import { sleep, x11 } from './support/x11.mjs';

const SHOTS = join(BUILD, 'desktop-shots');
const CARET_PIXELS = 2000;

describe('main window', () => {
  let display; let fixture; let workspace; let host; let x; let id;

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    display = await startDisplay();
    x = x11(display.env);
    fixture = await startFixtureServer();
    workspace = await startWorkspaceServer();
    fixture.setScenario({ kind: 'workspace', workspaceUrl: workspace.url });
    host = launchHost(display);
  });

  after(async () => {
    await host?.stop();
    await workspace?.stop();
    await fixture?.stop();
    await display?.stop();
  });

  test('loads the page from the start address', async () => {
    await fixture.waitForRequest('/');
    const escaped = workspace.url.replace(/[.]/g, '\\.');
    await host.waitForLine(new RegExp(`window 'main' finished loading ${escaped}$`));
  });

  test('opens as "pemtrix" with an inner area of 1200 by 800 and takes the focus', async () => {
    id = await x.waitForWindow('^pemtrix$');
    const { width, height } = x.geometry(id);
    assert.deepEqual({ width, height }, { width: 1200, height: 800 });
    assert.equal(x.xdotool('getactivewindow').trim(), id);
    await x.screenshotWhenPainted(id, join(SHOTS, 'workspace.png'));
  });

  test('on a machine without a GPU, the page is painted without GL', (t) => {
    if (existsSync('/dev/dri') && readdirSync('/dev/dri').some((name) => name.startsWith('renderD'))) {
      t.skip('this machine has a GPU render node');
      return;
    }
    const web = descendantProcesses(host.child.pid).find(({ name }) => name === 'WebKitWebProces');
    assert.ok(web, 'the host runs no web process');
    // WebKit's GL drawing runs a compositor thread, Mesa's software GL its llvmpipe workers.
    assert.deepEqual(threadNames(web.pid).filter((name) => /Compositor|llvmpipe/.test(name)), []);
  });

  test('can be made no smaller than 640 by 480 and has no largest size', async () => {
    const hints = x.sizeHints(id);
    assert.match(hints, /minimum size: 640 by 480/);
    assert.doesNotMatch(hints, /maximum size/);

    x.xdotool('windowsize', id, 300, 200);
    await sleep(500);
    assert.deepEqual((({ width, height }) => ({ width, height }))(x.geometry(id)), { width: 640, height: 480 });

    x.xdotool('windowsize', id, 1700, 1000);
    await sleep(500);
    assert.deepEqual((({ width, height }) => ({ width, height }))(x.geometry(id)), { width: 1700, height: 1000 });
    x.xdotool('windowsize', id, 1200, 800);
    await sleep(500);
  });

  test('the zoom keys leave the page as it was', async () => {
    // A zoomed page moves nearly every pixel; a blinking caret moves a few.
    const before = join(SHOTS, 'zoom-before.png');
    const afterZoom = join(SHOTS, 'zoom-after.png');
    await x.screenshotWhenStill(id, before, { changedPixels: CARET_PIXELS }); // done repainting after the resizes
    await x.pressKeys(id, 'ctrl+plus', 'ctrl+equal', 'ctrl+plus', 'ctrl+plus');
    await sleep(1000);
    x.screenshot(id, afterZoom);
    const changed = x.changedPixels(before, afterZoom);
    assert.ok(changed < CARET_PIXELS, `the zoom keys changed ${changed} pixels`);
  });

  test('closing the window ends the process', async () => {
    await x.pressKeys(id, 'alt+F4');
    const { code } = await exitWithin(host, 10_000);
    assert.equal(code, 0);
  });
});

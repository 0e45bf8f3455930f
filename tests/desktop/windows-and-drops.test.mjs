// What the page and the user do with windows: a file dragged in from another
// program goes to the host and never to the page; window.open after a click
// gives the page a window it can navigate; closing the main window ends the
// process, windows the page opened and all.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDisplay } from './support/display.mjs';
import { startFixtureServer } from './support/fixture-server.mjs';
import { BUILD, exitWithin, launchHost } from './support/host.mjs';
import { sleep, x11 } from './support/x11.mjs';

const centre = ({ x, y, width, height }) => [x + Math.round(width / 2), y + Math.round(height / 2)];

describe('windows and drops', () => {
  let display; let fixture; let host; let x; let mainId; let folder; let source;

  before(async () => {
    display = await startDisplay();
    x = x11(display.env);
    fixture = await startFixtureServer();
    fixture.setScenario({ kind: 'popup' });
    folder = mkdtempSync(join(tmpdir(), 'pemtrix-drop-'));
    host = launchHost(display);
    mainId = await x.waitForWindow('^pemtrix$');
    await fixture.waitForRequest('/page-event', { accept: (url) => url.searchParams.get('type') === 'ready' });
    x.xdotool('windowmove', '--sync', mainId, 0, 0);
  });

  after(async () => {
    source?.kill();
    await host?.stop();
    await fixture?.stop();
    await display?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  test('a file dragged from another program reaches the host, not the page', async () => {
    const file = join(folder, 'dropped report.txt');
    writeFileSync(file, 'dropped from another program\n');
    source = spawn(join(BUILD, 'pemtrix-drag-source'), [file], { env: display.env, stdio: 'ignore' });
    const sourceId = await x.waitForWindow('^pemtrix-drag-source$');
    x.xdotool('windowmove', '--sync', sourceId, 1400, 100);
    await sleep(300);

    await x.drag(centre(x.geometry(sourceId)), centre(x.geometry(mainId)));
    const drop = await host.waitForLine(/file drop on window 'main' at \(\d+, \d+\): /);
    assert.ok(drop.endsWith(`: ${file}`), drop);
    await sleep(1000); // time for any page event to arrive
    const pageDrags = fixture.requests.filter((url) => url.pathname === '/page-event' && url.searchParams.get('type') !== 'ready');
    assert.deepEqual(pageDrags.map((url) => url.search), []);
    source.kill();
  });

  test('window.open after a click opens a window that the page navigates', async () => {
    await x.clickAt(...centre(x.geometry(mainId)));
    const opened = await fixture.waitForRequest('/page-event', { accept: (url) => url.searchParams.get('type') === 'opened' });
    assert.equal(opened.searchParams.get('window'), 'true');
    await fixture.waitForRequest('/opened');
    await host.waitForLine(/window 'popup-1' finished loading http:\/\/127\.0\.0\.1:4781\/opened$/);
    await x.waitForWindow('^opened by the page$');
  });

  test('closing the main window closes the windows its page opened and ends the process', async () => {
    await x.waitForWindow('^opened by the page$');
    await x.pressKeys(mainId, 'alt+F4');
    const { code, signal } = await exitWithin(host, 10_000);
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
    assert.deepEqual(x.findWindows('^opened by the page$'), []);
    assert.deepEqual(x.findWindows('^pemtrix$'), []);
  });
});

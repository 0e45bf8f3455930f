// Looking at and acting on X windows the way a person would: xdotool for
// finding, moving, clicking and typing, xwininfo/xprop for what the window
// manager sees, ImageMagick's import for screenshots.
import { execFileSync, spawnSync } from 'node:child_process';
import { renameSync, rmSync } from 'node:fs';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function x11(env) {
  const run = (command, args) => execFileSync(command, args, { env, encoding: 'utf8' });
  const xdotool = (...args) => run('xdotool', args.map(String));

  /**
   * Ids of the visible windows whose name matches the regular expression
   * text. GTK maps a 1x1 helper window off screen under the application's
   * name; no one can see it, so it does not count.
   */
  function findWindows(name) {
    let ids;
    try {
      ids = xdotool('search', '--onlyvisible', '--name', name).trim().split('\n').filter(Boolean);
    } catch {
      return []; // xdotool exits 1 when nothing matches
    }
    return ids.filter((id) => {
      try {
        const { width, height } = geometry(id);
        return width > 1 || height > 1;
      } catch {
        return false; // gone meanwhile
      }
    });
  }

  async function waitForWindow(name, timeoutMs = 15_000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const [id] = findWindows(name);
      if (id) return id;
      await sleep(100);
    }
    throw new Error(`no window named ${name} appeared within ${timeoutMs} ms`);
  }

  /** Client-area geometry as xwininfo reports it. */
  function geometry(id) {
    const info = run('xwininfo', ['-id', id]);
    const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
    return {
      x: number('Absolute upper-left X'),
      y: number('Absolute upper-left Y'),
      width: number('Width'),
      height: number('Height'),
    };
  }

  /** The WM_NORMAL_HINTS lines ("program specified minimum size: 640 by 480"). */
  function sizeHints(id) {
    return run('xprop', ['-id', id, 'WM_NORMAL_HINTS']);
  }

  async function clickAt(x, y) {
    xdotool('mousemove', '--sync', x, y);
    await sleep(100);
    xdotool('click', 1);
  }

  /** Presses and holds on (fromX, fromY), moves in steps, releases on (toX, toY). */
  async function drag([fromX, fromY], [toX, toY], steps = 20) {
    xdotool('mousemove', '--sync', fromX, fromY);
    await sleep(200);
    xdotool('mousedown', 1);
    for (let step = 1; step <= steps; step += 1) {
      const x = Math.round(fromX + ((toX - fromX) * step) / steps);
      const y = Math.round(fromY + ((toY - fromY) * step) / steps);
      xdotool('mousemove', x, y);
      await sleep(50);
    }
    await sleep(300);
    xdotool('mouseup', 1);
  }

  /** Focuses the window and types keys on it (through XTEST, as a keyboard would). */
  async function pressKeys(id, ...keys) {
    xdotool('windowactivate', '--sync', id);
    await sleep(150);
    xdotool('key', ...keys);
  }

  function screenshot(id, path) {
    run('import', ['-window', id, path]);
  }

  /** Screenshots until the window shows more than `colours` colours (the page has painted). */
  async function screenshotWhenPainted(id, path, { colours = 50, timeoutMs = 20_000 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      screenshot(id, path);
      const count = Number(run('identify', ['-format', '%k', path]));
      if (count > colours) return count;
      if (Date.now() > deadline) throw new Error(`the window still shows ${count} colours after ${timeoutMs} ms`);
      await sleep(250);
    }
  }

  /** How many pixels differ between two pictures of the same size. */
  function changedPixels(first, second) {
    // compare writes the count on stderr and exits 1 when any pixel differs.
    const { stderr } = spawnSync('compare', ['-metric', 'AE', first, second, 'null:'], { env, encoding: 'utf8' });
    const count = Number.parseFloat(stderr);
    if (Number.isNaN(count)) throw new Error(`compare failed: ${stderr}`);
    return count;
  }

  /** Screenshots until two in a row differ by fewer than changedPixels pixels. */
  async function screenshotWhenStill(id, path, { changedPixels: limit, timeoutMs = 20_000 } = {}) {
    const previous = `${path}.previous.png`;
    screenshot(id, previous);
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      await sleep(300);
      screenshot(id, path);
      if (changedPixels(previous, path) < limit) { rmSync(previous); return; }
      if (Date.now() > deadline) throw new Error(`the window kept changing for ${timeoutMs} ms`);
      renameSync(path, previous);
    }
  }

  return { changedPixels, screenshotWhenStill, xdotool, findWindows, waitForWindow, geometry, sizeHints, clickAt, drag, pressKeys, screenshot, screenshotWhenPainted };
}

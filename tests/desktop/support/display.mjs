// A private X display for the desktop tests: Xvfb on a display number it picks
// itself (-displayfd) and openbox as window manager, which is what enforces a
// window's minimum size and closes windows on Alt+F4.
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';

const SCREEN = '1920x1080x24';

function waitForDisplayNumber(xvfb) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb named no display within 10 s')), 10_000);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) { clearTimeout(timer); resolve(text.trim()); }
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with status ${code}; is the xvfb package installed?`)));
  });
}

async function waitForWindowManager(env) {
  for (let attempt = 0; attempt < 100; attempt += 1) {
    try {
      const out = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env, encoding: 'utf8' });
      if (out.includes('window id')) return;
    } catch { /* not up yet */ }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('openbox did not start within 10 s');
}

async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  await once(child, 'exit');
}

/** Returns { env, stop }: env carries DISPLAY for every X client of the test. */
export async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', SCREEN, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = `:${await waitForDisplayNumber(xvfb)}`;
  const env = { ...process.env, DISPLAY: display };
  delete env.WAYLAND_DISPLAY;
  const openbox = spawn('openbox', [], { env, stdio: 'ignore' });
  // A test process that dies early must not leave its display behind.
  const killBoth = () => { openbox.kill(); xvfb.kill(); };
  process.once('exit', killBoth);
  await waitForWindowManager(env);
  return {
    env,
    async stop() {
      process.removeListener('exit', killBoth);
      await stopChild(openbox);
      await stopChild(xvfb);
    },
  };
}

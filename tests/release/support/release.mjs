// Where the release tests find what make package and make site produced,
// and the small helpers they share.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = fileURLToPath(new URL('../../..', import.meta.url));
export const BUILD = resolve(ROOT, process.env.BUILD_DIR ?? 'build');

/** What the build told the packaging script: { PEMTRIX_VERSION, PEMTRIX_WEB_PROCESS_SANDBOX }. */
export function packageSettings() {
  const text = readFileSync(join(BUILD, 'generated', 'package.env'), 'utf8');
  return Object.fromEntries(text.trim().split('\n').map((line) => line.split('=', 2)));
}

export function debPath() {
  const arch = execFileSync('dpkg', ['--print-architecture'], { encoding: 'utf8' }).trim();
  return join(BUILD, `pemtrix_${packageSettings().PEMTRIX_VERSION}_${arch}.deb`);
}

/** Runs a program and returns { status, stdout, stderr } without throwing. */
export function run(command, args, options = {}) {
  try {
    const stdout = execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options });
    return { status: 0, stdout, stderr: '' };
  } catch (error) {
    if (error.status === null || error.status === undefined) throw error;
    return { status: error.status, stdout: error.stdout ?? '', stderr: error.stderr ?? '' };
  }
}

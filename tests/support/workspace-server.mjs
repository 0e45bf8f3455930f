// Starts the local workspace server on a free loopback port and stops it
// again. Tests load the page from it exactly as the host would serve it.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = fileURLToPath(new URL('../..', import.meta.url));
// The build the Makefile names (BUILD_DIR), unless a test names a server itself.
const SERVER = process.env.PEMTRIX_WORKSPACE_SERVER
  ?? resolve(ROOT, process.env.BUILD_DIR ?? 'build', 'pemtrix-workspace-server');
const READY_LINE = /^pemtrix workspace server: (http:\/\/127\.0\.0\.1:\d+\/)$/;

/** Returns { url, stop }; `dev` serves a live folder instead of the embedded set. */
export async function startWorkspaceServer({ dev } = {}) {
  const args = ['--port', '0', ...(dev ? ['--dev', dev] : [])];
  const child = spawn(SERVER, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${SERVER} printed no address within 10 s`)), 10_000);
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`${SERVER} exited early with status ${code}`)));
    lines.on('line', (line) => {
      const match = READY_LINE.exec(line);
      if (match) { clearTimeout(timer); resolve(match[1]); }
    });
  });
  return {
    url,
    async stop() {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await once(child, 'exit');
    },
  };
}

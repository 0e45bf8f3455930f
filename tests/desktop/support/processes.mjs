// What /proc says about a host's engine helper processes: which ones it
// started, their threads, and when they have ended.
import { readdirSync, readFileSync } from 'node:fs';

function read(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null; // the process or thread has gone meanwhile
  }
}

/** The processes pid started itself: [{ pid, name, status }], status being /proc/PID/status. */
export function childProcesses(pid) {
  const children = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const status = read(`/proc/${entry}/status`);
    if (!status || !new RegExp(`^PPid:\\s+${pid}$`, 'm').test(status)) continue;
    children.push({ pid: Number(entry), name: /^Name:\s+(.*)$/m.exec(status)[1], status });
  }
  return children;
}

/** Names of the process's threads (at most 15 characters each, as the kernel keeps them). */
export function threadNames(pid) {
  return readdirSync(`/proc/${pid}/task`)
    .map((thread) => read(`/proc/${pid}/task/${thread}/comm`)?.trim())
    .filter(Boolean);
}

/** Resolves once none of the processes runs any more (gone, or a zombie awaiting its reaper). */
export async function waitUntilEnded(pids, timeoutMs = 15_000) {
  const running = (pid) => {
    const status = read(`/proc/${pid}/status`);
    return status !== null && !/^State:\s+Z/m.test(status);
  };
  const deadline = performance.now() + timeoutMs;
  while (pids.some(running)) {
    if (performance.now() > deadline) {
      throw new Error(`processes ${pids.filter(running).join(', ')} still running after ${timeoutMs} ms`);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/** Every process below pid (children, their children, ...): [{ pid, name, status }]. */
export function descendantProcesses(pid) {
  const found = [];
  for (let parents = [pid]; parents.length > 0;) {
    const children = parents.flatMap((parent) => childProcesses(parent));
    found.push(...children);
    parents = children.map((child) => child.pid);
  }
  return found;
}

// Prints how long a 25 MiB upload takes through the page, end to end (the
// upload dialog's submit until the "Uploaded 1 file" toast: reading the file,
// hashing and signing in the worker, the transfer, the server's answer),
// against its floor, measured in the same run on the same file: what the
// design cannot do without, done by the fastest tools at hand. The floor is
// the sum of
// - reading the file in the page (File.arrayBuffer()),
// - hashing it there (crypto.subtle.digest, SHA-256), and
// - curl putting it to the same verifying S3 test server with a signature
//   computed in advance (its time includes starting the process and the TLS
//   handshake).
// Goal: the page within 1.2x of the floor. Beside it, the CPU time the browser
// spent during the page's upload, by process.
//
// Chromium is driven over a bare DevTools pipe, not through Playwright:
// Playwright's network tracking has Chromium copy every request body into the
// protocol, which for 25 MiB costs several times the upload itself.
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CHROMIUM_ARGS } from '../tests/support/browser.mjs';
import { connectTab, openTab, startChromium, TIMED_SUBMIT } from '../tests/support/devtools-pipe.mjs';
import { startS3Server } from '../tests/support/s3-server.mjs';
import { makeSigner } from '../tests/support/smithy-signer.mjs';
import { LONG_TERM, makeClientKey, REGION } from '../tests/support/workspace-fixture.mjs';
import { startWorkspaceServer } from '../tests/support/workspace-server.mjs';
import { descendantProcesses } from '../tests/desktop/support/processes.mjs';
import { signedCurlUpload } from './support/curl-upload.mjs';
import { loadAverage, median, verdict } from './support/goal.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const SIZE_BYTES = 25 * 1024 * 1024;
const BUCKET = 'upload-bench';
const GOAL_RATIO = 1.2;
const CONTENT_TYPE = 'application/octet-stream';

const TICK_MS = 1000 / 100; // USER_HZ: /proc counts CPU time in hundredths of a second

/** CPU time (ms) used so far by Chromium and every process below it, by role (--type=..., "browser" for Chromium itself). */
function browserCpu(pid) {
  const byRole = {};
  for (const entry of [{ pid, role: 'browser' }, ...descendantProcesses(pid)]) {
    let stat;
    let commandLine;
    try {
      stat = readFileSync(`/proc/${entry.pid}/stat`, 'utf8');
      commandLine = readFileSync(`/proc/${entry.pid}/cmdline`, 'utf8');
    } catch {
      continue; // ended meanwhile
    }
    // After the parenthesised name come the state (field 3), ..., utime and stime (fields 14 and 15).
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const role = entry.role ?? /--type=([\w-]+)/.exec(commandLine)?.[1] ?? 'other';
    byRole[role] = (byRole[role] ?? 0) + (Number(fields[11]) + Number(fields[12])) * TICK_MS;
  }
  return byRole;
}

const scratch = mkdtempSync(join(tmpdir(), 'pemtrix-upload-bench-'));
const workspace = await startWorkspaceServer();
const s3 = await startS3Server({ origin: new URL(workspace.url).origin, credentials: [LONG_TERM], region: REGION, buckets: [BUCKET] });
const browser = startChromium([...CHROMIUM_ARGS, `--ignore-certificate-errors-spki-list=${s3.spki}`], join(scratch, 'profile'));
try {
  const body = randomBytes(SIZE_BYTES);
  const file = join(scratch, 'payload.bin');
  const certificate = join(scratch, 'server.pem');
  writeFileSync(file, body);
  writeFileSync(certificate, s3.certificate);
  const bodyHash = createHash('sha256').update(body).digest('hex');

  const tab = await openTab(browser, workspace.url);
  await connectTab(tab, makeClientKey({ ...LONG_TERM, bucket: BUCKET, region: REGION, endpoint: s3.endpoint }), BUCKET);

  // The floor's reading and hashing run in the same page, on the same file,
  // from an input of their own.
  await tab.evaluate(`{ const input = document.createElement('input'); input.type = 'file'; input.id = 'benchFile'; input.hidden = true; document.body.append(input); }`);
  await tab.setFiles('#benchFile', [file]);
  async function readAndHash() {
    const { value } = await tab.evaluate(`(async () => {
      const file = document.querySelector('#benchFile').files[0];
      const start = performance.now();
      const bytes = await file.arrayBuffer();
      const read = performance.now();
      await crypto.subtle.digest('SHA-256', bytes);
      return { readMs: read - start, hashMs: performance.now() - read };
    })()`);
    return value;
  }

  async function pageUpload() {
    await tab.evaluate(`document.querySelector('#uploadButton').click()`);
    await tab.setFiles('#uploadFile', [file]);
    const cpuBefore = browserCpu(browser.pid);
    const { value } = await tab.evaluate(TIMED_SUBMIT);
    const cpuAfter = browserCpu(browser.pid);
    await tab.until('!state.busy'); // the list refresh that follows
    const cpu = Object.fromEntries(Object.entries(cpuAfter).map(([role, ms]) => [role, ms - (cpuBefore[role] ?? 0)]));
    return { ms: value, cpu };
  }

  // Signed before the clock starts, so curl only sends.
  const signer = makeSigner({ ...LONG_TERM, region: REGION });
  const curlPath = `/${BUCKET}/curl-payload.bin`;
  const curlUpload = signedCurlUpload({
    signer, host: s3.endpoint, path: curlPath, file, bodyHash, contentType: CONTENT_TYPE, caFile: certificate,
  });

  const loadBefore = loadAverage();
  const samples = { page: [], cpu: [], read: [], hash: [], curl: [], floor: [] };
  for (let round = 0; round < RUNS + 1; round += 1) { // the first round warms everything up
    const page = await pageUpload();
    const { readMs, hashMs } = await readAndHash();
    const curlMs = await curlUpload();
    if (round > 0) {
      samples.page.push(page.ms);
      samples.cpu.push(page.cpu);
      samples.read.push(readMs);
      samples.hash.push(hashMs);
      samples.curl.push(curlMs);
      samples.floor.push(readMs + hashMs + curlMs);
    }
  }
  for (const key of ['payload.bin', 'curl-payload.bin']) {
    const stored = await s3.read(BUCKET, key);
    if (!stored?.equals(body)) throw new Error(`the server does not hold the uploaded bytes under ${key}`);
  }

  const ms = (list) => `median ${median(list).toFixed(0).padStart(5)} ms  min ${Math.min(...list).toFixed(0).padStart(5)} ms`;
  const pageMedian = median(samples.page);
  const floorMedian = median(samples.floor);
  const roles = [...new Set(samples.cpu.flatMap((cpu) => Object.keys(cpu)))];
  const cpuTotal = samples.cpu.map((cpu) => Object.values(cpu).reduce((sum, value) => sum + value, 0));
  const cpuByRole = roles.map((role) => `${role} ${median(samples.cpu.map((cpu) => cpu[role] ?? 0)).toFixed(0)}`).join(', ');
  console.log(`25 MiB upload to the local verifying S3 test server (${RUNS} alternating runs of each; load average ${loadBefore} before, ${loadAverage()} after)`);
  console.log(`  page (submit to toast)        ${ms(samples.page)}`);
  console.log(`    browser CPU meanwhile       median ${median(cpuTotal).toFixed(0).padStart(5)} ms  (${cpuByRole})`);
  console.log(`  floor: read (arrayBuffer)     ${ms(samples.read)}`);
  console.log(`         hash (subtle.digest)   ${ms(samples.hash)}`);
  console.log(`         curl, signed in advance ${ms(samples.curl)}`);
  console.log(`         sum, per round         ${ms(samples.floor)}`);
  console.log(`  goal: page within ${GOAL_RATIO}x of the floor: ${(pageMedian / floorMedian).toFixed(2)}x, ${verdict(pageMedian, GOAL_RATIO * floorMedian)}`);
} finally {
  await browser.stop();
  await s3.stop();
  await workspace.stop();
  rmSync(scratch, { recursive: true, force: true });
}

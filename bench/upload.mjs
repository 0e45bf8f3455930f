// Prints how long a 25 MiB upload takes through the page, end to end (the
// upload dialog's submit until the "Uploaded 1 file" toast: reading the file,
// hashing and signing in the worker, the transfer, the server's answer),
// against curl putting the same file to the same verifying S3 test server.
// curl signs with its own Signature Version 4 and is handed the body hash, so
// it does no hashing of its own; its time includes starting the process and
// the TLS handshake.
//
// Chromium is driven over a bare DevTools pipe, not through Playwright:
// Playwright's network tracking has Chromium copy every request body into the
// protocol, which for 25 MiB costs several times the upload itself.
import { execFile, spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { CHROMIUM, CHROMIUM_ARGS } from '../tests/support/browser.mjs';
import { startS3Server } from '../tests/support/s3-server.mjs';
import { LONG_TERM, makeClientKey, REGION } from '../tests/support/workspace-fixture.mjs';
import { startWorkspaceServer } from '../tests/support/workspace-server.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const SIZE_BYTES = 25 * 1024 * 1024;
const BUCKET = 'upload-bench';
const TOAST_TIMEOUT_MS = 120_000;
const run = promisify(execFile);

/**
 * Chromium with --remote-debugging-pipe: commands go to its fd 3, answers come
 * from its fd 4, each a JSON text ended by a NUL byte. Returns { send, stop }.
 */
function startChromium(args, profile) {
  const child = spawn(CHROMIUM, [...args, '--remote-debugging-pipe', `--user-data-dir=${profile}`, 'about:blank'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'],
  });
  const [, , , commands, answers] = child.stdio;
  const waiting = new Map();
  let nextId = 1;
  let pending = '';
  answers.on('data', (chunk) => {
    pending += chunk.toString('utf8');
    for (let end = pending.indexOf('\0'); end >= 0; end = pending.indexOf('\0')) {
      const message = JSON.parse(pending.slice(0, end));
      pending = pending.slice(end + 1);
      const call = waiting.get(message.id);
      if (!call) continue; // an event; none is asked for
      waiting.delete(message.id);
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
    }
  });
  const exited = new Promise((resolve) => child.once('exit', (code) => {
    for (const call of waiting.values()) call.reject(new Error(`${call.method}: Chromium ended (exit status ${code})`));
    waiting.clear();
    resolve();
  }));
  return {
    send(method, params = {}, sessionId = undefined) {
      return new Promise((resolve, reject) => {
        const id = nextId;
        nextId += 1;
        waiting.set(id, { method, resolve, reject });
        commands.write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
      });
    },
    async stop() {
      child.kill();
      await exited;
    },
  };
}

/** A tab on `url`: evaluate(expression) and until(condition), both awaiting promises. */
async function openTab(browser, url) {
  const { targetId } = await browser.send('Target.createTarget', { url });
  const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
  async function evaluate(expression, returnByValue = true) {
    const answer = await browser.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue }, sessionId);
    if (answer.exceptionDetails) throw new Error(answer.exceptionDetails.exception?.description ?? answer.exceptionDetails.text);
    return answer.result;
  }
  async function until(condition) {
    const poll = `new Promise((resolve) => { const check = () => { try { if (${condition}) return resolve(true); } catch {} setTimeout(check, 10); }; check(); })`;
    for (;;) {
      try {
        return await evaluate(poll);
      } catch (error) {
        // The tab is still leaving about:blank for the workspace.
        if (!/context was destroyed|Cannot find context/.test(error.message)) throw error;
      }
    }
  }
  const setFiles = async (selector, files) => {
    const { objectId } = await evaluate(`document.querySelector(${JSON.stringify(selector)})`, false);
    await browser.send('DOM.setFileInputFiles', { files, objectId }, sessionId);
  };
  return { evaluate, until, setFiles };
}

// Submits the upload dialog and resolves with the milliseconds until the success toast.
const TIMED_SUBMIT = `new Promise((resolve, reject) => {
  const toastElement = document.querySelector('#toast');
  toastElement.textContent = '';
  const timer = setTimeout(() => reject(new Error('no toast within ${TOAST_TIMEOUT_MS} ms')), ${TOAST_TIMEOUT_MS});
  let start;
  new MutationObserver((_, observer) => {
    if (toastElement.textContent === '') return;
    const end = performance.now();
    observer.disconnect();
    clearTimeout(timer);
    if (toastElement.textContent === 'Uploaded 1 file') resolve(end - start);
    else reject(new Error('the upload ended with "' + toastElement.textContent + '"'));
  }).observe(toastElement, { childList: true, characterData: true, subtree: true });
  start = performance.now();
  document.querySelector('#uploadSubmit').click();
})`;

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
  await tab.until(`document.readyState === 'complete' && typeof state === 'object'`);
  const clientKey = makeClientKey({ ...LONG_TERM, bucket: BUCKET, region: REGION, endpoint: s3.endpoint });
  // The loopback endpoint is no provider endpoint, so the page asks first; say yes.
  await tab.evaluate(`window.confirm = () => true;
    document.querySelector('#clientKey').value = ${JSON.stringify(clientKey)};
    document.querySelector('#connectButton').click();`);
  await tab.until(`document.title === '${BUCKET} | pemtrix' && !state.busy`);

  async function pageUpload() {
    await tab.evaluate(`document.querySelector('#uploadButton').click()`);
    await tab.setFiles('#uploadFile', [file]);
    const { value } = await tab.evaluate(TIMED_SUBMIT);
    await tab.until('!state.busy'); // the list refresh that follows
    return value;
  }

  async function curlUpload() {
    const start = performance.now();
    const { stdout } = await run('curl', [
      '--silent', '--show-error', '--cacert', certificate,
      '--aws-sigv4', `aws:amz:${REGION}:s3`, '--user', `${LONG_TERM.accessKeyId}:${LONG_TERM.secretAccessKey}`,
      '--header', `x-amz-content-sha256: ${bodyHash}`,
      '--upload-file', file, '--output', '/dev/null', '--write-out', '%{http_code}',
      `https://${s3.endpoint}/${BUCKET}/curl-payload.bin`,
    ]);
    const elapsed = performance.now() - start;
    if (stdout !== '200') throw new Error(`curl's upload was answered with status ${stdout}`);
    return elapsed;
  }

  const samples = { page: [], curl: [] };
  for (let round = 0; round < RUNS + 1; round += 1) { // the first round warms both up
    const pageTime = await pageUpload();
    const curlTime = await curlUpload();
    if (round > 0) {
      samples.page.push(pageTime);
      samples.curl.push(curlTime);
    }
  }
  for (const key of ['payload.bin', 'curl-payload.bin']) {
    const stored = await s3.read(BUCKET, key);
    if (!stored?.equals(body)) throw new Error(`the server does not hold the uploaded bytes under ${key}`);
  }

  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const pageMedian = median(samples.page);
  const curlMedian = median(samples.curl);
  console.log(`25 MiB upload to the local verifying S3 test server (${RUNS} runs each, alternating)`);
  console.log(`  page (submit to toast)  median ${pageMedian.toFixed(0)} ms  min ${Math.min(...samples.page).toFixed(0)} ms`);
  console.log(`  curl                    median ${curlMedian.toFixed(0)} ms  min ${Math.min(...samples.curl).toFixed(0)} ms`);
  console.log(`  page / curl             ${(pageMedian / curlMedian).toFixed(2)}x (goal: within 1.5x)`);
} finally {
  await browser.stop();
  await s3.stop();
  await workspace.stop();
  rmSync(scratch, { recursive: true, force: true });
}

// Prints what signing costs inside the signing worker in headless Chromium,
// with the network taken out (fetch answers at once from memory):
//  - per ListObjects request, against AWS's own signer on the same requests
//    in node as the peer figure;
//  - the SHA-256 of a 25 MiB upload body as the worker takes it, against a
//    bare crypto.subtle.digest of the same buffer in the same worker (the
//    limit inside the page), and openssl on the same bytes (the CPU's limit).
import { execFileSync } from 'node:child_process';
import { randomFillSync } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { launchBrowser } from '../tests/support/browser.mjs';
import { makeSigner } from '../tests/support/smithy-signer.mjs';
import { startWorkspaceServer } from '../tests/support/workspace-server.mjs';
import { median, verdict } from './support/goal.mjs';

const LIST_RUNS = 2000;
const HASH_RUNS = 15;
const BODY_BYTES = 25 * 1024 * 1024;
const CONNECTION = {
  accessKeyId: 'AKIAIOSFODNN7EXAMPLE',
  secretAccessKey: 'wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY',
  bucket: 'photos',
  region: 'eu-central-1',
  endpoint: 's3.eu-central-1.amazonaws.com',
  sessionToken: '',
};

const ms = (value) => `${value.toFixed(3)} ms`;

async function workerFigures(browser, url) {
  const page = await browser.context.newPage();
  await page.goto(url);
  const workerStarted = page.waitForEvent('worker');
  await page.evaluate((connection) => { window.benchClient = new S3WorkerClient(connection); return window.benchClient.ready; }, CONNECTION);
  const worker = await workerStarted;
  return worker.evaluate(async ({ listRuns, hashRuns, bodyBytes }) => {
    self.fetch = async () => new Response('<ListBucketResult/>', { status: 200 });
    const timeEach = async (runs, work) => {
      const samples = [];
      for (let run = 0; run < runs; run += 1) {
        const start = performance.now();
        await work(run);
        samples.push(performance.now() - start);
      }
      return samples;
    };
    const prefixes = ['', 'photos/', 'photos/2024/', 'reports (final)/', 'ünïcode/'];
    // Warm up the engine's compiled code before timing.
    for (let run = 0; run < 200; run += 1) await list({ prefix: prefixes[run % 5], maxKeys: 1000 });
    // performance.now() is coarse outside cross-origin isolation, so time
    // batches of 100 requests and take each batch's mean.
    const batches = await timeEach(listRuns / 100, async (batch) => {
      for (let run = 0; run < 100; run += 1) await list({ prefix: prefixes[(batch + run) % 5], maxKeys: 1000 });
    });
    const listing = batches.map((total) => total / 100);

    const body = new Uint8Array(bodyBytes);
    for (let offset = 0; offset < bodyBytes; offset += 65536) crypto.getRandomValues(body.subarray(offset, offset + 65536));
    await sha256(body.buffer);
    const workerHash = await timeEach(hashRuns, () => sha256(body.buffer));
    const bareDigest = await timeEach(hashRuns, () => crypto.subtle.digest('SHA-256', body.buffer));
    return { listing, workerHash, bareDigest };
  }, { listRuns: LIST_RUNS, hashRuns: HASH_RUNS, bodyBytes: BODY_BYTES });
}

async function smithyListFigure() {
  const signer = makeSigner(CONNECTION);
  const prefixes = ['', 'photos/', 'photos/2024/', 'reports (final)/', 'ünïcode/'];
  const sign = (run) => {
    const prefix = prefixes[run % 5];
    return signer.signRequest({
      method: 'GET', host: CONNECTION.endpoint, path: `/${CONNECTION.bucket}`,
      query: prefix ? { 'max-keys': 1000, prefix } : { 'max-keys': 1000 }, date: new Date(),
    });
  };
  for (let run = 0; run < 200; run += 1) await sign(run);
  const samples = [];
  for (let run = 0; run < LIST_RUNS; run += 1) {
    const start = performance.now();
    await sign(run);
    samples.push(performance.now() - start);
  }
  return samples;
}

function opensslFigure() {
  const folder = mkdtempSync(join(tmpdir(), 'pemtrix-bench-'));
  const file = join(folder, 'body.bin');
  writeFileSync(file, randomFillSync(Buffer.alloc(BODY_BYTES)));
  try {
    const samples = [];
    for (let run = 0; run < 5; run += 1) {
      const start = performance.now();
      execFileSync('openssl', ['dgst', '-sha256', file], { stdio: 'ignore' });
      samples.push(performance.now() - start);
    }
    return samples;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const server = await startWorkspaceServer();
const browser = await launchBrowser();
try {
  const { listing, workerHash, bareDigest } = await workerFigures(browser, server.url);
  const smithy = await smithyListFigure();
  const openssl = opensslFigure();
  console.log(`signing in the worker, headless Chromium, network excluded`);
  console.log(`  per ListObjects request (${LIST_RUNS} runs, batches of 100)  median ${ms(median(listing))}  (goal under 0.3 ms: ${verdict(median(listing), 0.3)})`);
  console.log(`  AWS @smithy/signature-v4 in node, same requests  median ${ms(median(smithy))}`);
  console.log(`SHA-256 of a 25 MiB upload body (${HASH_RUNS} runs)`);
  console.log(`  worker sha256(body)                median ${ms(median(workerHash))}`);
  console.log(`  bare crypto.subtle.digest, same    median ${ms(median(bareDigest))}`);
  console.log(`  ratio                              ${(median(workerHash) / median(bareDigest)).toFixed(3)}x  (goal within 1.1x: ${verdict(median(workerHash), 1.1 * median(bareDigest))})`);
  console.log(`  openssl dgst -sha256, same bytes   median ${ms(median(openssl))}  (whole process, CPU limit)`);
} finally {
  await browser.close();
  await server.stop();
}

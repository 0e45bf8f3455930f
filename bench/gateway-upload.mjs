// Prints how long a 25 MiB upload takes through the page to Ceph's RADOS
// Gateway, a real S3 engine (the upload dialog's submit until the "Uploaded
// 1 file" toast), against curl putting the same file to the same gateway in
// the same run, handed the body's hash and a signature computed in advance,
// so that curl only sends. Also the engine's start-up time and its memory.
// The bucket and user are set up as the guide says (CORS rule, IAM policy).
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { GetObjectCommand } from '@aws-sdk/client-s3';
import { CHROMIUM_ARGS } from '../tests/support/browser.mjs';
import { cephAvailable, startCephGateway } from '../tests/support/ceph-gateway.mjs';
import { connectTab, openTab, startChromium, uploadFromTab } from '../tests/support/devtools-pipe.mjs';
import { createGuideBucket, createPolicyUser, s3Client } from '../tests/support/gateway-setup.mjs';
import { guidePolicy } from '../tests/support/guide-blocks.mjs';
import { makeSigner } from '../tests/support/smithy-signer.mjs';
import { makeClientKey } from '../tests/support/workspace-fixture.mjs';
import { startWorkspaceServer } from '../tests/support/workspace-server.mjs';
import { signedCurlUpload } from './support/curl-upload.mjs';
import { loadAverage, median } from './support/goal.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const SIZE_BYTES = 25 * 1024 * 1024;
const BUCKET = 'gateway-bench';
const CONTENT_TYPE = 'application/octet-stream';
const mib = (kib) => (kib / 1024).toFixed(0);

const { available, reason } = cephAvailable();
if (!available) {
  console.log(`25 MiB upload to Ceph's RADOS Gateway: not measured, ${reason}`);
  process.exit(0);
}

const scratch = mkdtempSync(join(tmpdir(), 'pemtrix-gateway-bench-'));
const gateway = await startCephGateway();
const idle = gateway.memory();
const workspace = await startWorkspaceServer();
const browser = startChromium([...CHROMIUM_ARGS, `--ignore-certificate-errors-spki-list=${gateway.spki}`], join(scratch, 'profile'));
try {
  await createGuideBucket(gateway, BUCKET, new URL(workspace.url).origin);
  const user = await createPolicyUser(gateway, 'bench-user', { workspace: guidePolicy(BUCKET) });
  const body = randomBytes(SIZE_BYTES);
  const file = join(scratch, 'payload.bin');
  writeFileSync(file, body);
  const bodyHash = createHash('sha256').update(body).digest('hex');

  const tab = await openTab(browser, workspace.url);
  await connectTab(tab, makeClientKey({ ...user, bucket: BUCKET, region: gateway.region, endpoint: gateway.endpoint }), BUCKET);

  const signer = makeSigner({ ...user, region: gateway.region });
  const curlPath = `/${BUCKET}/curl-payload.bin`;
  const curlUpload = signedCurlUpload({
    signer, host: gateway.endpoint, path: curlPath, file, bodyHash, contentType: CONTENT_TYPE, caFile: gateway.caFile,
  });

  const loadBefore = loadAverage();
  const samples = { page: [], curl: [] };
  let peak = 0;
  for (let round = 0; round < RUNS + 1; round += 1) { // the first round warms both up
    const pageMs = await uploadFromTab(tab, file);
    const curlMs = await curlUpload();
    const memory = gateway.memory();
    peak = Math.max(peak, memory.monitor + memory.osd + memory.gateway);
    if (round > 0) {
      samples.page.push(pageMs);
      samples.curl.push(curlMs);
    }
  }
  const s3 = s3Client(gateway, user);
  for (const key of ['payload.bin', 'curl-payload.bin']) {
    const answer = await s3.send(new GetObjectCommand({ Bucket: BUCKET, Key: key }));
    if (!Buffer.from(await answer.Body.transformToByteArray()).equals(body)) {
      throw new Error(`the gateway does not hold the uploaded bytes under ${key}`);
    }
  }

  const ms = (list) => `median ${median(list).toFixed(0).padStart(5)} ms  min ${Math.min(...list).toFixed(0).padStart(5)} ms`;
  console.log(`25 MiB upload to Ceph's RADOS Gateway (${RUNS} alternating runs of each; load average ${loadBefore} before, ${loadAverage()} after)`);
  console.log(`  page (submit to toast)          ${ms(samples.page)}`);
  console.log(`  curl, hash and signature given  ${ms(samples.curl)}`);
  console.log(`  page / curl                     ${(median(samples.page) / median(samples.curl)).toFixed(2)}x`);
  console.log(`  gateway start-up ${(gateway.startupMs / 1000).toFixed(1)} s; resident memory idle ${mib(idle.monitor + idle.osd + idle.gateway)} MiB `
    + `(monitor ${mib(idle.monitor)}, OSD ${mib(idle.osd)}, gateway ${mib(idle.gateway)}), after the uploads up to ${mib(peak)} MiB`);
} finally {
  await browser.stop();
  await workspace.stop();
  await gateway.stop();
  rmSync(scratch, { recursive: true, force: true });
}

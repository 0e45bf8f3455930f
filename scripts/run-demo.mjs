#!/usr/bin/env node
// `make run`: the whole demo on this machine. Starts the local S3 test server
// over HTTPS with a fresh self-signed certificate and a demo bucket holding a
// few objects, starts the local workspace server, prints a demo client key,
// and opens the desktop window on the local workspace.
//
// The window is the development host, pemtrix-dev: the certificate is compiled
// into it (the host reads nothing at run time), so it is rebuilt against each
// fresh certificate; only its small settings source recompiles. The release
// host, pemtrix, never trusts it. Without a display, the demo says so and
// prints how to open the workspace in Chromium trusting only that certificate.
//
// With --s3=ceph the bucket lives on Ceph's RADOS Gateway instead (a real S3
// engine, about 20 s to start), set up as the guide says: its CORS rule on the
// bucket, its IAM policy on the demo user.
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { PutObjectCommand } from '@aws-sdk/client-s3';
import { cephAvailable, startCephGateway } from '../tests/support/ceph-gateway.mjs';
import { createGuideBucket, createPolicyUser, s3Client } from '../tests/support/gateway-setup.mjs';
import { guidePolicy } from '../tests/support/guide-blocks.mjs';
import { startS3Server } from '../tests/support/s3-server.mjs';

const ROOT = fileURLToPath(new URL('..', import.meta.url));
const BUILD = resolve(ROOT, process.env.BUILD_DIR ?? 'build');
const WORKSPACE_URL = 'http://127.0.0.1:4780/'; // the local development server address
const WORKSPACE_ORIGIN = 'http://127.0.0.1:4780';
const REGION = 'us-east-1';
const BUCKET = 'pemtrix-demo';

const DEMO_OBJECTS = [
  ['README.txt', 'text/plain', 'This bucket lives on your machine: a local S3 test server made by `make run`.\n'],
  ['notes/welcome.md', 'text/markdown', '# Welcome\n\nUpload, preview, share and delete objects here.\n'],
  ['data/sample.json', 'application/json', `${JSON.stringify({ demo: true, items: [1, 2, 3] }, null, 2)}\n`],
  ['reports/2026/summary.csv', 'text/csv', 'month,objects\nJanuary,12\nFebruary,18\n'],
];

// Base64 of the record's values joined by "|", one byte per character.
function clientKey({ accessKeyId, secretAccessKey }, endpoint) {
  return Buffer.from([accessKeyId, secretAccessKey, BUCKET, REGION, endpoint].join('|'), 'latin1').toString('base64');
}

async function startWorkspaceServer() {
  const server = spawn(join(BUILD, 'pemtrix-workspace-server'), [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const ready = createInterface({ input: server.stdout });
  await new Promise((resolveReady, reject) => {
    server.once('exit', (code) => reject(new Error(
      `the workspace server exited with status ${code}; is port 4780 taken by another program?`)));
    ready.on('line', (line) => { if (line.includes(WORKSPACE_URL)) resolveReady(); });
  });
  return server;
}

function buildDevHost(certificateFile) {
  console.log('Building pemtrix-dev with the demo certificate compiled in ...');
  const quiet = { stdio: ['ignore', 'ignore', 'inherit'] };
  execFileSync('cmake', ['-S', ROOT, '-B', BUILD, `-DPEMTRIX_DEV_CERT_PEM=${certificateFile}`], quiet);
  execFileSync('cmake', ['--build', BUILD, '--target', 'pemtrix-dev', '-j2'], quiet);
  return join(BUILD, 'pemtrix-dev');
}

// The local s3rver behind the verifying front: starts in a second.
async function startTestServer() {
  const credentials = {
    accessKeyId: `AKIADEMO${randomBytes(6).toString('hex').toUpperCase()}`,
    secretAccessKey: randomBytes(30).toString('base64url'),
  };
  const s3 = await startS3Server({ origin: WORKSPACE_ORIGIN, credentials, region: REGION, buckets: [BUCKET] });
  for (const [key, type, body] of DEMO_OBJECTS) await s3.seed(BUCKET, key, body, type);
  return { name: 'Local S3 server', credentials, endpoint: s3.endpoint, spki: s3.spki, certificate: s3.certificate, stop: s3.stop };
}

async function startGateway() {
  const { available, reason } = cephAvailable();
  if (!available) throw new Error(reason);
  console.log('Starting Ceph\'s RADOS Gateway (about 20 s) ...');
  const gateway = await startCephGateway({ region: REGION });
  try {
    await createGuideBucket(gateway, BUCKET, WORKSPACE_ORIGIN);
    const credentials = await createPolicyUser(gateway, 'pemtrix-demo', { workspace: guidePolicy(BUCKET) });
    const s3 = s3Client(gateway, credentials);
    for (const [key, type, body] of DEMO_OBJECTS) {
      await s3.send(new PutObjectCommand({ Bucket: BUCKET, Key: key, Body: body, ContentType: type }));
    }
    return { name: 'Ceph gateway', credentials, endpoint: gateway.endpoint, spki: gateway.spki, certificate: gateway.certificate, stop: gateway.stop };
  } catch (error) {
    await gateway.stop();
    throw error;
  }
}

const ENGINES = { s3rver: startTestServer, ceph: startGateway };

async function main() {
  const engine = /^--s3=(.*)$/.exec(process.argv[2] ?? '')?.[1] || 's3rver';
  if (!ENGINES[engine]) throw new Error(`unknown S3 engine "${engine}"; use S3=s3rver (the default) or S3=ceph`);
  const s3 = await ENGINES[engine]();
  const { credentials } = s3;
  const children = [];
  const stopAll = async () => {
    for (const child of children) {
      if (child.exitCode === null && child.signalCode === null) { child.kill('SIGTERM'); await once(child, 'exit'); }
    }
    await s3.stop();
  };
  try {
    children.push(await startWorkspaceServer());

    const demoDir = join(BUILD, 'demo');
    mkdirSync(demoDir, { recursive: true });
    const certificateFile = join(demoDir, 's3-certificate.pem');
    writeFileSync(certificateFile, s3.certificate);

    console.log('');
    console.log(`${s3.name.padEnd(18)}https://${s3.endpoint}/ (bucket ${BUCKET}, ${DEMO_OBJECTS.length} objects)`);
    console.log(`Workspace         ${WORKSPACE_URL}`);
    console.log(`Demo client key   ${clientKey(credentials, s3.endpoint)}`);
    console.log('                  (paste it into the client key field)');
    console.log('');

    if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) {
      const profile = mkdtempSync(join(tmpdir(), 'pemtrix-demo-chromium-'));
      console.log('There is no display here, so no desktop window. Open the workspace in Chromium,');
      console.log('trusting only the demo server\'s certificate:');
      console.log('');
      console.log(`  chromium --user-data-dir=${profile} --ignore-certificate-errors-spki-list=${s3.spki} ${WORKSPACE_URL}`);
      console.log('');
      console.log('Press Ctrl+C to stop the servers.');
      await new Promise((resolveStop) => {
        process.once('SIGINT', resolveStop);
        process.once('SIGTERM', resolveStop);
      });
      return;
    }

    const host = spawn(buildDevHost(certificateFile), [], { stdio: 'inherit' });
    children.unshift(host);
    console.log('The pemtrix window is open; close it (or press Ctrl+C) to stop the demo.');
    const stop = () => host.kill('SIGTERM');
    process.once('SIGINT', stop);
    process.once('SIGTERM', stop);
    const [code] = await once(host, 'exit');
    if (code) process.exitCode = code;
  } finally {
    await stopAll();
  }
}

main().catch((error) => {
  console.error(`make run: ${error.message}`);
  process.exit(1);
});

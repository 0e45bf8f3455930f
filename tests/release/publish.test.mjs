// publish.sh with Debian's AWS CLI against a real S3 engine (a Ceph RADOS
// Gateway on loopback): the first run uploads the site with a content type
// and cache rule per file, a second run after a file was deleted removes it
// from the bucket and invalidates the CloudFront distribution it is given.
// CloudFront is not on loopback, so a stand-in `aws` in front of the real one
// answers the cloudfront calls and records them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { chmodSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cephAvailable, startCephGateway } from '../support/ceph-gateway.mjs';
import { encodeQuery, makeSigner } from '../support/smithy-signer.mjs';
import { ROOT, run } from './support/release.mjs';

const PUBLISH = join(ROOT, 'publish.sh');
const BUCKET = 'pemtrix-site';
const NEVER_LONG = 'no-cache';
const YEAR = 'public, max-age=31536000, immutable';
const JS = 'text/javascript; charset=utf-8';

// What each file of the site must be served with.
const EXPECTED = {
  'index.html': ['text/html; charset=utf-8', NEVER_LONG],
  's3-worker.js': [JS, NEVER_LONG],
  'app.js': [JS, YEAR],
  'app.css': ['text/css; charset=utf-8', YEAR],
  'favicon.svg': ['image/svg+xml', 'public, max-age=3600'],
  'assets/lucide-1.49.0.min.js': [JS, YEAR],
  'assets/dm-mono-400.woff2': ['font/woff2', YEAR],
  'assets/dm-mono-500.woff2': ['font/woff2', YEAR],
  'assets/manrope-400-700.woff2': ['font/woff2', YEAR],
  'downloads/pemtrix-source.zip': ['application/zip', NEVER_LONG],
  'downloads/pemtrix.exe': ['application/vnd.microsoft.portable-executable', NEVER_LONG],
};

describe('publish.sh parameters', () => {
  const cases = [
    { name: 'no bucket', args: ['--region', 'us-east-1'], says: /--bucket is required/ },
    { name: 'no region', args: ['--bucket', BUCKET], says: /--region is required/ },
    { name: 'an unknown parameter', args: ['--bucket', BUCKET, '--region', 'us-east-1', '--acl', 'public-read'], says: /unknown parameter --acl/ },
    { name: 'a parameter without its value', args: ['--region', 'us-east-1', '--bucket'], says: /--bucket needs a value/ },
    { name: 'a site folder without a page', args: ['--bucket', BUCKET, '--region', 'us-east-1', '--site', tmpdir()], says: /holds no index\.html/ },
  ];
  for (const { name, args, says } of cases) {
    test(`${name}: status 2 and a message, nothing sent`, () => {
      const { status, stderr } = run(PUBLISH, args);
      assert.equal(status, 2);
      assert.match(stderr, says);
    });
  }
});

const ceph = cephAvailable();
describe('publish.sh against the S3 engine', { skip: ceph.available ? false : ceph.reason }, () => {
  let gateway; let folder; let site; let env; let cloudfrontLog; let signer;

  before(async () => {
    gateway = await startCephGateway();
    signer = makeSigner({ ...gateway.admin, region: gateway.region });
    folder = mkdtempSync(join(tmpdir(), 'pemtrix-publish-'));
    site = join(folder, 'site');
    cpSync(join(ROOT, 'dist'), site, { recursive: true });
    mkdirSync(join(site, 'downloads'));
    writeFileSync(join(site, 'downloads', 'pemtrix-source.zip'), 'PK stand-in archive');
    writeFileSync(join(site, 'downloads', 'pemtrix.exe'), 'MZ stand-in program');

    const bin = join(folder, 'bin');
    mkdirSync(bin);
    cloudfrontLog = join(folder, 'cloudfront.log');
    writeFileSync(join(bin, 'aws'), [
      '#!/bin/sh',
      'if [ "$1" = cloudfront ]; then printf \'%s\\n\' "$*" >> "$CLOUDFRONT_LOG"; echo I2STANDIN; exit 0; fi',
      'exec /usr/bin/aws "$@"',
      '',
    ].join('\n'));
    chmodSync(join(bin, 'aws'), 0o755);
    env = {
      ...process.env,
      PATH: `${bin}:/usr/bin:/bin`, // Debian's aws, whatever else the PATH holds
      HOME: folder,
      AWS_CONFIG_FILE: join(folder, 'no-config'),
      AWS_SHARED_CREDENTIALS_FILE: join(folder, 'no-credentials'),
      AWS_ACCESS_KEY_ID: gateway.admin.accessKeyId,
      AWS_SECRET_ACCESS_KEY: gateway.admin.secretAccessKey,
      AWS_CA_BUNDLE: gateway.caFile,
      CLOUDFRONT_LOG: cloudfrontLog,
    };
    const made = run('/usr/bin/aws', ['s3api', 'create-bucket', '--bucket', BUCKET, '--endpoint-url', gateway.url, '--region', gateway.region], { env });
    assert.equal(made.status, 0, made.stderr);
  });

  after(async () => {
    await gateway?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  // A signed request of our own, so what the bucket holds is read without the AWS CLI.
  async function s3(method, path, query = {}) {
    const headers = await signer.signRequest({ method, host: gateway.endpoint, path, query, date: new Date() });
    const search = Object.keys(query).length ? `?${encodeQuery(query)}` : '';
    const [hostname, port] = gateway.endpoint.split(':');
    return new Promise((resolve, reject) => {
      // A fresh connection each time: the gateway may close an idle kept-alive one.
      const request = https.request({ hostname, port, method, path: path + search, headers, ca: gateway.certificate, agent: false }, (response) => {
        let body = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => { body += chunk; });
        response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
      });
      request.on('error', reject);
      request.end();
    });
  }

  async function bucketKeys() {
    const { status, body } = await s3('GET', `/${BUCKET}`, { 'list-type': '2' });
    assert.equal(status, 200, body);
    return [...body.matchAll(/<Key>([^<]*)<\/Key>/g)].map((match) => match[1]).sort();
  }

  const publish = (...extra) => run(PUBLISH, ['--bucket', BUCKET, '--region', gateway.region, '--endpoint', gateway.url, '--site', site, ...extra], { env });

  test('the first run uploads every file with its content type and cache rule, the page document last', { timeout: 5 * 60_000 }, async () => {
    const { status, stdout, stderr } = publish();
    assert.equal(status, 0, stderr);
    assert.deepEqual(await bucketKeys(), Object.keys(EXPECTED).sort());
    for (const [key, [type, cache]] of Object.entries(EXPECTED)) {
      const { status: found, headers } = await s3('HEAD', `/${BUCKET}/${key}`);
      assert.equal(found, 200, key);
      assert.deepEqual([headers['content-type'], headers['cache-control']], [type, cache], key);
      const md5 = createHash('md5').update(readFileSync(join(site, key))).digest('hex');
      assert.equal(headers.etag, `"${md5}"`, `${key}: the bytes as in the site`);
      assert.match(stdout, new RegExp(`^uploaded ${key.replace(/\./g, '\\.')} \\(`, 'm'));
    }
    assert.match(stdout.trim().split('\n').filter((line) => line.startsWith('uploaded')).pop(), /^uploaded index\.html /);
    assert.match(stdout, /^published 11 files to s3:\/\/pemtrix-site and removed 0$/m);
    assert.throws(() => readFileSync(cloudfrontLog), 'no distribution named, no invalidation');
  });

  test('a second run removes a file the site no longer has and invalidates the distribution', { timeout: 5 * 60_000 }, async () => {
    rmSync(join(site, 'downloads', 'pemtrix.exe'));
    const { status, stdout, stderr } = publish('--distribution-id', 'E2STANDIN');
    assert.equal(status, 0, stderr);
    const remaining = Object.keys(EXPECTED).filter((key) => key !== 'downloads/pemtrix.exe').sort();
    assert.deepEqual(await bucketKeys(), remaining);
    assert.match(stdout, /^removed downloads\/pemtrix\.exe$/m);
    assert.match(stdout, /^published 10 files to s3:\/\/pemtrix-site and removed 1$/m);
    assert.equal(readFileSync(cloudfrontLog, 'utf8'),
      'cloudfront create-invalidation --distribution-id E2STANDIN --paths /* --query Invalidation.Id --output text\n');
    assert.match(stdout, /^invalidated \/\* on CloudFront distribution E2STANDIN \(invalidation I2STANDIN\)$/m);
  });
});

// The S3 operations end to end: the page's S3WorkerClient in Chromium, the
// real signing worker, and a local S3 endpoint over HTTPS that checks every
// signature the way S3 does and admits only the page's origin.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import { launchBrowser } from '../support/browser.mjs';
import { startS3Server } from '../support/s3-server.mjs';
import { BUCKET, LONG_TERM, REGION, TEMPORARY } from '../support/workspace-fixture.mjs';
import { startWorkspaceServer } from '../support/workspace-server.mjs';

const SIGNATURE_MISMATCH = 'SignatureDoesNotMatch: The request signature we calculated does not match the '
  + 'signature you provided. Check your key and signing method.';

let workspace;
let s3;
let browser;
let page;

before(async () => {
  workspace = await startWorkspaceServer();
  s3 = await startS3Server({
    origin: new URL(workspace.url).origin, credentials: [LONG_TERM, TEMPORARY], region: REGION, buckets: [BUCKET],
  });
  browser = await launchBrowser({ args: [`--ignore-certificate-errors-spki-list=${s3.spki}`] });
  page = await browser.context.newPage();
  await page.goto(workspace.url);
});

after(async () => {
  await browser?.close();
  await s3?.stop();
  await workspace?.stop();
});

const connection = (overrides = {}) => ({
  ...LONG_TERM, sessionToken: '', bucket: BUCKET, region: REGION, endpoint: s3.endpoint, ...overrides,
});

// One call on a fresh client in the page; a failure comes back as its message.
function callWorker(method, args, overrides) {
  return page.evaluate(async ({ record, method, args }) => {
    const client = new S3WorkerClient(record);
    try {
      return { result: await client[method](...args) };
    } catch (error) {
      return { error: error.message };
    } finally {
      client.clear();
    }
  }, { record: connection(overrides), method, args });
}

// Uploads `size` bytes of a fixed pattern from the page, collecting progress.
function uploadPattern(key, size, contentType, overrides) {
  return page.evaluate(async ({ record, key, size, contentType }) => {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 1) bytes[i] = (i * 31 + 7) & 255;
    const progress = [];
    const client = new S3WorkerClient(record);
    try {
      const result = await client.putObject(key, bytes.buffer, contentType, (loaded, total) => progress.push({ loaded, total }));
      return { result, progress, leftOnPage: bytes.buffer.byteLength };
    } catch (error) {
      return { error: error.message, progress };
    } finally {
      client.clear();
    }
  }, { record: connection(overrides), key, size, contentType });
}

function pattern(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i += 1) bytes[i] = (i * 31 + 7) & 255;
  return bytes;
}

// What the page gets when it fetches a link cross-origin, as a preview would.
const fetchInPage = (url) => page.evaluate(async (address) => {
  const response = await fetch(address);
  return { status: response.status, text: await response.text() };
}, url);

const lastRequest = (method) => s3.requests.filter((entry) => entry.method === method).at(-1);

describe('object operations through the signing worker', () => {
  test('list returns the listing XML, narrowed by the prefix', async () => {
    await s3.seed(BUCKET, 'docs/a.txt', 'a');
    await s3.seed(BUCKET, 'docs/b c.txt', 'b');
    await s3.seed(BUCKET, 'top.txt', 'top');

    const all = await callWorker('listObjects', []);
    assert.equal(all.error, undefined);
    for (const key of ['docs/a.txt', 'docs/b c.txt', 'top.txt']) assert.ok(all.result.includes(`<Key>${key}</Key>`), key);
    assert.deepEqual(lastRequest('GET').query, { 'max-keys': '1000' });

    const docs = await callWorker('listObjects', ['docs/']);
    assert.match(docs.result, /<Key>docs\/a\.txt<\/Key>/);
    assert.doesNotMatch(docs.result, /top\.txt/);
    assert.deepEqual(lastRequest('GET').query, { 'max-keys': '1000', prefix: 'docs/' });
  });

  test('put reports progress and stores the bytes with their content type', async () => {
    const size = 3 * 1024 * 1024 + 17;
    const key = 'uploads/big file (1) é.bin';
    const upload = await uploadPattern(key, size, 'application/x-pemtrix-test');
    assert.equal(upload.error, undefined);
    assert.ok(upload.progress.length >= 1, 'at least one progress event');
    assert.deepEqual(upload.progress.at(-1), { loaded: size, total: size });
    assert.equal(upload.leftOnPage, 0, 'the content moved to the worker');

    const stored = await s3.readObject(BUCKET, key);
    assert.ok(stored.body.equals(pattern(size)), 'stored byte for byte');
    assert.equal(stored.contentType, 'application/x-pemtrix-test');
    assert.equal(lastRequest('PUT').path, `/${BUCKET}/uploads/big%20file%20%281%29%20%C3%A9.bin`);
  });

  test('get returns the object as UTF-8 text', async () => {
    const text = 'Grüße, 世界 — ✓\nline two';
    await s3.seed(BUCKET, 'text/ünïcode name.txt', text, 'text/plain; charset=utf-8');
    assert.deepEqual(await callWorker('getObject', ['text/ünïcode name.txt']), { result: text });
  });

  test('delete removes the object', async () => {
    await s3.seed(BUCKET, 'trash/old.txt', 'old');
    const deleted = await callWorker('deleteObject', ['trash/old.txt']);
    assert.equal(deleted.error, undefined);
    assert.equal(await s3.read(BUCKET, 'trash/old.txt'), null);
  });
});

describe('presigned links', () => {
  before(() => s3.seed(BUCKET, 'share/note.txt', 'shared note', 'text/plain'));

  test('a link fetches the object without credentials', async () => {
    const { result: url } = await callWorker('getPresignedUrl', ['share/note.txt', 600, false]);
    assert.ok(url.startsWith(`https://${s3.endpoint}/${BUCKET}/share/note.txt?`), url);
    assert.deepEqual(await fetchInPage(url), { status: 200, text: 'shared note' });
  });

  test('an inline link opens in a tab for display', async () => {
    const { result: url } = await callWorker('getPresignedUrl', ['share/note.txt', 300, true]);
    const tab = await browser.context.newPage();
    try {
      const response = await tab.goto(url);
      assert.equal(response.status(), 200);
      assert.equal(response.headers()['content-disposition'], 'inline');
      assert.equal(await response.text(), 'shared note');
    } finally {
      await tab.close();
    }
  });

  test('a tampered link is refused', async () => {
    const { result: url } = await callWorker('getPresignedUrl', ['share/note.txt', 600, false]);
    const tampered = url.replace(/X-Amz-Expires=\d+/, 'X-Amz-Expires=601');
    const answer = await fetchInPage(tampered);
    assert.equal(answer.status, 403);
    assert.match(answer.text, /<Code>SignatureDoesNotMatch<\/Code>/);
  });

  test('a link is refused once it has expired', async () => {
    const { result: url } = await callWorker('getPresignedUrl', ['share/note.txt', 1, false]);
    // The link's time is in whole seconds, so two seconds are always past it.
    await sleep(2100);
    const answer = await fetchInPage(url);
    assert.equal(answer.status, 403);
    assert.match(answer.text, /<Code>AccessDenied<\/Code><Message>Request has expired<\/Message>/);
  });
});

describe('failures reach the caller as S3 reports them', () => {
  test('a wrong secret is refused on both transports as "SignatureDoesNotMatch: …"', async () => {
    const wrongSecret = { secretAccessKey: 'not the secret' };
    assert.deepEqual(await callWorker('listObjects', [], wrongSecret), { error: SIGNATURE_MISMATCH });
    const upload = await uploadPattern('uploads/refused.bin', 1000, 'application/octet-stream', wrongSecret);
    assert.equal(upload.error, SIGNATURE_MISMATCH);
    assert.equal(await s3.read(BUCKET, 'uploads/refused.bin'), null);
  });

  test('an error without a body becomes "S3 request failed (status)"', async () => {
    s3.failNext({ status: 503, empty: true });
    assert.deepEqual(await callWorker('getObject', ['docs/a.txt']), { error: 'S3 request failed (503)' });
  });
});

describe('temporary credentials', () => {
  const withToken = { ...TEMPORARY, sessionToken: `  ${TEMPORARY.sessionToken} ` };

  test('requests carry the session token and sign it', async () => {
    await s3.seed(BUCKET, 'temp/t.txt', 'with token');
    assert.deepEqual(await callWorker('getObject', ['temp/t.txt'], withToken), { result: 'with token' });
    const sent = lastRequest('GET');
    assert.equal(sent.headers['x-amz-security-token'], TEMPORARY.sessionToken);
    assert.match(sent.headers.authorization, /SignedHeaders=[^,]*x-amz-security-token/);

    const upload = await uploadPattern('temp/up.bin', 2048, 'application/octet-stream', withToken);
    assert.equal(upload.error, undefined);
    assert.equal(lastRequest('PUT').headers['x-amz-security-token'], TEMPORARY.sessionToken);
  });

  test('a presigned link carries the token', async () => {
    const { result: url } = await callWorker('getPresignedUrl', ['temp/t.txt', 60, false], withToken);
    assert.equal(new URL(url).searchParams.get('X-Amz-Security-Token'), TEMPORARY.sessionToken);
    assert.deepEqual(await fetchInPage(url), { status: 200, text: 'with token' });
  });

  test('the same key without its token is refused', async () => {
    const answer = await callWorker('listObjects', [], { ...TEMPORARY, sessionToken: '' });
    assert.match(answer.error, /^InvalidAccessKeyId: /);
  });
});

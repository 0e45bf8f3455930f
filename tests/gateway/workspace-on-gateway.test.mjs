// The workspace in Chromium against a real S3 engine, Ceph's RADOS Gateway,
// which checks every signature itself and applies the bucket's CORS rule and
// the users' IAM policies. The bucket and its users are set up exactly as the
// guide tells a user to: its IAM policy block and its CORS rule block, copied
// from the page with only the bucket name and the page's origin filled in.
import assert from 'node:assert/strict';
import https from 'node:https';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { GetObjectCommand, HeadObjectCommand, PutObjectCommand } from '@aws-sdk/client-s3';
import { CHROMIUM_ARGS, launchBrowser, watchForErrors } from '../support/browser.mjs';
import { cephAvailable, startCephGateway } from '../support/ceph-gateway.mjs';
import { connectTab, openTab, startChromium, uploadFromTab } from '../support/devtools-pipe.mjs';
import {
  assumeRole, createGuideBucket, createPolicyUser, createRole, getSessionToken, s3Client,
} from '../support/gateway-setup.mjs';
import { guidePolicy } from '../support/guide-blocks.mjs';
import {
  answerDialogs, grantClipboard, readClipboard, toastOf, until, visibleView, waitForToast, workersGone,
} from '../support/page-probes.mjs';
import { connectWithKey, makeClientKey } from '../support/workspace-fixture.mjs';
import { startWorkspaceServer } from '../support/workspace-server.mjs';

const BUCKET = 'pemtrix-gateway';
const MAX_FILE_BYTES = 25 * 1024 * 1024;
const LARGE_UPLOAD_TIMEOUT_MS = 120_000;
const UPLOAD_PREFIX = 'uploads/ä b+c/';
const DELETE_PROMPT = 'Type the full object key to permanently delete it:';
// Keys the page must encode segment by segment, and the gateway decode back.
const SEEDED = {
  'readme.txt': 'Read me first.\n',
  'team a+b/plan 1.txt': 'plan one',
  'team a+b/deep/nested/ü%#?.txt': 'nested and reserved',
  'team ab/other.txt': 'not under the "+" prefix',
  'odd/ key with  spaces .txt': 'spaces',
  'odd/100% #1?.txt': 'percent, hash and question mark',
  'odd/résumé+€ 日本.txt': 'non-ASCII and plus',
};

const availability = cephAvailable();
if (!availability.available) console.log(`SKIPPING the Ceph gateway scenarios: ${availability.reason}`);

describe('the workspace on Ceph\'s RADOS Gateway, set up as the guide says', { skip: availability.reason ?? false }, () => {
  let gateway;
  let workspace;
  let browser;
  let scratch;
  let guideUser;
  let noDeleteUser;
  let stsUser;
  let roleArn;
  let asGuideUser; // an SDK client with the guide user's rights, to check what the page did

  before(async () => {
    workspace = await startWorkspaceServer();
    gateway = await startCephGateway();
    const origin = new URL(workspace.url).origin;
    await createGuideBucket(gateway, BUCKET, origin);
    const policy = guidePolicy(BUCKET);
    const withoutDelete = JSON.stringify(JSON.parse(policy), (name, value) =>
      (name === 'Action' ? value.filter((action) => action !== 's3:DeleteObject') : value));
    const mayGetSessionToken = JSON.stringify({
      Version: '2012-10-17',
      Statement: [{ Effect: 'Allow', Action: ['sts:GetSessionToken'], Resource: '*' }],
    });
    [guideUser, noDeleteUser, stsUser] = await Promise.all([
      createPolicyUser(gateway, 'guide-user', { workspace: policy }),
      createPolicyUser(gateway, 'no-delete-user', { workspace: withoutDelete }),
      createPolicyUser(gateway, 'sts-user', { workspace: policy, 'session-tokens': mayGetSessionToken }),
    ]);
    roleArn = await createRole(gateway, 'workspace-role', 'sts-user', policy);

    asGuideUser = s3Client(gateway, guideUser);
    [browser] = await Promise.all([
      launchBrowser({ args: [`--ignore-certificate-errors-spki-list=${gateway.spki}`] }),
      ...Object.entries(SEEDED).map(([key, body]) =>
        asGuideUser.send(new PutObjectCommand({ Bucket: BUCKET, Key: key, Body: body, ContentType: 'text/plain' }))),
    ]);
    await grantClipboard(browser.context, workspace.url);
    scratch = mkdtempSync(join(tmpdir(), 'pemtrix-gateway-'));
  });

  after(async () => {
    await browser?.close();
    await workspace?.stop();
    await gateway?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  const clientKey = (credentials) => makeClientKey({ ...credentials, bucket: BUCKET, region: gateway.region, endpoint: gateway.endpoint });

  async function openBucket(credentials) {
    const page = await browser.context.newPage();
    const problems = watchForErrors(page);
    await page.goto(workspace.url);
    await connectWithKey(page, clientKey(credentials), BUCKET);
    return { page, problems };
  }

  const rowKeys = (page) => page.$$eval('#objectRows .object-name', (buttons) => buttons.map((button) => button.textContent));
  const quoted = (text) => `"${text.replace(/["\\]/g, '\\$&')}"`;
  const rowButton = (key, action) => `#objectRows button[data-action="${action}"][data-key=${quoted(key)}]`;
  const idle = (page) => page.waitForFunction(() => !state.busy);
  const clearToast = (page) => page.evaluate(() => { document.getElementById('toast').textContent = ''; });
  const toastShown = (page) => until(async () => ((await toastOf(page)).text ? toastOf(page) : null), { what: 'a toast' });
  // The gateway lists keys in the byte order of their UTF-8 form.
  const byteOrder = (keys) => [...keys].sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));

  async function stored(key) {
    const answer = await asGuideUser.send(new GetObjectCommand({ Bucket: BUCKET, Key: key }));
    return { body: Buffer.from(await answer.Body.transformToByteArray()), contentType: answer.ContentType };
  }
  const exists = (key) => asGuideUser.send(new HeadObjectCommand({ Bucket: BUCKET, Key: key }))
    .then(() => true, (error) => { if (error.$metadata?.httpStatusCode === 404) return false; throw error; });

  function fetchLink(link) {
    return new Promise((resolve, reject) => {
      https.get(link, { ca: gateway.certificate }, (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () => resolve({ status: response.statusCode, body: Buffer.concat(chunks).toString() }));
      }).on('error', reject);
    });
  }

  async function upload(page, files, { timeout } = {}) {
    await page.click('#uploadButton');
    await page.setInputFiles('#uploadFile', files);
    await clearToast(page);
    await page.click('#uploadSubmit');
    const count = files.length;
    const expected = `Uploaded ${count} file${count === 1 ? '' : 's'}`;
    await page.waitForFunction((text) => document.getElementById('toast').textContent !== '', null, { timeout });
    assert.deepEqual(await toastOf(page), { text: expected, type: 'success', visible: true });
    await idle(page);
  }

  describe('with the guide\'s policy and CORS rule', () => {
    test('connecting asks to trust the gateway, then lists, searches and lists under a prefix with a space and "+"', async () => {
      const page = await browser.context.newPage();
      const problems = watchForErrors(page);
      await page.goto(workspace.url);
      const trust = answerDialogs(page, 'accept');
      await page.fill('#clientKey', clientKey(guideUser));
      await page.click('#connectButton');
      await page.waitForFunction((name) => document.title === `${name} | pemtrix` && !state.busy, BUCKET);
      trust.stop();
      assert.deepEqual(trust.messages, [{
        type: 'confirm',
        message: `This key will send signed requests to https://${gateway.endpoint}. Continue only if you trust this endpoint.`,
      }]);
      const all = byteOrder(Object.keys(SEEDED));
      assert.deepEqual(await rowKeys(page), all);
      assert.equal(await page.textContent('#statusText'), `${all.length} objects`);

      await page.fill('#searchInput', 'NESTED');
      assert.deepEqual(await rowKeys(page), ['team a+b/deep/nested/ü%#?.txt']);
      assert.equal(await page.textContent('#statusText'), `1 of ${all.length} objects`);
      await page.fill('#searchInput', '');

      // A "+" taken for a space, or a space sent as "+", would list nothing here.
      await page.fill('#prefixInput', 'team a+b/');
      await page.press('#prefixInput', 'Enter');
      await page.waitForFunction(() => document.getElementById('statusText').textContent === '2 objects');
      assert.deepEqual(await rowKeys(page), ['team a+b/deep/nested/ü%#?.txt', 'team a+b/plan 1.txt']);
      assert.deepEqual(problems, []);
      await page.close();
    });

    test('uploads store exactly the bytes and media types the page sent', async () => {
      const { page, problems } = await openBucket(guideUser);
      const small = [
        { name: 'hello world.txt', mimeType: 'text/plain', buffer: Buffer.from('hello, gateway\n') },
        { name: 'data #1?.json', mimeType: 'application/json', buffer: Buffer.from('{"ok":true}\n') },
        { name: '100%+€.csv', mimeType: 'text/csv', buffer: Buffer.from('a,b\n1,2\n') },
      ];
      await page.fill('#prefixInput', UPLOAD_PREFIX);
      await upload(page, small);
      for (const file of small) {
        assert.deepEqual(await stored(UPLOAD_PREFIX + file.name), { body: file.buffer, contentType: file.mimeType }, file.name);
      }
      assert.deepEqual(await rowKeys(page), byteOrder(small.map((file) => UPLOAD_PREFIX + file.name)));
      assert.deepEqual(problems, []);
      await page.close();
    });

    // Driven over a bare DevTools pipe: Playwright's network tracking copies
    // the body into the protocol, which against the gateway takes minutes.
    test('an upload of exactly 25 MiB arrives whole', { timeout: LARGE_UPLOAD_TIMEOUT_MS }, async () => {
      const large = randomBytes(MAX_FILE_BYTES);
      const largePath = join(scratch, 'large 25 MiB.bin');
      writeFileSync(largePath, large);
      const chromium = startChromium([...CHROMIUM_ARGS, `--ignore-certificate-errors-spki-list=${gateway.spki}`], join(scratch, 'profile'));
      try {
        const tab = await openTab(chromium, workspace.url);
        await connectTab(tab, clientKey(guideUser), BUCKET);
        // The upload dialog takes its key prefix from the toolbar's prefix box.
        await tab.evaluate(`document.querySelector('#prefixInput').value = ${JSON.stringify(UPLOAD_PREFIX)}`);
        await uploadFromTab(tab, largePath);
      } finally {
        await chromium.stop();
      }
      const big = await stored(`${UPLOAD_PREFIX}large 25 MiB.bin`);
      assert.equal(big.body.length, MAX_FILE_BYTES);
      assert.ok(big.body.equals(large), 'the 25 MiB object holds the bytes uploaded');
      assert.equal(big.contentType, 'application/octet-stream');
    });

    test('preview, open in a new window and a copied link reach keys with reserved and non-ASCII characters', async () => {
      const { page, problems } = await openBucket(guideUser);
      for (const key of ['odd/ key with  spaces .txt', 'odd/100% #1?.txt', 'odd/résumé+€ 日本.txt', 'team a+b/deep/nested/ü%#?.txt']) {
        await page.click(rowButton(key, 'preview'));
        await page.waitForFunction(() => document.getElementById('previewDialog').open);
        assert.deepEqual(await page.evaluate(() => ['previewTitle', 'previewContent'].map((id) => document.getElementById(id).textContent)),
          [key, SEEDED[key]]);
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => document.getElementById('previewContent').textContent === '');

        const [tab] = await Promise.all([page.context().waitForEvent('page'), page.click(rowButton(key, 'download'))]);
        await tab.waitForURL(/X-Amz-Signature=/);
        await tab.waitForLoadState();
        assert.equal(await tab.textContent('body'), SEEDED[key], `the new window shows ${key}`);
        await tab.close();
        await idle(page);

        await clearToast(page);
        await page.click(rowButton(key, 'link'));
        await waitForToast(page, '10-minute link copied');
        assert.deepEqual(await fetchLink(await readClipboard(page)), { status: 200, body: SEEDED[key] }, `the copied link of ${key}`);
      }
      assert.deepEqual(problems, []);
      await page.close();
    });

    test('delete takes the typed key and removes the object; disconnect ends the session', async () => {
      const key = 'delete me/ä+b #1?.txt';
      await asGuideUser.send(new PutObjectCommand({ Bucket: BUCKET, Key: key, Body: 'doomed' }));
      const { page, problems } = await openBucket(guideUser);
      await page.check('#deleteToggle');
      const prompts = [];
      page.once('dialog', (dialog) => { prompts.push(dialog.message()); return dialog.accept(key); });
      await clearToast(page);
      await page.click(rowButton(key, 'delete'));
      await waitForToast(page, `Deleted ${key}`);
      await idle(page);
      assert.deepEqual(prompts, [`${DELETE_PROMPT}\n\n${key}`]);
      assert.equal(await exists(key), false);
      assert.ok(!(await rowKeys(page)).includes(key));

      await page.click('#disconnectButton');
      await waitForToast(page, 'Disconnected and cleared credentials');
      assert.deepEqual(await visibleView(page), ['connectionView']);
      await workersGone(page);
      assert.deepEqual(problems, []);
      await page.close();
    });

    test('a policy without s3:DeleteObject: the refusal is shown and the object stays', async () => {
      const key = 'kept/keep me.txt';
      await asGuideUser.send(new PutObjectCommand({ Bucket: BUCKET, Key: key, Body: 'kept' }));
      const { page } = await openBucket(noDeleteUser);
      await page.check('#deleteToggle');
      page.once('dialog', (dialog) => dialog.accept(key));
      await clearToast(page);
      await page.click(rowButton(key, 'delete'));
      const shown = await toastShown(page);
      await idle(page);
      assert.equal(shown.type, 'error');
      assert.match(shown.text, /^AccessDenied\b/);
      assert.equal(await exists(key), true);
      assert.ok((await rowKeys(page)).includes(key), 'the row stays');
      await page.close();
    });
  });

  describe('temporary credentials from the gateway\'s STS, as a six-field client key', () => {
    for (const [how, obtain] of [
      ['GetSessionToken', () => getSessionToken(gateway, stsUser)],
      ['AssumeRole', () => assumeRole(gateway, stsUser, roleArn)],
    ]) {
      test(`${how}: list, upload and preview`, async () => {
        const credentials = await obtain();
        assert.ok(credentials.sessionToken.length > 100);
        const { page, problems } = await openBucket(credentials);
        assert.ok((await rowKeys(page)).includes('readme.txt'));
        const name = `${how} upload.txt`;
        await page.fill('#prefixInput', 'sts/');
        await upload(page, [{ name, mimeType: 'text/plain', buffer: Buffer.from(how) }]);
        assert.deepEqual(await stored(`sts/${name}`), { body: Buffer.from(how), contentType: 'text/plain' });
        await page.click(rowButton(`sts/${name}`, 'link'));
        await waitForToast(page, '10-minute link copied');
        assert.deepEqual(await fetchLink(await readClipboard(page)), { status: 200, body: how });
        assert.deepEqual(problems, []);
        await page.close();
      });
    }
  });

  describe('a refused credential ends in an error the user can act on', () => {
    const flip = (text) => text.slice(0, -2) + (text.at(-2) === 'A' ? 'B' : 'A') + text.at(-1);
    for (const [what, refused] of [
      ['a wrong secret', () => ({ ...guideUser, secretAccessKey: flip(guideUser.secretAccessKey) })],
      ['a wrong access key ID', () => ({ ...guideUser, accessKeyId: flip(guideUser.accessKeyId) })],
      ['an altered session token', async () => {
        const credentials = await getSessionToken(gateway, stsUser);
        return { ...credentials, sessionToken: flip(credentials.sessionToken) };
      }],
    ]) {
      test(what, async () => {
        const page = await browser.context.newPage();
        await page.goto(workspace.url);
        const lists = [];
        page.on('request', (request) => {
          if (request.method() === 'GET' && new URL(request.url()).pathname === `/${BUCKET}`) lists.push(request.url());
        });
        await connectWithKey(page, clientKey(await refused()), BUCKET);
        const shown = await toastShown(page);
        assert.equal(shown.type, 'error');
        const empty = () => page.evaluate(() => ({
          title: document.getElementById('emptyTitle').textContent,
          copy: document.getElementById('emptyCopy').textContent,
          retry: document.getElementById('emptyRetryButton')?.classList.contains('hidden') === false,
        }));
        const state1 = await empty();
        assert.equal(state1.title, 'Objects could not be listed');
        assert.ok(state1.copy.startsWith(shown.text), `the empty state shows the error: ${state1.copy}`);
        assert.match(state1.copy.slice(shown.text.length), /CORS.*credentials/, 'and names the usual causes');
        assert.equal(state1.retry, true);

        const before = lists.length;
        await clearToast(page);
        await page.click('#emptyRetryButton');
        assert.equal((await toastShown(page)).type, 'error');
        await idle(page);
        assert.equal(lists.length, before + 1, 'Try again lists once more');
        assert.equal((await empty()).title, 'Objects could not be listed');
        await page.close();
      });
    }
  });
});

// The row actions in Chromium against the verifying S3 test server: preview,
// open in a new tab, copy a temporary link and delete, with what the user sees
// and what reached the service.
import assert from 'node:assert/strict';
import https from 'node:https';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import { connectWithKey, startWorkspace } from '../support/workspace-fixture.mjs';

const HELLO = 'notes/hello.txt';
const HELLO_TEXT = 'Hello, pemtrix!\n  indented <b>not bold</b> & more\n';
// Every character the page must escape, and an attribute that would run script
// if the key were ever written as markup.
const MARKUP = `<img src=x onerror="window.pwned=1">&'quote".txt`;
const MARKUP_TEXT = 'markup body';
const DELETE_TARGET = `Quarterly "Report" <v2> & co's.TXT`;
const DELETE_PROMPT = 'Type the full object key to permanently delete it:';
const MISMATCH = 'Object key did not match. Nothing was deleted.';

let fixture;
let s3;
let origin;

before(async () => {
  fixture = await startWorkspace({ buckets: ['actions', 'deletions', 'keyless'] });
  s3 = fixture.s3;
  origin = new URL(fixture.workspace.url).origin;
  await s3.seed('actions', HELLO, HELLO_TEXT, 'text/plain');
  await s3.seed('actions', 'empty.txt', '', 'text/plain');
  await s3.seed('actions', MARKUP, MARKUP_TEXT, 'text/plain');
  await s3.seed('keyless', 'named.txt', 'named');
  await fixture.browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
});

after(async () => {
  await fixture?.stop();
});

const openBucket = (bucket) => fixture.openBucket(bucket);

// A quoted CSS attribute value holding any key.
const quoted = (text) => `"${text.replace(/["\\]/g, '\\$&')}"`;
const rowButton = (key, action) => `#objectRows button[data-action="${action}"][data-key=${quoted(key)}]`;

const readToast = (page) => page.evaluate(() => {
  const element = document.getElementById('toast');
  return { text: element.textContent, type: element.dataset.type };
});
const clearToast = (page) => page.evaluate(() => { document.getElementById('toast').textContent = ''; });
const waitForToast = (page) => page.waitForFunction(() => document.getElementById('toast').textContent !== '');

const previewView = (page) => page.evaluate(() => ({
  open: document.getElementById('previewDialog').open,
  title: document.getElementById('previewTitle').textContent,
  content: document.getElementById('previewContent').textContent,
  markup: document.querySelectorAll('#previewTitle *, #previewContent *').length,
}));

const idle = (page) => page.waitForFunction(() => !state.busy);
const objectRequests = (since, method) => s3.requests.slice(since).filter((request) => request.method === method);
// S3's encoding of each key segment: everything but unreserved characters.
const awsEncode = (text) => encodeURIComponent(text).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
const objectPath = (bucket, key) => `/${bucket}/${key.split('/').map(awsEncode).join('/')}`;

// Fetches a presigned link outside the browser; the front checks its signature.
function fetchLink(link) {
  return new Promise((resolve, reject) => {
    https.get(link, { ca: s3.certificate }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, body: Buffer.concat(chunks).toString() }));
    }).on('error', reject);
  });
}

// Records what the page posts to any signing worker, by action.
const watchWorkerMessages = (page) => page.evaluate(() => {
  window.postedActions = [];
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function postMessage(message, ...rest) {
    window.postedActions.push(message?.action);
    return post.call(this, message, ...rest);
  };
});

describe('preview', () => {
  test('an object previews as plain text, while busy, and the dialog empties on close', async () => {
    const { page, problems } = await openBucket('actions');
    const release = s3.holdNext();
    const since = s3.requests.length;
    await page.click(rowButton(HELLO, 'preview'));
    await page.waitForFunction(() => document.getElementById('statusText').textContent === 'Opening object');
    release();
    await page.waitForFunction(() => document.getElementById('previewDialog').open);
    await idle(page);

    assert.deepEqual(await previewView(page), { open: true, title: HELLO, content: HELLO_TEXT, markup: 0 });
    assert.deepEqual(objectRequests(since, 'GET').map((request) => [request.path, request.status]), [[objectPath('actions', HELLO), 200]]);
    assert.equal(await page.textContent('#statusText'), '3 objects');

    // The close event, which empties the preview, comes a moment after the dialog shuts.
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('previewContent').textContent === '');
    assert.deepEqual(await previewView(page), { open: false, title: HELLO, content: '', markup: 0 });

    await page.click(rowButton('empty.txt', 'preview'));
    await page.waitForFunction(() => document.getElementById('previewDialog').open);
    assert.equal((await previewView(page)).content, 'null', 'an empty body previews as null');
    await page.click('#previewDialog [data-close]');
    await page.waitForFunction(() => document.getElementById('previewContent').textContent === '');
    assert.equal((await previewView(page)).open, false);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a failed read shows the service message and opens no dialog', async () => {
    const { page } = await openBucket('actions');
    s3.failNext({ status: 404, code: 'NoSuchKey', message: 'The specified key does not exist.' });
    await page.click(rowButton(HELLO, 'preview'));
    await waitForToast(page);
    await idle(page);
    assert.deepEqual(await readToast(page), { text: 'NoSuchKey: The specified key does not exist.', type: 'error' });
    assert.equal((await previewView(page)).open, false);
    await page.close();
  });

  test('a key holding markup characters is shown literally and reaches the service exactly', async () => {
    const { page } = await openBucket('actions');
    const row = await page.evaluate((key) => {
      const name = [...document.querySelectorAll('#objectRows .object-name')].find((button) => button.textContent === key);
      const cells = name?.closest('tr');
      return {
        found: Boolean(name),
        keys: cells ? [...cells.querySelectorAll('button')].map((button) => button.dataset.key) : [],
        images: document.querySelectorAll('#objectRows img').length,
      };
    }, MARKUP);
    assert.deepEqual(row, { found: true, keys: [MARKUP, MARKUP, MARKUP], images: 0 });

    const since = s3.requests.length;
    await page.click(rowButton(MARKUP, 'preview'));
    await page.waitForFunction(() => document.getElementById('previewDialog').open);
    assert.deepEqual(await previewView(page), { open: true, title: MARKUP, content: MARKUP_TEXT, markup: 0 });
    assert.deepEqual(objectRequests(since, 'GET').map((request) => [request.path, request.status]), [[objectPath('actions', MARKUP), 200]]);
    assert.equal(await page.evaluate(() => window.pwned), undefined, 'no script ran');
    await page.close();
  });
});

describe('open in a new tab', () => {
  test('the tab gets a 300-second inline link, without a way back to the page', async () => {
    const { page } = await openBucket('actions');
    const since = s3.requests.length;
    const [tab] = await Promise.all([page.context().waitForEvent('page'), page.click(rowButton(HELLO, 'download'))]);
    await tab.waitForURL(/X-Amz-Signature=/);
    await tab.waitForLoadState();
    await idle(page);

    const link = new URL(tab.url());
    assert.equal(link.host, s3.endpoint);
    assert.equal(link.pathname, objectPath('actions', HELLO));
    assert.equal(link.searchParams.get('X-Amz-Expires'), '300');
    assert.equal(link.searchParams.get('response-content-disposition'), 'inline');
    // The tab may also ask the service for a page icon; only the object counts.
    const gets = objectRequests(since, 'GET').filter((request) => request.path !== '/favicon.ico');
    assert.equal(gets.length, 1, JSON.stringify(gets.map((request) => request.path)));
    assert.deepEqual([gets[0].path, gets[0].query['X-Amz-Expires'], gets[0].query['response-content-disposition'], gets[0].status],
      [objectPath('actions', HELLO), '300', 'inline', 200]);

    assert.equal(await tab.textContent('body'), HELLO_TEXT);
    assert.deepEqual(await tab.evaluate(() => ({ opener: window.opener, entries: history.length })), { opener: null, entries: 1 },
      'the blank page is replaced and the opener cut');
    assert.equal(await page.textContent('#statusText'), '3 objects');
    await tab.close();
    await page.close();
  });

  test('with pop-ups refused it says so and asks for nothing', async () => {
    const { page } = await openBucket('actions');
    await watchWorkerMessages(page);
    await page.evaluate(() => { window.open = () => null; });
    const since = s3.requests.length;
    const pages = page.context().pages().length;
    await page.click(rowButton(HELLO, 'download'));
    await waitForToast(page);
    assert.deepEqual(await readToast(page), { text: 'Allow pop-ups to open objects in a new tab.', type: 'error' });
    assert.deepEqual(await page.evaluate(() => ({ busy: state.busy, posted: window.postedActions })), { busy: false, posted: [] });
    assert.equal(await page.textContent('#statusText'), '3 objects');
    assert.equal(s3.requests.length, since);
    assert.equal(page.context().pages().length, pages);
    await page.close();
  });
});

describe('copy a temporary link', () => {
  test('the clipboard gets a working 600-second link that is not inline', async () => {
    const { page } = await openBucket('actions');
    for (const [key, body] of [[HELLO, HELLO_TEXT], [MARKUP, MARKUP_TEXT]]) {
      await clearToast(page);
      const since = s3.requests.length;
      await page.click(rowButton(key, 'link'));
      await waitForToast(page);
      assert.deepEqual(await readToast(page), { text: '10-minute link copied', type: 'success' });
      assert.equal(s3.requests.length, since, 'making a link sends nothing');

      const link = new URL(await page.evaluate(() => navigator.clipboard.readText()));
      assert.equal(`${link.protocol}//${link.host}${link.pathname}`, `https://${s3.endpoint}${objectPath('actions', key)}`);
      assert.equal(link.searchParams.get('X-Amz-Expires'), '600');
      assert.equal(link.searchParams.has('response-content-disposition'), false);
      assert.deepEqual(await fetchLink(link.href), { status: 200, body });
    }
    await page.close();
  });

  test('a refused clipboard write shows the platform message', async () => {
    const { page } = await openBucket('actions');
    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
    });
    await page.click(rowButton(HELLO, 'link'));
    await waitForToast(page);
    assert.deepEqual(await readToast(page), { text: 'Write permission denied.', type: 'error' });
    await page.close();
  });
});

describe('delete', () => {
  const actionsOfRows = (page) => page.evaluate(() =>
    [...document.getElementById('objectRows').rows].map((row) => [...row.querySelectorAll('.row-actions button')].map((button) => button.title)));

  test('the toggle adds and removes every delete button, and a new connection starts with it off', async () => {
    const { page } = await openBucket('actions');
    await page.check('#deleteToggle');
    assert.deepEqual(await readToast(page), { text: 'Delete enabled for this session', type: 'success' });
    assert.deepEqual(await actionsOfRows(page), Array(3).fill(['Open in new tab', 'Copy temporary link', 'Delete']));
    assert.equal(await page.getAttribute(rowButton(HELLO, 'delete'), 'class'), 'icon-button danger');

    await page.uncheck('#deleteToggle');
    assert.deepEqual(await readToast(page), { text: 'Delete disabled', type: 'success' });
    assert.deepEqual(await actionsOfRows(page), Array(3).fill(['Open in new tab', 'Copy temporary link']));

    await page.check('#deleteToggle');
    await page.click('#disconnectButton');
    await connectWithKey(page, fixture.clientKey({ bucket: 'actions' }), 'actions');
    assert.equal(await page.isChecked('#deleteToggle'), false);
    assert.deepEqual(await actionsOfRows(page), Array(3).fill(['Open in new tab', 'Copy temporary link']));
    await page.close();
  });

  test('only the exact key deletes; cancel is silent; success refreshes the list', async () => {
    await s3.seed('deletions', DELETE_TARGET, 'to go');
    await s3.seed('deletions', 'keep.txt', 'stays');
    const { page } = await openBucket('deletions');
    await page.check('#deleteToggle');

    const prompts = [];
    let answer;
    page.on('dialog', (dialog) => {
      prompts.push({ type: dialog.type(), message: dialog.message(), value: dialog.defaultValue() });
      return answer === null ? dialog.dismiss() : dialog.accept(answer);
    });

    const refused = [
      { answer: null, toast: 'Delete enabled for this session' },
      { answer: DELETE_TARGET.toLowerCase(), toast: MISMATCH },
      { answer: `${DELETE_TARGET} `, toast: MISMATCH },
      { answer: '', toast: MISMATCH },
    ];
    const since = s3.requests.length;
    for (const attempt of refused) {
      answer = attempt.answer;
      await page.click(rowButton(DELETE_TARGET, 'delete'));
      await sleep(100);
      assert.deepEqual(await readToast(page), { text: attempt.toast, type: attempt.toast === MISMATCH ? 'error' : 'success' },
        `answer ${JSON.stringify(attempt.answer)}`);
    }
    assert.deepEqual(prompts, Array(refused.length).fill({ type: 'prompt', message: `${DELETE_PROMPT}\n\n${DELETE_TARGET}`, value: '' }));
    assert.equal(s3.requests.length, since, 'nothing was sent');

    answer = DELETE_TARGET;
    const release = s3.holdNext();
    await page.click(rowButton(DELETE_TARGET, 'delete'));
    await page.waitForFunction(() => document.getElementById('statusText').textContent === 'Deleting');
    release();
    await page.waitForFunction(() => document.getElementById('objectRows').rows.length === 1);
    await idle(page);

    assert.deepEqual(await readToast(page), { text: `Deleted ${DELETE_TARGET}`, type: 'success' });
    assert.deepEqual(s3.requests.slice(since).filter((request) => request.method !== 'OPTIONS').map((request) => [request.method, request.path]),
      [['DELETE', objectPath('deletions', DELETE_TARGET)], ['GET', '/deletions']]);
    assert.equal(await s3.read('deletions', DELETE_TARGET), null);
    assert.equal(await page.textContent('#statusText'), '1 object');
    assert.equal(await page.textContent('#objectRows .object-name'), 'keep.txt');
    await page.close();
  });

  test('a refused delete shows the service message and does not refresh', async () => {
    await s3.seed('deletions', 'guarded.txt', 'protected');
    const { page } = await openBucket('deletions');
    await page.check('#deleteToggle');
    page.on('dialog', (dialog) => dialog.accept('guarded.txt'));
    s3.failNext({ status: 403, code: 'AccessDenied', message: 'Access Denied' });
    const since = s3.requests.length;
    await clearToast(page);
    await page.click(rowButton('guarded.txt', 'delete'));
    await waitForToast(page);
    await idle(page);
    await sleep(200);
    assert.deepEqual(await readToast(page), { text: 'AccessDenied: Access Denied', type: 'error' });
    assert.deepEqual(s3.requests.slice(since).filter((request) => request.method !== 'OPTIONS').map((request) => request.method), ['DELETE']);
    assert.notEqual(await s3.read('deletions', 'guarded.txt'), null);
    assert.equal(await page.isVisible(rowButton('guarded.txt', 'preview')), true);
    await page.close();
  });
});

describe('an entry without a key', () => {
  test('each of its actions shows an error and sends nothing', async () => {
    const { page } = await openBucket('keyless');
    s3.respondNext({
      body: '<?xml version="1.0" encoding="UTF-8"?><ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">'
        + '<Name>keyless</Name><Contents><Size>3</Size><LastModified>2024-03-05T14:07:00.000Z</LastModified></Contents>'
        + '<Contents><Key>named.txt</Key><Size>5</Size></Contents></ListBucketResult>',
    });
    await page.click('#refreshButton');
    await idle(page);
    await page.check('#deleteToggle');
    await watchWorkerMessages(page);
    await page.evaluate(() => navigator.clipboard.writeText('before'));
    // Should the page ask before refusing, agree to everything it asks.
    page.on('dialog', (dialog) => (dialog.type() === 'prompt' ? dialog.accept('') : dialog.accept()));
    const pages = page.context().pages().length;
    const since = s3.requests.length;

    for (const action of ['preview', 'download', 'link', 'delete']) {
      await clearToast(page);
      // The name button of a keyless entry has no text and may take no room,
      // so the click is dispatched rather than aimed.
      await page.locator(`#objectRows tr:first-child button[data-action="${action}"]`).dispatchEvent('click');
      await waitForToast(page);
      await idle(page);
      const { text, type } = await readToast(page);
      assert.equal(type, 'error', `${action}: ${text}`);
      assert.ok(text.length > 10, `${action} explains itself: ${JSON.stringify(text)}`);
    }
    await sleep(200);
    assert.equal(s3.requests.length, since, 'nothing reached the service');
    assert.deepEqual(await page.evaluate(() => window.postedActions), [], 'nothing was asked of the worker');
    assert.equal(await page.evaluate(() => document.getElementById('previewDialog').open), false);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'before');
    assert.equal(page.context().pages().length, pages, 'no tab left open');
    assert.equal(await page.textContent('#statusText'), '2 objects');
    await page.close();
  });
});

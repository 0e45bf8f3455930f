// States at the edges that must not mislead: what a session's end leaves on
// screen, a page restored from the back/forward cache, a listing that failed,
// previews that cannot work, keys with control characters, servers that send
// too much, overlapping operations, and calls that outlive their session.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  answerDialogs, grantClipboard, holdRequests, readClipboard, setVisibility, toastOf, until, visibleView, waitForToast,
} from '../support/page-probes.mjs';
import { startWorkspace } from '../support/workspace-fixture.mjs';

const INACTIVITY_MS = 15 * 60 * 1000;
const HIDDEN_MS = 5 * 60 * 1000;
const BUCKETS = ['edges', 'other', 'uploads', 'keys', 'crowded'];
const TEXT_KEY = 'notes/hello.txt';
const BINARY_KEY = 'images/pixel.bin';

let fixture;
let s3;

before(async () => {
  fixture = await startWorkspace({ buckets: BUCKETS });
  s3 = fixture.s3;
  await grantClipboard(fixture.browser.context, fixture.workspace.url);
  await s3.seed('edges', TEXT_KEY, 'hello', 'text/plain');
  await s3.seed('edges', BINARY_KEY, Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x00, 0x00, 0x01, 0x02]), 'application/octet-stream');
  await s3.seed('other', 'other.txt', 'other');
});

after(async () => {
  await fixture?.stop();
});

const idle = (page) => until(() => page.evaluate(() => !state.busy), { what: 'the page to be idle' });
const rowKeys = (page) => page.$$eval('#objectRows .object-name', (buttons) => buttons.map((button) => button.textContent));
const since = (mark) => s3.requests.slice(mark).filter((request) => request.method !== 'OPTIONS');

// A ListObjects answer as S3 writes it: control characters as character references.
const xmlText = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;')
  .replace(/[\t\n\r\u0085]/g, (character) => `&#${character.charCodeAt(0)};`);
const listing = (entries) => '<?xml version="1.0" encoding="UTF-8"?>'
  + '<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Name>b</Name>'
  + entries.map(({ key, size = 5 }) => `<Contents><Key>${xmlText(key)}</Key>`
    + `<LastModified>2024-05-01T10:00:00.000Z</LastModified><ETag>"e"</ETag><Size>${size}</Size></Contents>`).join('')
  + '</ListBucketResult>';

/** Everything of a session that could stay on screen after it ended. */
const screen = (page) => page.evaluate(() => ({
  openDialogs: [...document.querySelectorAll('dialog')].filter((dialog) => dialog.open).map((dialog) => dialog.id),
  previewTitle: document.getElementById('previewTitle').textContent,
  previewContent: document.getElementById('previewContent').textContent,
  uploadSummary: document.getElementById('uploadSummary').textContent,
  queueItems: document.querySelectorAll('#uploadQueue .upload-item').length,
  progressHidden: document.getElementById('uploadProgress').classList.contains('hidden'),
  overallText: document.getElementById('overallProgressText').textContent,
  chosenFiles: document.getElementById('uploadFile').files.length,
  rows: document.querySelectorAll('#objectRows tr').length,
  focus: document.activeElement?.id ?? null,
}));

const CLEARED = {
  openDialogs: [], previewTitle: 'Object', previewContent: '', uploadSummary: 'Choose files or drop them anywhere on the page.',
  queueItems: 0, progressHidden: true, overallText: '0%', chosenFiles: 0, rows: 0, focus: 'clientKey',
};

async function openPreview(page, key = TEXT_KEY) {
  await page.click(`#objectRows button[data-action="preview"][data-key="${key}"]`);
  await until(() => page.evaluate(() => document.getElementById('previewDialog').open), { what: 'the preview' });
}

describe('every end of a session clears the screen, not only the state', () => {
  const endings = [
    {
      name: '15 minutes without input, with the preview open',
      bucket: 'edges',
      message: 'Disconnected after 15 minutes of inactivity',
      open: (page) => openPreview(page),
      end: (page) => page.clock.runFor(INACTIVITY_MS),
    },
    {
      name: '5 minutes in the background, with an upload under way',
      bucket: 'uploads',
      message: 'Disconnected while the page was in the background',
      async open(page) {
        const hold = await holdRequests(fixture.browser.context, s3.endpoint, (url, request) => request.method() === 'PUT');
        await page.click('#uploadButton');
        await page.setInputFiles('#uploadFile', [{ name: 'a.txt', mimeType: 'text/plain', buffer: Buffer.from('a') }]);
        await page.click('#uploadSubmit');
        await until(() => hold.held.length === 1, { what: 'the held upload' });
        return hold;
      },
      async end(page) {
        await setVisibility(page, 'hidden');
        await page.clock.runFor(HIDDEN_MS);
        await setVisibility(page, 'visible');
      },
    },
  ];

  for (const ending of endings) {
    test(ending.name, async () => {
      const { page } = await fixture.openBucket(ending.bucket, { clock: true });
      const hold = await ending.open(page);
      try {
        await ending.end(page);
        await waitForToast(page, ending.message);
        assert.deepEqual(await screen(page), CLEARED);
        assert.deepEqual(await visibleView(page), ['connectionView']);
        await idle(page);
        assert.equal((await toastOf(page)).text, ending.message, 'nothing of the session spoke after its end');
      } finally {
        await hold?.stop();
        await page.close();
      }
    });
  }

  test('a session replaced by another closes the old one\'s preview', async () => {
    const { page } = await fixture.openBucket('edges');
    await openPreview(page);
    const trust = answerDialogs(page, 'accept');
    await page.evaluate((key) => connectWithClientKey(key), fixture.clientKey({ bucket: 'other' }));
    trust.stop();
    const shown = await screen(page);
    assert.deepEqual([shown.openDialogs, shown.previewTitle, shown.previewContent], [[], 'Object', '']);
    assert.deepEqual(await rowKeys(page), ['other.txt']);
    await page.close();
  });
});

describe('a page restored from the back/forward cache', () => {
  let cached;
  before(async () => {
    cached = await startWorkspace({ buckets: ['cached'], backForwardCache: true });
    await cached.s3.seed('cached', 'kept.txt', 'kept');
  });
  after(async () => {
    await cached?.stop();
  });

  test('shows the connection view with the list emptied, never the old bucket view', async () => {
    const { page } = await cached.openBucket('cached');
    assert.deepEqual(await rowKeys(page), ['kept.txt']);
    await page.evaluate(() => window.addEventListener('pageshow', (event) => { window.restoredFromCache = event.persisted; }));
    await page.goto(new URL('/elsewhere', cached.workspace.url).href);
    await page.goBack();
    assert.equal(await page.evaluate(() => window.restoredFromCache), true, 'the page came back from the cache');
    assert.deepEqual(await visibleView(page), ['connectionView']);
    assert.equal(await page.title(), 'Connect | pemtrix');
    assert.deepEqual(await page.evaluate(() => history.state), { pemtrixView: 'connectionView' });
    const shown = await screen(page);
    assert.deepEqual([shown.rows, shown.focus], [0, 'clientKey']);
    await page.close();
  });
});

describe('a failed listing is not an empty bucket', () => {
  const CAUSES = 'The usual causes are the bucket\'s CORS rule (guide step 02), the credentials or the network.';
  const emptyState = (page) => page.evaluate(() => ({
    title: document.getElementById('emptyTitle').textContent,
    copy: document.getElementById('emptyCopy').textContent,
    retry: !document.getElementById('emptyRetryButton').classList.contains('hidden'),
    upload: !document.getElementById('emptyUploadButton').classList.contains('hidden'),
  }));
  const failures = [
    ['an S3 error document', { status: 403, code: 'AccessDenied', message: 'Access Denied' }, 'AccessDenied: Access Denied'],
    // The browser withholds an answer without CORS headers and reports only its own error.
    ['a refusal without CORS headers', { status: 403, code: 'SignatureDoesNotMatch', message: 'x', cors: false }, 'Failed to fetch'],
  ];

  for (const [name, failure, error] of failures) {
    test(`${name}: the empty state says why, and Try again lists`, async () => {
      s3.failNext(failure);
      const { page } = await fixture.openBucket('edges');
      await waitForToast(page, error);
      assert.deepEqual(await emptyState(page), { title: 'Objects could not be listed', copy: `${error} ${CAUSES}`, retry: true, upload: false });
      await page.click('#emptyRetryButton');
      await idle(page);
      assert.deepEqual(await rowKeys(page), [BINARY_KEY, TEXT_KEY]);
      await page.close();
    });
  }

  test('"This bucket is empty" only after a listing that succeeded; a later failure keeps the rows', async () => {
    const { page } = await fixture.openBucket('edges');
    s3.respondNext({ body: listing([]) });
    await page.click('#refreshButton');
    await idle(page);
    assert.deepEqual(await emptyState(page), {
      title: 'This bucket is empty', copy: 'Upload a file to place the first object in this bucket.', retry: false, upload: true,
    });
    s3.respondNext({ body: listing([{ key: 'a.txt' }]) });
    await page.click('#refreshButton');
    await idle(page);
    s3.failNext({ status: 500, code: 'InternalError', message: 'Oops' });
    await page.click('#refreshButton');
    await waitForToast(page, 'InternalError: Oops');
    assert.deepEqual(await rowKeys(page), ['a.txt']);
    await page.close();
  });
});

describe('previews that cannot work are not attempted', () => {
  test('an object over 5 MiB is not fetched; the dialog gives its size and points to a new tab', async () => {
    s3.respondNext({ body: listing([{ key: 'big.iso', size: 6 * 1024 ** 3 }, { key: 'edge.txt', size: 5 * 1024 ** 2 }]) });
    const { page } = await fixture.openBucket('edges');
    const mark = s3.requests.length;
    await openPreview(page, 'big.iso');
    assert.deepEqual(await screen(page).then(({ previewTitle, previewContent }) => [previewTitle, previewContent]),
      ['big.iso', 'This object is 6.0 GB, too large to preview here. Open it in a new tab instead.']);
    assert.deepEqual(since(mark), [], 'nothing was fetched');
    assert.equal(await page.evaluate(() => state.busy), false);
    await page.close();
  });

  test('a body with a NUL near its start shows one line instead of its bytes', async () => {
    const { page } = await fixture.openBucket('edges');
    await openPreview(page, BINARY_KEY);
    assert.equal((await screen(page)).previewContent, 'This object is not text, so it cannot be previewed here.');
    await page.close();
  });
});

describe('every key reaches the action it was listed for', () => {
  // Keys that differ only in their control characters.
  const KEYS = ['cr\rkey', 'cr\nkey', 'crlf\r\nkey', 'tab\tkey', 'tab key', 'nel\u0085key'];
  const awsEncode = (text) => encodeURIComponent(text).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);

  test('copy link, preview and delete act on the exact key of the listing', async () => {
    for (const key of KEYS) await s3.seed('keys', key, `body of ${JSON.stringify(key)}`, 'text/plain');
    s3.respondNext({ body: listing(KEYS.map((key) => ({ key }))) });
    const { page } = await fixture.openBucket('keys');
    assert.deepEqual(await page.evaluate(() => state.objects.map((entry) => entry.key)), KEYS);
    const button = (index, action) => page.locator(`#objectRows tr:nth-child(${index + 1}) [data-action="${action}"]`);

    for (const [index, key] of KEYS.entries()) {
      await button(index, 'link').click();
      await waitForToast(page, '10-minute link copied');
      assert.equal(new URL(await readClipboard(page)).pathname, `/keys/${awsEncode(key)}`, JSON.stringify(key));
      await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
    }

    await button(0, 'preview').click();
    await until(() => page.evaluate(() => document.getElementById('previewDialog').open), { what: 'the preview' });
    assert.equal((await screen(page)).previewContent, `body of ${JSON.stringify(KEYS[0])}`);
    await page.keyboard.press('Escape');

    await page.click('#deleteToggle');
    s3.respondNext({ body: listing(KEYS.slice(1).map((key) => ({ key }))) });
    // The prompt's one-line field cannot take a carriage return, so the page is answered directly.
    await page.evaluate((key) => { window.prompt = () => key; }, KEYS[0]);
    const mark = s3.requests.length;
    await button(0, 'delete').click();
    await waitForToast(page, `Deleted ${KEYS[0]}`);
    assert.deepEqual(since(mark).filter((request) => request.method === 'DELETE').map((request) => request.path),
      [`/keys/${awsEncode(KEYS[0])}`]);
    await page.close();
  });
});

describe('at most 1,000 entries, whatever the server sends', () => {
  test('a server that ignores max-keys gets its first 1,000 entries shown', async () => {
    const keys = Array.from({ length: 2500 }, (_, index) => `k${String(index).padStart(5, '0')}`);
    s3.respondNext({ body: listing(keys.map((key) => ({ key }))) });
    const { page } = await fixture.openBucket('crowded');
    assert.equal(await page.evaluate(() => state.objects.length), 1000);
    assert.equal(await page.locator('#objectRows tr').count(), 1000);
    assert.deepEqual(await page.evaluate(() => [state.objects[0].key, state.objects[999].key]), ['k00000', 'k00999']);
    assert.equal(await page.textContent('#statusText'), '1000 objects');
    await page.close();
  });
});

describe('one operation\'s end does not end another\'s busy state', () => {
  const controls = (page) => page.evaluate(() => ({
    busy: state.busy,
    refresh: document.getElementById('refreshButton').disabled,
    upload: document.getElementById('uploadButton').disabled,
    status: document.getElementById('statusText').textContent,
  }));

  test('a preview that ends while a listing runs leaves the page busy; a refresh then is dropped', async () => {
    const { page } = await fixture.openBucket('edges');
    const hold = await holdRequests(fixture.browser.context, s3.endpoint,
      (url, request) => request.method() === 'GET' && url.pathname === '/edges');
    try {
      await page.click('#refreshButton');
      await until(() => hold.held.length === 1, { what: 'the held listing' });
      await openPreview(page);
      await page.keyboard.press('Escape');
      assert.deepEqual(await controls(page), { busy: true, refresh: true, upload: true, status: 'Loading objects' });
      const mark = s3.requests.length;
      await page.fill('#prefixInput', 'notes/');
      await page.press('#prefixInput', 'Enter');
      await hold.release();
      await idle(page);
      // The held listing reaches the server only now; the refresh asked for meanwhile never does.
      assert.deepEqual(since(mark).filter((request) => request.path === '/edges').map((request) => request.query),
        [{ 'max-keys': '1000' }], 'the refresh asked for while busy was dropped');
      assert.deepEqual(await controls(page), { busy: false, refresh: false, upload: false, status: '2 objects' });
    } finally {
      await hold.stop();
      await page.close();
    }
  });

  test('only the latest listing\'s answer is applied', async () => {
    const { page } = await fixture.openBucket('edges');
    const hold = await holdRequests(fixture.browser.context, s3.endpoint,
      (url, request) => request.method() === 'GET' && url.pathname === '/edges' && !url.searchParams.has('prefix'));
    try {
      // Counts listings whose answer has come back to the page.
      await page.evaluate(() => {
        const list = S3WorkerClient.prototype.listObjects;
        window.listingsAnswered = 0;
        S3WorkerClient.prototype.listObjects = function counted(...args) {
          return list.apply(this, args).finally(() => { window.listingsAnswered += 1; });
        };
      });
      await page.click('#refreshButton');
      await until(() => hold.held.length === 1, { what: 'the held listing' });
      // The busy state keeps a second listing from starting by the page's own
      // controls; lift it to let two overlap, as they once could.
      await page.fill('#prefixInput', 'notes/');
      await page.evaluate(() => { state.busy = false; return refreshObjects(); });
      assert.deepEqual(await rowKeys(page), [TEXT_KEY]);
      await hold.release();
      await until(() => page.evaluate(() => window.listingsAnswered === 2), { what: 'the older listing to answer' });
      assert.deepEqual(await rowKeys(page), [TEXT_KEY]);
    } finally {
      await hold.stop();
      await page.close();
    }
  });
});

describe('a session\'s leftovers stay quiet', () => {
  test('a preview cut off by Disconnect does not replace the disconnect message', async () => {
    const { page } = await fixture.openBucket('edges');
    const hold = await holdRequests(fixture.browser.context, s3.endpoint,
      (url, request) => request.method() === 'GET' && url.pathname.startsWith('/edges/'));
    try {
      await page.click(`#objectRows button[data-action="preview"][data-key="${TEXT_KEY}"]`);
      await until(() => hold.held.length === 1, { what: 'the held preview' });
      await page.click('#disconnectButton');
      await waitForToast(page, 'Disconnected and cleared credentials');
      await idle(page);
      assert.deepEqual(await toastOf(page), { text: 'Disconnected and cleared credentials', type: 'success', visible: true });
      assert.deepEqual((await screen(page)).openDialogs, []);
    } finally {
      await hold.stop();
      await page.close();
    }
  });
});

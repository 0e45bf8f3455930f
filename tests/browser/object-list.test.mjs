// The object list in Chromium against the verifying S3 test server: what the
// user sees (rows, status line, empty state, toasts) and which list requests
// reached the service. Each scenario reads its own bucket.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import { startWorkspace } from '../support/workspace-fixture.mjs';

// Twelve keys that exercise the search: mixed case, a match inside a path
// segment, and a key whose blank sets it apart from its neighbour.
const LISTING = {
  'Reports/Annual-2024.pdf': 'x'.repeat(1536),
  'reports/q1.csv': 'quarter,total\n1,10\n',
  'photos/summer/IMG_0001.jpg': 'jpeg',
  'photos/winter/img_0002.jpg': 'jpeg',
  'docs/notes and minutes.txt': 'minutes',
  'docs/readme.md': '# readme',
  'notes.txt': 'plain notes',
  'archive/2023/old.zip': 'zip',
  'a.txt': 'a',
  'b.txt': 'b',
  'c.txt': 'c',
  'z/last.bin': '',
};
// s3rver lists in ascending key order, byte by byte, as S3 does.
const LISTED_KEYS = Object.keys(LISTING).sort();
const MANY_KEYS = 1005;

const UNREADABLE = 'S3 returned an unreadable object list.';
const EMPTY_BUCKET = { title: 'This bucket is empty', copy: 'Upload a file to place the first object in this bucket.' };
const NO_MATCH = { title: 'No matching objects', copy: 'Try a different search or prefix.' };

let fixture;
let s3;

before(async () => {
  fixture = await startWorkspace({ buckets: ['listing', 'empty', 'single', 'many'] });
  s3 = fixture.s3;
  for (const [key, body] of Object.entries(LISTING)) await s3.seed('listing', key, body, 'text/plain');
  await s3.seed('single', 'only/one.txt', 'one');
  const keys = Array.from({ length: MANY_KEYS }, (_, i) => `k/${String(i).padStart(4, '0')}`);
  for (let i = 0; i < keys.length; i += 100) {
    await Promise.all(keys.slice(i, i + 100).map((key) => s3.seed('many', key, key)));
  }
});

after(async () => {
  await fixture?.stop();
});

const openBucket = (bucket) => fixture.openBucket(bucket);

const listRequests = (bucket, since = 0) =>
  s3.requests.slice(since).filter((request) => request.method === 'GET' && request.path === `/${bucket}`);

// What the list shows the user, read from the document alone.
const listView = (page) => page.evaluate(() => {
  const byId = (id) => document.getElementById(id);
  return {
    status: byId('statusText').textContent,
    tableShown: !byId('objectTable').classList.contains('hidden'),
    // The empty state's texts only matter while it is shown.
    empty: byId('emptyState').classList.contains('hidden') ? null
      : { title: byId('emptyTitle').textContent, copy: byId('emptyCopy').textContent },
    keys: [...byId('objectRows').rows].map((row) => row.querySelector('.object-name').textContent),
  };
});

const rowCells = (page) => page.evaluate(() =>
  [...document.getElementById('objectRows').rows].map((row) => [...row.cells].slice(0, 3).map((cell) => cell.textContent.trim())));

const readToast = (page) => page.evaluate(() => {
  const element = document.getElementById('toast');
  return { text: element.textContent, type: element.dataset.type };
});

// The date cell as the user's locale writes it, computed in the same browser.
const localDate = (page, value) => page.evaluate((text) =>
  new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(text)), value);

const idle = (page) => page.waitForFunction(() => !state.busy);

describe('listing the bucket', () => {
  test('every object becomes a row in the service order, with its size, date, buttons and icons', async () => {
    const since = s3.requests.length;
    const { page, problems } = await openBucket('listing');

    const lists = listRequests('listing', since);
    assert.equal(lists.length, 1);
    assert.deepEqual(lists[0].query, { 'max-keys': '1000' }, 'an empty prefix box sends no prefix');
    assert.deepEqual(await listView(page), {
      status: '12 objects', tableShown: true, empty: null, keys: LISTED_KEYS,
    });

    const annual = await page.evaluate(() => state.objects.find((entry) => entry.key === 'Reports/Annual-2024.pdf'));
    assert.equal(annual.size, 1536);
    assert.equal(annual.etag, createHash('md5').update(LISTING['Reports/Annual-2024.pdf']).digest('hex'), 'the tag loses its quotes');
    assert.ok(Math.abs(Date.parse(annual.modified) - Date.now()) < 60_000, `modified as sent: ${annual.modified}`);
    const cells = await rowCells(page);
    assert.deepEqual(cells[0], ['Reports/Annual-2024.pdf', '1.5 KB', await localDate(page, annual.modified)]);
    assert.equal(cells[LISTED_KEYS.indexOf('z/last.bin')][1], '0 B');

    const row = await page.evaluate(() => {
      const first = document.getElementById('objectRows').rows[0];
      return {
        name: first.querySelector('.object-name').dataset.action,
        actions: [...first.querySelectorAll('.row-actions button')].map((button) => [button.title, button.dataset.action]),
        keys: [...first.querySelectorAll('button')].map((button) => button.dataset.key),
        placeholders: document.querySelectorAll('#objectRows [data-lucide]:not(svg)').length,
        icons: document.querySelectorAll('#objectRows svg').length,
      };
    });
    assert.deepEqual(row, {
      name: 'preview',
      actions: [['Open in new tab', 'download'], ['Copy temporary link', 'link']],
      keys: Array(3).fill('Reports/Annual-2024.pdf'),
      placeholders: 0,
      icons: LISTED_KEYS.length * 3,
    });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('an empty bucket and a prefix with nothing under it show the empty bucket texts', async () => {
    const since = s3.requests.length;
    const { page } = await openBucket('empty');
    assert.deepEqual(listRequests('empty', since)[0].query, { 'max-keys': '1000' });
    assert.deepEqual(await listView(page), { status: '0 objects', tableShown: false, empty: EMPTY_BUCKET, keys: [] });
    await page.click('#emptyUploadButton');
    assert.equal(await page.evaluate(() => document.getElementById('uploadDialog').open), true);
    await page.close();

    const listing = await openBucket('listing');
    const mark = s3.requests.length;
    await listing.page.fill('#prefixInput', '  nothing/ ');
    assert.equal(listRequests('listing', mark).length, 0, 'typing a prefix alone fetches nothing');
    await listing.page.press('#prefixInput', 'Enter');
    await idle(listing.page);
    assert.deepEqual(listRequests('listing', mark).map((request) => request.query), [{ 'max-keys': '1000', prefix: 'nothing/' }]);
    assert.deepEqual(await listView(listing.page), { status: '0 objects', tableShown: false, empty: EMPTY_BUCKET, keys: [] });

    await listing.page.fill('#prefixInput', 'docs/');
    await listing.page.click('#refreshButton');
    await idle(listing.page);
    assert.deepEqual((await listView(listing.page)).keys, ['docs/notes and minutes.txt', 'docs/readme.md']);
    await listing.page.close();
  });

  test('more than 1,000 keys show the first 1,000 and ask for no more', async () => {
    const since = s3.requests.length;
    const { page } = await openBucket('many');
    const view = await listView(page);
    assert.equal(view.keys.length, 1000);
    assert.equal(view.keys[0], 'k/0000');
    assert.equal(view.keys[999], 'k/0999');
    assert.equal(view.status, '1000 objects');
    // A continuation would follow the first answer at once; give it the chance.
    await sleep(300);
    assert.equal(listRequests('many', since).length, 1);
    await page.close();
  });

  test('entries missing fields get their defaults, and an odd date shows as sent', async () => {
    const { page } = await openBucket('listing');
    // Real S3's namespace (s3rver uses another), a truncated answer, and entries
    // no service should send: no key, no date, unreadable date and size.
    s3.respondNext({
      body: `<?xml version="1.0" encoding="UTF-8"?>
<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">
  <Name>listing</Name><Prefix></Prefix><Marker></Marker><MaxKeys>1000</MaxKeys><IsTruncated>true</IsTruncated>
  <Contents><Key>complete.txt</Key><LastModified>2024-03-05T14:07:00.000Z</LastModified><ETag>"0cc175b9c0f1b6a831c399e269772661"</ETag><Size>1024</Size><StorageClass>STANDARD</StorageClass></Contents>
  <Contents><Key>odd-date.txt</Key><LastModified>sometime in March</LastModified><Size>lots</Size></Contents>
  <Contents><LastModified>2024-03-05T14:07:00.000Z</LastModified><Size>5</Size></Contents>
  <Contents><Key>bare</Key></Contents>
  <NextMarker>bare</NextMarker>
</ListBucketResult>`,
    });
    const since = s3.requests.length;
    await page.click('#refreshButton');
    await idle(page);

    const date = await localDate(page, '2024-03-05T14:07:00.000Z');
    assert.deepEqual(await rowCells(page), [
      ['complete.txt', '1.0 KB', date],
      ['odd-date.txt', '0 B', 'sometime in March'],
      ['', '5 B', date],
      ['bare', '0 B', 'Unknown'],
    ]);
    assert.deepEqual(await page.evaluate(() => state.objects.map((entry) => entry.etag)), ['0cc175b9c0f1b6a831c399e269772661', '', '', '']);
    assert.equal((await listView(page)).status, '4 objects');
    await sleep(300);
    assert.equal(listRequests('listing', since).length, 1, 'the truncation flag is not followed');
    await page.close();
  });
});

describe('searching the listed objects', () => {
  test('search is case-insensitive, matches anywhere in the key, keeps blanks, and never fetches', async () => {
    const { page } = await openBucket('listing');
    const since = s3.requests.length;
    const cases = [
      { search: 'REPORTS/', keys: ['Reports/Annual-2024.pdf', 'reports/q1.csv'] },
      { search: 'nnual-20', keys: ['Reports/Annual-2024.pdf'] },
      { search: 'mer/img_0', keys: ['photos/summer/IMG_0001.jpg'] },
      { search: 'notes ', keys: ['docs/notes and minutes.txt'] },
      { search: 'notes', keys: ['docs/notes and minutes.txt', 'notes.txt'] },
    ];
    for (const { search, keys } of cases) {
      await page.fill('#searchInput', search);
      assert.deepEqual(await listView(page), {
        status: `${keys.length} of 12 objects`, tableShown: true, empty: null, keys,
      }, `search ${JSON.stringify(search)}`);
    }

    await page.fill('#searchInput', 'no such object');
    assert.deepEqual(await listView(page), { status: '0 of 12 objects', tableShown: false, empty: NO_MATCH, keys: [] });
    assert.equal(await page.isVisible('#emptyUploadButton'), true);

    await page.fill('#searchInput', '');
    assert.deepEqual(await listView(page), { status: '12 objects', tableShown: true, empty: null, keys: LISTED_KEYS });
    assert.equal(s3.requests.length, since, 'searching sent nothing');
    await page.close();
  });

  test('one object reads "1 object", and "1 of 1 objects" when a search matches it', async () => {
    const { page } = await openBucket('single');
    assert.equal((await listView(page)).status, '1 object');
    await page.fill('#searchInput', 'ONE');
    assert.deepEqual(await listView(page), {
      status: '1 of 1 objects', tableShown: true, empty: null, keys: ['only/one.txt'],
    });
    // The end of the busy state counts the whole listing until the rows are drawn again.
    await page.click('#refreshButton');
    await idle(page);
    assert.equal((await listView(page)).status, '1 object');
    await page.close();
  });
});

describe('failed refreshes', () => {
  test('an unreadable, empty or failed answer gives its message and keeps the rows, the search and the prefix', async () => {
    const { page } = await openBucket('listing');
    await page.fill('#searchInput', 'docs');
    const shown = await listView(page);
    assert.deepEqual(shown.keys, ['docs/notes and minutes.txt', 'docs/readme.md']);

    const cases = [
      { answer: () => s3.respondNext({ body: 'this is not XML' }), message: UNREADABLE },
      { answer: () => s3.respondNext({ body: '<ListBucketResult><Contents><Key>cut-off' }), message: UNREADABLE },
      { answer: () => s3.failNext({ status: 200, empty: true }), message: UNREADABLE },
      { answer: () => s3.failNext({ status: 403, code: 'AccessDenied', message: 'Access Denied' }), message: 'AccessDenied: Access Denied' },
      { answer: () => s3.failNext({ status: 503, empty: true }), message: 'S3 request failed (503)' },
    ];
    for (const { answer, message } of cases) {
      await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
      answer();
      await page.click('#refreshButton');
      await idle(page);
      assert.deepEqual(await readToast(page), { text: message, type: 'error' });
      const view = await listView(page);
      assert.deepEqual(view.keys, shown.keys, `rows kept after: ${message}`);
      // Ending the busy state counts the stored listing, which is untouched.
      assert.equal(view.status, '12 objects');
      assert.equal(await page.evaluate(() => state.objects.length), 12);
      assert.equal(await page.inputValue('#searchInput'), 'docs');
    }
    await page.close();
  });
});

describe('refreshing while busy', () => {
  test('Enter in the prefix box during a refresh or a preview sends nothing and says nothing', async () => {
    const { page } = await openBucket('listing');
    const busyWith = {
      refresh: { start: () => page.click('#refreshButton'), label: 'Loading objects' },
      preview: { start: () => page.click('#objectRows .object-name[data-key="notes.txt"]'), label: 'Opening object' },
    };
    for (const [name, { start, label }] of Object.entries(busyWith)) {
      await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
      const release = s3.holdNext();
      const since = s3.requests.length;
      await start();
      await page.waitForFunction((text) => document.getElementById('statusText').textContent === text, label);
      assert.deepEqual(await page.evaluate(() => ({
        refreshDisabled: document.getElementById('refreshButton').disabled,
        uploadDisabled: document.getElementById('uploadButton').disabled,
        spinning: document.getElementById('refreshButton').classList.contains('is-spinning'),
      })), { refreshDisabled: true, uploadDisabled: true, spinning: true }, name);

      await page.press('#prefixInput', 'Enter');
      await sleep(300);
      const expected = name === 'refresh' ? 1 : 0;
      assert.equal(listRequests('listing', since).length, expected, `no second list request during the ${name}`);

      release();
      await idle(page);
      await sleep(300);
      assert.equal(listRequests('listing', since).length, expected, `nothing queued behind the ${name}`);
      assert.equal((await readToast(page)).text, '');
      assert.equal((await listView(page)).status, '12 objects');
      if (name === 'preview') await page.keyboard.press('Escape');
    }
    await page.close();
  });
});

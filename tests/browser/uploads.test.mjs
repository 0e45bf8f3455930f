// Uploads in Chromium against the verifying S3 test server: files gathered with
// the chooser or dropped on the page, the queue and progress the user watches,
// the toasts, and what the service stored. Each scenario uses its own bucket.
//
// XHR progress over loopback is too coarse to show a chosen midpoint, so the
// scenarios that read intermediate progress hold each putObject call in the
// page: the test reports progress through the page's own callback, then lets
// the real, signed upload go on.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { connectWithKey, startWorkspace } from '../support/workspace-fixture.mjs';

const MAX_FILE_BYTES = 25 * 1024 * 1024;
// 25 MiB through the signing worker and the verifying front, while Playwright's
// network tracking copies the body into the protocol: seconds, not minutes.
const LARGE_UPLOAD_TIMEOUT_MS = 120_000;
const READY = 'Choose files or drop them anywhere on the page.';
const BUCKETS = ['chooser', 'limits', 'prefixes', 'progress', 'failures', 'closing', 'drops'];

let fixture;
let s3;
let scratch; // large files go to the chooser by path: a buffer that size crawls through the protocol

before(async () => {
  fixture = await startWorkspace({ buckets: BUCKETS });
  s3 = fixture.s3;
  scratch = mkdtempSync(join(tmpdir(), 'pemtrix-uploads-'));
});

after(async () => {
  await fixture?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function openBucket(bucket) {
  const { page, problems } = await fixture.openPage();
  await connectWithKey(page, fixture.clientKey({ bucket }), bucket);
  return { page, problems };
}

const bytes = (size, seed = 1) => Buffer.from(Array.from({ length: size }, (_, i) => (i * 31 + seed) & 255));

const putRequests = (bucket, since = 0) => s3.requests.slice(since)
  .filter((request) => request.method === 'PUT' && request.path.startsWith(`/${bucket}/`));
const listRequests = (bucket, since = 0) => s3.requests.slice(since)
  .filter((request) => request.method === 'GET' && request.path === `/${bucket}`);
const putKeys = (bucket, since) => putRequests(bucket, since).map((request) => decodeURIComponent(request.path.slice(bucket.length + 2)));

// What the queue shows, one record per file.
const readQueue = (page) => page.$$eval('#uploadQueue .upload-item', (items) => items.map((item) => {
  const [name, status] = item.querySelectorAll('.upload-item-meta span');
  const bar = item.querySelector('progress');
  return { name: name.textContent, status: status.textContent, percent: bar.value };
}));
const statuses = async (page) => (await readQueue(page)).map((item) => item.status);

const readDialog = (page) => page.evaluate(() => ({
  open: document.querySelector('#uploadDialog').open,
  summary: document.querySelector('#uploadSummary').textContent,
  queueHidden: document.querySelector('#uploadQueue').classList.contains('hidden'),
  progressHidden: document.querySelector('#uploadProgress').classList.contains('hidden'),
  overall: document.querySelector('#overallProgress').value,
  overallText: document.querySelector('#overallProgressText').textContent,
  submitDisabled: document.querySelector('#uploadSubmit').disabled,
}));

const readToast = (page) => page.evaluate(() => {
  const element = document.querySelector('#toast');
  return { text: element.textContent, type: element.dataset.type };
});

// On a timeout the message names what the toast said instead.
async function waitForToast(page, text, { timeout } = {}) {
  try {
    await page.waitForFunction((expected) => document.querySelector('#toast').textContent === expected, text, { timeout });
  } catch (error) {
    const shown = await readToast(page).catch(() => null);
    throw new Error(`waiting for the toast "${text}": ${error.message}; the toast shows ${JSON.stringify(shown)}`);
  }
}
const rowKeys = (page) => page.$$eval('#objectRows .object-name', (buttons) => buttons.map((button) => button.textContent));

// Playwright fills in a media type from the name, so a file without one can only come from a drop.
async function chooseFiles(page, files) {
  await page.setInputFiles('#uploadFile', files.map(({ name, type, body }) => ({ name, mimeType: type, buffer: body })));
}

async function chooseFileOnDisk(page, name, body) {
  const path = join(scratch, name);
  writeFileSync(path, body);
  await page.setInputFiles('#uploadFile', path);
}

// Clears the last message first, so that a wait for the next one cannot be met by an old one.
async function submitUpload(page) {
  await page.evaluate(() => { document.querySelector('#toast').textContent = ''; });
  await page.click('#uploadSubmit');
}

// Wraps putObject so that each call waits in window.heldUploads until the test
// releases it; `progress` calls the page's own progress callback.
async function holdUploads(page) {
  await page.evaluate(() => {
    const original = S3WorkerClient.prototype.putObject;
    window.heldUploads = [];
    window.releaseAllUploads = () => {
      S3WorkerClient.prototype.putObject = original;
      for (const upload of window.heldUploads) upload.release();
    };
    S3WorkerClient.prototype.putObject = function held(key, content, contentType, onProgress) {
      return new Promise((resolve, reject) => {
        let released = false;
        window.heldUploads.push({
          progress: (loaded, total) => onProgress(loaded, total),
          release: () => {
            if (released) return;
            released = true;
            original.call(this, key, content, contentType, onProgress).then(resolve, reject);
          },
        });
      });
    };
  });
}

const waitForHeld = (page, count) => page.waitForFunction((n) => window.heldUploads.length === n, count);
const release = (page, index) => page.evaluate((i) => window.heldUploads[i].release(), index);
const reportProgress = (page, index, loaded, total) =>
  page.evaluate(([i, sent, all]) => window.heldUploads[i].progress(sent, all), [index, loaded, total]);

// Builds File objects in the page and dispatches a drag over the document:
// `steps` lists the events in order. Returns, per step, whether the page took
// the event and whether the overlay shows afterwards (and, on dragover, the drop effect).
function drag(page, steps, { files = [], text = null } = {}) {
  return page.evaluate(({ steps, files, text }) => {
    const transfer = new DataTransfer();
    for (const { name, type, content } of files) transfer.items.add(new File([content], name, { type }));
    if (text !== null) transfer.setData('text/plain', text);
    // Chromium ignores drop effects written to a DataTransfer that no real drag made,
    // so record what the page writes.
    let dropEffect = 'none';
    Object.defineProperty(transfer, 'dropEffect', { get: () => dropEffect, set: (value) => { dropEffect = value; } });
    return steps.map((type) => {
      const event = new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      const overlay = document.querySelector('#dropOverlay').classList.contains('visible');
      return { type, taken: event.defaultPrevented, overlay, ...(type === 'dragover' ? { dropEffect } : {}) };
    });
  }, { steps, files, text });
}

describe('choosing files', () => {
  test('chosen files wait as Ready, then go up one at a time with their media types, and the list refreshes', async () => {
    const bucket = 'chooser';
    const { page, problems } = await openBucket(bucket);
    const mark = s3.requests.length;
    const files = [
      { name: 'notes.txt', type: 'text/plain', body: bytes(1000) },
      { name: 'data.json', type: 'application/json', body: bytes(3000, 9) },
    ];

    await page.click('#uploadButton');
    assert.deepEqual(await readDialog(page), {
      open: true, summary: READY, queueHidden: true, progressHidden: true, overall: 0, overallText: '0%', submitDisabled: false,
    });
    await chooseFiles(page, files);
    assert.deepEqual(await readQueue(page), [
      { name: 'notes.txt', status: 'Ready', percent: 0 },
      { name: 'data.json', status: 'Ready', percent: 0 },
    ]);
    const dialog = await readDialog(page);
    assert.equal(dialog.summary, '2 files \u00b7 3.9 KB');
    assert.equal(dialog.queueHidden || dialog.progressHidden, false, 'queue and overall progress show once files are gathered');
    assert.equal(await page.$eval('#uploadQueue progress', (bar) => bar.getAttribute('aria-label')), 'notes.txt upload progress');
    assert.equal(putRequests(bucket, mark).length, 0, 'nothing uploads before the submit');

    await submitUpload(page);
    await waitForToast(page, 'Uploaded 2 files');
    assert.equal((await readToast(page)).type, 'success');
    assert.equal((await readDialog(page)).open, false);
    assert.deepEqual(putKeys(bucket, mark), ['notes.txt', 'data.json'], 'one request per file, in list order');

    const stored = await s3.readObject(bucket, 'notes.txt');
    assert.deepEqual([stored.body, stored.contentType], [files[0].body, 'text/plain']);
    const json = await s3.readObject(bucket, 'data.json');
    assert.deepEqual([json.body, json.contentType], [files[1].body, 'application/json']);

    await page.waitForFunction(() => !state.busy && document.querySelectorAll('#objectRows tr').length === 2);
    assert.deepEqual(await rowKeys(page), ['data.json', 'notes.txt'], 'listed in key order');
    assert.equal(await page.textContent('#statusText'), '2 objects');
    const lastPut = s3.requests.lastIndexOf(putRequests(bucket, mark).at(-1));
    assert.equal(listRequests(bucket, lastPut).length, 1, 'one list request after the uploads');
    assert.deepEqual(problems, []);
  });

  test('submitting with no file, or with one file a byte over 25 MiB, sends nothing; exactly 25 MiB uploads', async () => {
    const bucket = 'limits';
    const { page, problems } = await openBucket(bucket);
    const mark = s3.requests.length;

    await page.click('#uploadButton');
    await submitUpload(page);
    assert.deepEqual(await readToast(page), { text: 'Choose one or more files.', type: 'error' });
    assert.equal((await readDialog(page)).open, true);

    writeFileSync(join(scratch, 'small.txt'), bytes(10));
    writeFileSync(join(scratch, 'too-big.bin'), Buffer.alloc(MAX_FILE_BYTES + 1, 7));
    await page.setInputFiles('#uploadFile', ['small.txt', 'too-big.bin'].map((name) => join(scratch, name)));
    await submitUpload(page);
    assert.deepEqual(await readToast(page), { text: 'Each file must be 25 MB or smaller.', type: 'error' });
    assert.deepEqual(await statuses(page), ['Ready', 'Ready']);
    const refused = await readDialog(page);
    assert.deepEqual([refused.open, refused.submitDisabled], [true, false]);
    assert.equal(await page.evaluate(() => state.busy), false);
    assert.equal(putRequests(bucket, mark).length, 0, 'the whole batch is refused, the small file too');

    const exact = Buffer.alloc(MAX_FILE_BYTES, 3);
    await chooseFileOnDisk(page, 'exact.bin', exact);
    await submitUpload(page);
    await waitForToast(page, 'Uploaded 1 file', { timeout: LARGE_UPLOAD_TIMEOUT_MS });
    assert.equal((await s3.read(bucket, 'exact.bin')).length, MAX_FILE_BYTES);
    assert.deepEqual(putKeys(bucket, mark), ['exact.bin']);
    await page.waitForFunction(() => !state.busy);
    assert.deepEqual(problems, []);
  });
});

describe('object keys', () => {
  test('the prefix loses its outer slashes and joins the file name with one slash', async () => {
    const bucket = 'prefixes';
    const { page, problems } = await openBucket(bucket);
    const cases = [
      { prefix: '/photos/2024/', key: 'photos/2024/cat.png', toast: 'Uploaded 1 file' },
      { prefix: '', key: 'cat.png', toast: 'Uploaded 1 file' },
      // The request is right, but s3rver answers 404 to a path with an empty segment.
      { prefix: '  a//b/ ', key: 'a//b/cat.png', toast: '1 upload failed' },
    ];
    for (const { prefix, key, toast } of cases) {
      const mark = s3.requests.length;
      await page.click('#uploadButton');
      await chooseFiles(page, [{ name: 'cat.png', type: 'image/png', body: bytes(64) }]);
      await page.fill('#uploadKey', prefix); // typed after choosing: used as it stands
      await submitUpload(page);
      await waitForToast(page, toast);
      assert.deepEqual(putKeys(bucket, mark), [key], `prefix ${JSON.stringify(prefix)}`);
      assert.equal(putRequests(bucket, mark)[0].error, undefined, 'the front verified the signature');
      await page.waitForFunction(() => !state.busy);
      await page.keyboard.press('Escape');
    }
    assert.equal(await page.evaluate(() => objectKey('docs/', { name: 'a.txt', webkitRelativePath: 'album/a.txt' })),
      'docs/album/a.txt', 'a file from a chosen folder keeps its relative path');
    assert.deepEqual(problems, []);
  });

  test('choosing files takes the toolbar prefix over one typed earlier, and the refresh lists under it', async () => {
    const bucket = 'prefixes';
    const { page, problems } = await openBucket(bucket);
    await page.fill('#prefixInput', ' reports/ ');
    await page.click('#uploadButton');
    assert.equal(await page.inputValue('#uploadKey'), 'reports/', 'opening the dialog copies the toolbar prefix, trimmed');
    await page.fill('#uploadKey', 'typed-too-early/');
    await chooseFiles(page, [{ name: 'q3.csv', type: 'text/csv', body: Buffer.from('quarter,total\n3,30\n') }]);
    assert.equal(await page.inputValue('#uploadKey'), 'reports/');

    const mark = s3.requests.length;
    await submitUpload(page);
    await waitForToast(page, 'Uploaded 1 file');
    assert.deepEqual(putKeys(bucket, mark), ['reports/q3.csv']);
    await page.waitForFunction(() => !state.busy && document.querySelectorAll('#objectRows tr').length > 0);
    assert.deepEqual(await rowKeys(page), ['reports/q3.csv']);
    assert.deepEqual(listRequests(bucket, mark).map((request) => request.query.prefix), ['reports/']);
    assert.deepEqual(problems, []);
  });
});

describe('progress', () => {
  test('1,000 and 3,000 bytes: per-file and overall progress, halves rounded up, the busy line per finished file', async () => {
    const bucket = 'progress';
    const { page, problems } = await openBucket(bucket);
    await page.click('#uploadButton');
    await chooseFiles(page, [
      { name: 'first.bin', body: bytes(1000) },
      { name: 'second.bin', body: bytes(3000) },
    ]);
    await holdUploads(page);
    await submitUpload(page);
    await waitForHeld(page, 1);

    assert.deepEqual(await statuses(page), ['Uploading', 'Queued']);
    assert.equal(await page.textContent('#statusText'), 'Uploading 0 of 2');
    assert.deepEqual(await page.evaluate(() => ['#uploadSubmit', '#refreshButton', '#uploadButton']
      .map((selector) => document.querySelector(selector).disabled)), [true, true, true]);

    await reportProgress(page, 0, 500, 1000);
    assert.deepEqual((await readQueue(page))[0], { name: 'first.bin', status: '50%', percent: 50 });
    let dialog = await readDialog(page);
    assert.deepEqual([dialog.overall, dialog.overallText], [13, '13% \u00b7 1 of 2'], '12.5 goes up');

    await release(page, 0);
    await waitForHeld(page, 2);
    assert.deepEqual(await readQueue(page), [
      { name: 'first.bin', status: 'Done', percent: 100 },
      { name: 'second.bin', status: 'Uploading', percent: 0 },
    ]);
    assert.equal(await page.textContent('#statusText'), 'Uploading 1 of 2');

    await reportProgress(page, 1, 1500, 3000);
    assert.deepEqual((await readQueue(page))[1], { name: 'second.bin', status: '50%', percent: 50 });
    dialog = await readDialog(page);
    assert.deepEqual([dialog.overall, dialog.overallText], [63, '63% \u00b7 2 of 2'], '62.5 goes up');

    await release(page, 1);
    await waitForToast(page, 'Uploaded 2 files');
    assert.deepEqual(await s3.read(bucket, 'second.bin'), bytes(3000));
    await page.waitForFunction(() => !state.busy);
    assert.equal(await page.$eval('#uploadSubmit', (button) => button.disabled), false);
    assert.deepEqual(problems, []);
  });

  test('with only empty files a progress report sets the overall bar to 100', async () => {
    const bucket = 'progress';
    const { page, problems } = await openBucket(bucket);
    await page.click('#uploadButton');
    await chooseFiles(page, [{ name: 'empty.txt', type: 'text/plain', body: Buffer.alloc(0) }]);
    assert.equal((await readDialog(page)).summary, '1 file \u00b7 0 B');
    await holdUploads(page);
    await submitUpload(page);
    await waitForHeld(page, 1);
    await reportProgress(page, 0, 0, 0);
    const dialog = await readDialog(page);
    assert.deepEqual([dialog.overall, dialog.overallText], [100, '100% \u00b7 1 of 1']);
    assert.deepEqual(await readQueue(page), [{ name: 'empty.txt', status: '0%', percent: 0 }]);

    await release(page, 0);
    await waitForToast(page, 'Uploaded 1 file');
    assert.equal((await s3.read(bucket, 'empty.txt')).length, 0);
    await page.waitForFunction(() => !state.busy);
    assert.deepEqual(problems, []);
  });
});

describe('a new batch starts clean', () => {
  test('files chosen after a failed batch start at 0%; dropped files leave no earlier file in the chooser', async () => {
    const bucket = 'progress';
    const { page } = await openBucket(bucket);
    await page.click('#uploadButton');
    await chooseFiles(page, [{ name: 'earlier.bin', body: bytes(1000) }]);
    await holdUploads(page);
    await submitUpload(page);
    await waitForHeld(page, 1);
    await reportProgress(page, 0, 500, 1000);
    s3.failNext({ status: 500, code: 'InternalError', message: 'Try later' });
    await release(page, 0);
    await waitForToast(page, '1 upload failed');
    // The real upload reports its own progress before the refusal: 50% or more.
    assert.match((await readDialog(page)).overallText, /^(50|100)% \u00b7 1 of 1$/);

    await chooseFiles(page, [{ name: 'next.bin', body: bytes(10) }]);
    let dialog = await readDialog(page);
    assert.deepEqual([dialog.overall, dialog.overallText], [0, '0%']);
    assert.deepEqual(await statuses(page), ['Ready']);

    await drag(page, ['dragenter', 'dragover', 'drop'], { files: [{ name: 'dropped.txt', type: 'text/plain', content: 'd' }] });
    dialog = await readDialog(page);
    assert.deepEqual([dialog.open, dialog.overall, dialog.overallText], [true, 0, '0%']);
    assert.deepEqual(await readQueue(page), [{ name: 'dropped.txt', status: 'Ready', percent: 0 }]);
    assert.equal(await page.$eval('#uploadFile', (input) => input.files.length), 0, 'the chooser names no earlier file');
  });
});

describe('failures and closing', () => {
  test('the second of three files refused by S3: Done, Failed, Done, "1 upload failed", dialog open, no refresh', async () => {
    const bucket = 'failures';
    const { page, problems } = await openBucket(bucket);
    const files = ['one.txt', 'two.txt', 'three.txt'].map((name, i) => ({ name, type: 'text/plain', body: bytes(100 + i, i) }));
    await page.click('#uploadButton');
    await chooseFiles(page, files);
    await holdUploads(page);
    const mark = s3.requests.length;
    await submitUpload(page);

    await waitForHeld(page, 1);
    await release(page, 0);
    await waitForHeld(page, 2);
    s3.failNext({ status: 500, code: 'InternalError', message: 'We encountered an internal error. Please try again.' });
    await release(page, 1);
    await waitForHeld(page, 3);
    assert.deepEqual(await statuses(page), ['Done', 'Failed', 'Uploading'], 'the loop goes on after a failure');
    assert.equal(await page.textContent('#statusText'), 'Uploading 2 of 3', 'a failed file counts as finished');
    await release(page, 2);

    await waitForToast(page, '1 upload failed');
    assert.equal((await readToast(page)).type, 'error');
    await page.waitForFunction(() => !state.busy);
    assert.deepEqual(await readQueue(page), [
      { name: 'one.txt', status: 'Done', percent: 100 },
      { name: 'two.txt', status: 'Failed', percent: 100 },
      { name: 'three.txt', status: 'Done', percent: 100 },
    ]);
    const dialog = await readDialog(page);
    assert.deepEqual([dialog.open, dialog.submitDisabled], [true, false]);
    assert.deepEqual(putRequests(bucket, mark).map((request) => request.status), [200, 500, 200]);
    assert.equal(listRequests(bucket, mark).length, 0, 'the list is not refreshed');
    assert.equal(await page.textContent('#statusText'), '0 objects');
    assert.deepEqual(await s3.read(bucket, 'three.txt'), files[2].body);
    assert.equal(await s3.read(bucket, 'two.txt'), null);

    // Submitting again sends the whole gathered list, stored files included.
    await page.evaluate(() => window.releaseAllUploads());
    const again = s3.requests.length;
    await submitUpload(page);
    await waitForToast(page, 'Uploaded 3 files');
    assert.deepEqual(putKeys(bucket, again), ['one.txt', 'two.txt', 'three.txt']);
    await page.waitForFunction(() => !state.busy && document.querySelectorAll('#objectRows tr').length === 3);
    assert.deepEqual(problems.filter((problem) => !problem.includes('500')), []);
  });

  test('Cancel after a failed upload empties the gathered files, the chooser and the overall bar', async () => {
    const bucket = 'failures';
    const { page } = await openBucket(bucket);
    await page.click('#uploadButton');
    await chooseFiles(page, [{ name: 'lost.txt', type: 'text/plain', body: bytes(40) }]);
    await holdUploads(page);
    await submitUpload(page);
    await waitForHeld(page, 1);
    await reportProgress(page, 0, 20, 40);
    s3.failNext({ status: 403, code: 'AccessDenied', message: 'Access Denied' });
    await release(page, 0);
    await waitForToast(page, '1 upload failed');
    await page.waitForFunction(() => !state.busy);
    assert.notEqual((await readDialog(page)).overallText, '0%', 'the bar stays where the last report left it');

    await page.click('#uploadDialog .dialog-actions [data-close]');
    // The close event comes in a later task.
    await page.waitForFunction(() => document.querySelector('#overallProgressText').textContent === '0%');
    assert.deepEqual(await readDialog(page), {
      open: false, summary: READY, queueHidden: true, progressHidden: true, overall: 0, overallText: '0%', submitDisabled: false,
    });
    assert.deepEqual(await page.evaluate(() => [state.uploadFiles.length, document.querySelector('#uploadFile').files.length]), [0, 0]);
  });

  test('closing the dialog during an upload keeps it running; drags and refreshes are refused until it ends', async () => {
    const bucket = 'closing';
    const { page, problems } = await openBucket(bucket);
    await page.click('#uploadButton');
    await chooseFiles(page, [{ name: 'slow.txt', type: 'text/plain', body: bytes(500) }]);
    await holdUploads(page);
    await submitUpload(page);
    await waitForHeld(page, 1);

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('#uploadDialog').open);
    assert.equal(await page.evaluate(() => state.busy), true);
    assert.equal(await page.textContent('#statusText'), 'Uploading 0 of 1');
    assert.deepEqual(await statuses(page), ['Uploading'], 'the queue survives the close while busy');

    const mark = s3.requests.length;
    await page.locator('#prefixInput').press('Enter');
    const busyDrag = await drag(page, ['dragenter', 'dragover', 'drop'], { files: [{ name: 'late.txt', type: 'text/plain', content: 'late' }] });
    assert.deepEqual(busyDrag.map(({ taken, overlay }) => [taken, overlay]), [[false, false], [false, false], [false, false]]);
    assert.equal((await readDialog(page)).open, false, 'a drop while busy opens nothing');
    assert.equal(listRequests(bucket, mark).length, 0, 'a refresh while busy is dropped');

    await release(page, 0);
    await waitForToast(page, 'Uploaded 1 file');
    await page.waitForFunction(() => !state.busy && document.querySelectorAll('#objectRows tr').length === 1);
    assert.deepEqual(await rowKeys(page), ['slow.txt']);
    assert.equal((await readDialog(page)).open, false);
    assert.deepEqual(problems, []);
  });
});

describe('drag and drop', () => {
  test('files dropped while connected open the dialog Ready, names shown literally, and upload only on submit', async () => {
    const bucket = 'drops';
    const { page, problems } = await openBucket(bucket);
    await page.fill('#prefixInput', 'dropped/');
    const markup = '<img src=x onerror="window.pwned=1">.txt';
    const files = [
      { name: markup, type: 'text/plain', content: 'markup' },
      { name: 'plain.bin', type: '', content: 'no media type' },
    ];
    const mark = s3.requests.length;

    // Enter the page and a child, leave the child: the overlay stays up.
    assert.deepEqual(await drag(page, ['dragenter', 'dragenter', 'dragleave', 'dragover', 'drop'], { files }), [
      { type: 'dragenter', taken: true, overlay: true },
      { type: 'dragenter', taken: true, overlay: true },
      { type: 'dragleave', taken: false, overlay: true },
      { type: 'dragover', taken: true, overlay: true, dropEffect: 'copy' },
      { type: 'drop', taken: true, overlay: false },
    ]);

    const dialog = await readDialog(page);
    assert.equal(dialog.open, true);
    assert.equal(dialog.summary, '2 files \u00b7 19 B');
    assert.deepEqual(await readQueue(page), [
      { name: markup, status: 'Ready', percent: 0 },
      { name: 'plain.bin', status: 'Ready', percent: 0 },
    ]);
    assert.equal(await page.$eval('#uploadQueue .upload-item-meta span', (span) => span.title), markup);
    assert.equal(await page.$$eval('#uploadQueue img', (images) => images.length), 0);
    assert.equal(await page.inputValue('#uploadKey'), 'dropped/');
    assert.equal(putRequests(bucket, mark).length, 0, 'a drop does not start the upload');

    // The counter never goes below zero: a stray leave does not keep a later overlay up.
    const stray = await drag(page, ['dragleave', 'dragenter', 'dragleave'], { files });
    assert.deepEqual(stray.map(({ overlay }) => overlay), [false, true, false]);

    await submitUpload(page);
    await waitForToast(page, 'Uploaded 2 files');
    assert.deepEqual(putKeys(bucket, mark), [`dropped/${markup}`, 'dropped/plain.bin']);
    // S3 would store that type for a request without one too, so check what was sent.
    assert.equal(putRequests(bucket, mark)[1].headers['content-type'], 'application/octet-stream');
    assert.equal((await s3.readObject(bucket, 'dropped/plain.bin')).contentType, 'application/octet-stream');
    await page.waitForFunction(() => !state.busy && document.querySelectorAll('#objectRows tr').length === 2);
    assert.equal(await page.evaluate(() => window.pwned), undefined, 'no markup from a file name ran');
    assert.deepEqual(problems, []);
  });

  test('a drag of files while disconnected, or of text while connected, is left to the browser', async () => {
    const { page, problems } = await fixture.openPage();
    const files = [{ name: 'a.txt', type: 'text/plain', content: 'a' }];
    const untouched = [
      { type: 'dragenter', taken: false, overlay: false },
      { type: 'dragover', taken: false, overlay: false, dropEffect: 'none' },
      { type: 'drop', taken: false, overlay: false },
    ];
    assert.deepEqual(await drag(page, ['dragenter', 'dragover', 'drop'], { files }), untouched, 'disconnected');

    await connectWithKey(page, fixture.clientKey({ bucket: 'drops' }), 'drops');
    assert.deepEqual(await drag(page, ['dragenter', 'dragover', 'drop'], { text: 'just text' }), untouched, 'text');
    assert.equal((await readDialog(page)).open, false);
    assert.deepEqual(problems, []);
  });
});

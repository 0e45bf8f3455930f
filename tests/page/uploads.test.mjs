// The upload loop, its progress arithmetic and the drag handlers, against a
// fake signing worker that the test answers step by step.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, FakeEvent } from './support/load-page.mjs';
import { fakeWorkerClass } from './support/fake-worker.mjs';

const MIB_25 = 25 * 1024 * 1024;
const settle = async () => {
  for (let round = 0; round < 5; round += 1) await new Promise((resolve) => setImmediate(resolve));
};

function fakeFile(name, size, type = '') {
  return { name, size, type, webkitRelativePath: '', arrayBuffer: async () => new ArrayBuffer(size) };
}

// A started page with a ready session, the upload dialog open and `files` gathered.
async function uploadPage(files) {
  const { FakeWorker, workers } = fakeWorkerClass();
  const page = loadPage({ globals: { Worker: FakeWorker } });
  page.start();
  page.run('state.client = new S3WorkerClient({})');
  const worker = workers[0];
  worker.reply({ id: 1, type: 'result', result: { bucket: 'photos', endpoint: 's3.amazonaws.com' } });
  await settle();
  page.window.gathered = files;
  page.run('prepareUpload(gathered)');
  const submit = () => page.run('uploadObjects')(new FakeEvent('submit'));
  const lastPut = () => worker.posted.filter(({ data }) => data.action === 'put').at(-1).data;
  return { page, worker, submit, lastPut };
}

// Each queue item as [name, status, percent], read from the rendered markup.
function queue(page) {
  const items = page.$('#uploadQueue').innerHTML.matchAll(/<span title="[^"]*">([^<]*)<\/span><span>([^<]*)<\/span><\/div><progress max="100" value="(\d+)"/g);
  return [...items].map(([, name, status, percent]) => [name, status, Number(percent)]);
}

const statusLine = (page) => page.$('#statusText').textContent;
const toastOf = (page) => [page.$('#toast').textContent, page.$('#toast').getAttribute('data-type')];

describe('uploading a batch', () => {
  test('1,000 and 3,000 bytes: per-file and overall progress, busy labels, then the refresh', async () => {
    const { page, worker, submit, lastPut } = await uploadPage([fakeFile('a.txt', 1000, 'text/plain'), fakeFile('b.bin', 3000)]);
    page.$('#uploadKey').value = ' /photos/2024/ ';
    assert.deepEqual(queue(page), [['a.txt', 'Ready', 0], ['b.bin', 'Ready', 0]]);
    assert.equal(page.$('#uploadSummary').textContent, '2 files \u00b7 3.9 KB');

    const done = submit();
    assert.equal(statusLine(page), 'Uploading 0 of 2');
    assert.equal(page.$('#uploadSubmit').disabled, true);
    await settle();
    assert.deepEqual(queue(page), [['a.txt', 'Uploading', 0], ['b.bin', 'Queued', 0]]);
    const first = lastPut();
    assert.deepEqual([first.payload.key, first.payload.contentType, first.payload.content.byteLength], ['photos/2024/a.txt', 'text/plain', 1000]);
    worker.reply({ id: first.id, type: 'progress', loaded: 1000, total: 1000 });
    worker.reply({ id: first.id, type: 'result', result: null });
    await settle();
    assert.equal(statusLine(page), 'Uploading 1 of 2');

    const second = lastPut();
    assert.deepEqual([second.payload.key, second.payload.contentType], ['photos/2024/b.bin', 'application/octet-stream']);
    worker.reply({ id: second.id, type: 'progress', loaded: 1500, total: 3000 });
    assert.deepEqual(queue(page), [['a.txt', 'Done', 100], ['b.bin', '50%', 50]]);
    assert.equal(page.$('#overallProgress').value, 63, '62.5 goes up');
    assert.equal(page.$('#overallProgressText').textContent, '63% \u00b7 2 of 2');

    worker.reply({ id: second.id, type: 'result', result: null });
    await done;
    assert.deepEqual(toastOf(page), ['Uploaded 2 files', 'success']);
    assert.equal(page.$('#uploadDialog').open, false);
    assert.equal(page.$('#uploadSubmit').disabled, false);
    assert.equal(worker.actions.at(-1), 'list', 'the list is refreshed');
    assert.equal(statusLine(page), 'Loading objects');
  });

  test('one failure among three: Done, Failed, Done, the count in the toast and the dialog kept open', async () => {
    const { page, worker, submit, lastPut } = await uploadPage([fakeFile('1.txt', 10), fakeFile('2.txt', 20), fakeFile('3.txt', 30)]);
    const done = submit();
    for (const reply of [{ type: 'result', result: null }, { type: 'error', error: 'S3 request failed (500)' }]) {
      await settle();
      worker.reply({ id: lastPut().id, ...reply });
    }
    await settle();
    // The failed file's bytes count as done, so the bar keeps moving: (10 + 20 + 15) / 60.
    worker.reply({ id: lastPut().id, type: 'progress', loaded: 15, total: 30 });
    assert.equal(page.$('#overallProgressText').textContent, '75% \u00b7 3 of 3');
    worker.reply({ id: lastPut().id, type: 'result', result: null });
    await done;
    assert.deepEqual(queue(page), [['1.txt', 'Done', 100], ['2.txt', 'Failed', 100], ['3.txt', 'Done', 100]]);
    assert.deepEqual(toastOf(page), ['1 upload failed', 'error']);
    assert.equal(page.$('#uploadDialog').open, true);
    assert.equal(page.$('#uploadSubmit').disabled, false);
    assert.equal(page.run('state.busy'), false);
    assert.equal(worker.actions.includes('list'), false, 'no refresh after a failure');
  });

  test('a batch with only empty files shows 100 overall on any progress report', async () => {
    const { page, worker, submit, lastPut } = await uploadPage([fakeFile('empty', 0)]);
    const done = submit();
    await settle();
    worker.reply({ id: lastPut().id, type: 'progress', loaded: 0, total: 0 });
    assert.deepEqual(queue(page), [['empty', '0%', 0]]);
    assert.equal(page.$('#overallProgressText').textContent, '100% \u00b7 1 of 1');
    worker.reply({ id: lastPut().id, type: 'result', result: null });
    await done;
    assert.deepEqual(toastOf(page), ['Uploaded 1 file', 'success']);
  });

  test('closing the dialog during an upload keeps the queue and the upload', async () => {
    const { page, worker, submit, lastPut } = await uploadPage([fakeFile('a', 5)]);
    const done = submit();
    await settle();
    page.$('#uploadDialog').close();
    assert.deepEqual(queue(page), [['a', 'Uploading', 0]]);
    assert.equal(page.run('state.uploadFiles.length'), 1);
    worker.reply({ id: lastPut().id, type: 'result', result: null });
    await done;
    assert.deepEqual(toastOf(page), ['Uploaded 1 file', 'success']);
  });

  const refusals = [
    ['no file', [], 'Choose one or more files.'],
    ['one byte over 25 MB anywhere in the batch', [fakeFile('ok', 10), fakeFile('big', MIB_25 + 1)], 'Each file must be 25 MB or smaller.'],
  ];
  for (const [name, files, message] of refusals) {
    test(`${name} is refused before anything is sent`, async () => {
      const { page, worker, submit } = await uploadPage(files);
      await submit();
      assert.deepEqual(toastOf(page), [message, 'error']);
      assert.deepEqual(worker.actions, ['initialize']);
      assert.equal(page.run('state.busy'), false);
    });
  }

  test('a file of exactly 25 MB is sent', async () => {
    const { worker, submit } = await uploadPage([fakeFile('exact', MIB_25)]);
    submit();
    await settle();
    assert.deepEqual(worker.actions, ['initialize', 'put']);
  });
});

describe('objectKey', () => {
  const { run } = loadPage();
  const objectKey = run('objectKey');
  const cases = [
    ['/photos/2024/', 'cat.png', '', 'photos/2024/cat.png'],
    ['', 'cat.png', '', 'cat.png'],
    ['a//b/', 'cat.png', '', 'a//b/cat.png'],
    ['/docs/reports//', 'a.txt', '', 'docs/reports/a.txt'],
    ['///', 'a.txt', '', 'a.txt'],
    ['base', 'a.txt', 'folder/a.txt', 'base/folder/a.txt'],
  ];
  for (const [prefix, name, relativePath, expected] of cases) {
    test(`${JSON.stringify(prefix)} + ${relativePath || name} -> ${expected}`, () => {
      assert.equal(objectKey(prefix, { name, webkitRelativePath: relativePath }), expected);
    });
  }
});

describe('drag and drop', () => {
  const dragEvent = (type, types = ['Files'], files = []) => new FakeEvent(type, { dataTransfer: { types, files, dropEffect: 'none' } });

  function dragPage({ connected = true } = {}) {
    const page = loadPage();
    page.start();
    if (connected) page.run('state.client = {}');
    const overlayShown = () => page.$('#dropOverlay').classList.contains('visible');
    return { page, overlayShown };
  }

  test('the overlay stays up across nested elements and the drop gathers the files', () => {
    const { page, overlayShown } = dragPage();
    const enter = dragEvent('dragenter');
    page.document.dispatchEvent(enter);
    page.document.dispatchEvent(dragEvent('dragenter'));
    page.document.dispatchEvent(dragEvent('dragleave'));
    assert.equal(enter.defaultPrevented, true);
    assert.equal(overlayShown(), true);
    const over = dragEvent('dragover');
    page.document.dispatchEvent(over);
    assert.deepEqual([over.defaultPrevented, over.dataTransfer.dropEffect], [true, 'copy']);
    const drop = dragEvent('drop', ['Files'], [fakeFile('a.txt', 3)]);
    page.document.dispatchEvent(drop);
    assert.equal(drop.defaultPrevented, true);
    assert.equal(overlayShown(), false);
    assert.equal(page.$('#uploadDialog').open, true);
    assert.equal(page.run('state.uploadFiles.length'), 1);
  });

  const ignored = [
    ['while disconnected', { connected: false }, ['Files'], false],
    ['a drag of text', {}, ['text/plain'], false],
    ['while busy', {}, ['Files'], true],
  ];
  for (const [name, options, types, busy] of ignored) {
    test(`${name} shows no overlay and leaves the drop to the browser`, () => {
      const { page, overlayShown } = dragPage(options);
      if (busy) page.run('state.busy = true');
      const events = ['dragenter', 'dragover', 'drop'].map((type) => dragEvent(type, types, [fakeFile('a', 1)]));
      events.forEach((event) => page.document.dispatchEvent(event));
      assert.deepEqual(events.map((event) => event.defaultPrevented), [false, false, false]);
      assert.equal(overlayShown(), false);
      assert.equal(page.$('#uploadDialog').open, false);
    });
  }
});

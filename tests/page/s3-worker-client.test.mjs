// The page's end of the signing channel, against a fake Worker.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './support/load-page.mjs';
import { fakeWorkerClass } from './support/fake-worker.mjs';

// Just enough of an XML root for reading error documents: elements by local name, any prefix.
function tinyXmlRoot(text) {
  const elements = (name) => [...text.matchAll(new RegExp(`<(?:[\\w-]+:)?${name}(?:\\s[^>]*)?>([^<]*)<`, 'g'))]
    .map(([, content]) => ({ textContent: content }));
  return { localName: 'Error', getElementsByTagNameNS: (_namespace, name) => elements(name) };
}

const CONNECTION = {
  accessKeyId: 'AKIAEXAMPLE',
  secretAccessKey: 'wJalrXUtnFEMI/K7MDENG',
  bucket: 'photos',
  region: 'eu-west-1',
  endpoint: 's3.eu-west-1.amazonaws.com',
  sessionToken: 'token',
};
const READY_RESULT = { bucket: 'photos', endpoint: 's3.eu-west-1.amazonaws.com' };

// Lets queued promise continuations (the page's awaits on ready) run.
const settle = () => new Promise((resolve) => setImmediate(resolve));
const plain = (value) => JSON.parse(JSON.stringify(value));

function setUp() {
  const { FakeWorker, workers } = fakeWorkerClass();
  const page = loadPage({ globals: { Worker: FakeWorker, tinyXmlRoot } });
  page.run('parseXmlRoot = tinyXmlRoot');
  const S3WorkerClient = page.run('S3WorkerClient');
  const connect = (connection = { ...CONNECTION }) => {
    const client = new S3WorkerClient(connection);
    return { client, worker: workers.at(-1) };
  };
  // A client whose initialize has succeeded.
  const connectReady = async () => {
    const session = connect();
    session.worker.reply({ id: 1, type: 'result', result: READY_RESULT });
    await session.client.ready;
    return session;
  };
  return { page, connect, connectReady };
}

// Records a promise's outcome without leaving a rejection unhandled.
function outcomeOf(promise) {
  const outcome = { state: 'pending' };
  promise.then(
    (value) => Object.assign(outcome, { state: 'resolved', value }),
    (error) => Object.assign(outcome, { state: 'rejected', message: error.message }),
  );
  return outcome;
}

describe('starting a client', () => {
  test('the worker comes from s3-worker.js and initialize is posted before the constructor returns', () => {
    const { connect } = setUp();
    const connection = { ...CONNECTION };
    const { client, worker } = connect(connection);
    assert.equal(worker.url, 's3-worker.js');
    // The caller blanks its copy at once; what was posted must be unaffected.
    Object.assign(connection, { accessKeyId: '', secretAccessKey: '', sessionToken: '' });
    assert.equal(worker.posted.length, 1);
    assert.deepEqual(plain(worker.posted[0].data), { id: 1, action: 'initialize', payload: { connection: CONNECTION } });
    assert.deepEqual(plain(worker.posted[0].transfer), []);
    assert.equal(client.nextId, 2);
    assert.equal(client.pending.size, 1);
  });

  test('ready resolves with the initialize result', async () => {
    const { connect } = setUp();
    const { client, worker } = connect();
    worker.reply({ id: 1, type: 'result', result: READY_RESULT });
    assert.deepEqual(plain(await client.ready), READY_RESULT);
    assert.equal(client.pending.size, 0);
  });

  test('no operation is sent before initialize has answered', async () => {
    const { connect } = setUp();
    const { client, worker } = connect();
    const listing = outcomeOf(client.listObjects());
    await settle();
    assert.deepEqual(worker.actions, ['initialize']);
    worker.reply({ id: 1, type: 'result', result: READY_RESULT });
    await settle();
    assert.deepEqual(worker.actions, ['initialize', 'list']);
    worker.reply({ id: 2, type: 'result', result: '<ListBucketResult/>' });
    await settle();
    assert.deepEqual(listing, { state: 'resolved', value: '<ListBucketResult/>' });
  });

  test('an initialize failure is carried by every later call and nothing else is sent', async () => {
    const { connect } = setUp();
    const { client, worker } = connect();
    worker.reply({ id: 1, type: 'error', error: 'Invalid endpoint' });
    await assert.rejects(client.ready, { message: 'Invalid endpoint' });
    for (const call of [
      () => client.listObjects(),
      () => client.getObject('a.txt'),
      () => client.putObject('a.txt', new ArrayBuffer(4), 'text/plain'),
      () => client.deleteObject('a.txt'),
      () => client.getPresignedUrl('a.txt'),
      () => client.exportClientKey(),
      () => client.lockExport(),
    ]) {
      await assert.rejects(call(), { message: 'Invalid endpoint' });
    }
    assert.deepEqual(worker.actions, ['initialize']);
    assert.equal(worker.terminated, false, 'the page decides when to clear a failed client');
  });
});

describe('requests', () => {
  const cases = [
    ['listObjects()', (client) => client.listObjects(), 'list', { prefix: '', maxKeys: 1000 }],
    ['listObjects with prefix and count', (client) => client.listObjects('photos/', 50), 'list', { prefix: 'photos/', maxKeys: 50 }],
    ['getObject', (client) => client.getObject('a b.txt'), 'get', { key: 'a b.txt' }],
    ['deleteObject', (client) => client.deleteObject('dir/a.txt'), 'delete', { key: 'dir/a.txt' }],
    ['getPresignedUrl with defaults', (client) => client.getPresignedUrl('a.txt'), 'presign', { key: 'a.txt', expiresIn: 600, inline: false }],
    ['getPresignedUrl inline for 300 s', (client) => client.getPresignedUrl('a.txt', 300, true), 'presign', { key: 'a.txt', expiresIn: 300, inline: true }],
    ['exportClientKey', (client) => client.exportClientKey(), 'exportKey', {}],
    ['lockExport', (client) => client.lockExport(), 'lockExport', {}],
  ];
  for (const [name, send, action, payload] of cases) {
    test(`${name} sends ${action} and resolves with the result`, async () => {
      const { connectReady } = setUp();
      const { client, worker } = await connectReady();
      const outcome = outcomeOf(send(client));
      await settle();
      assert.deepEqual(plain(worker.posted.at(-1).data), { id: 2, action, payload });
      assert.deepEqual(plain(worker.posted.at(-1).transfer), []);
      worker.reply({ id: 2, type: 'result', result: 'answer' });
      await settle();
      assert.deepEqual(outcome, { state: 'resolved', value: 'answer' });
    });
  }

  test('ids rise by one per request and replies are matched by id in any order', async () => {
    const { connectReady } = setUp();
    const { client, worker } = await connectReady();
    const first = outcomeOf(client.getObject('first'));
    const second = outcomeOf(client.getObject('second'));
    const third = outcomeOf(client.deleteObject('third'));
    await settle();
    assert.deepEqual(worker.posted.map(({ data }) => data.id), [1, 2, 3, 4]);
    worker.reply({ id: 4, type: 'result', result: null });
    worker.reply({ id: 2, type: 'error', error: 'S3 request failed (404)' });
    worker.reply({ id: 3, type: 'result', result: 'second body' });
    await settle();
    assert.deepEqual(first, { state: 'rejected', message: 'S3 request failed (404)' });
    assert.deepEqual(second, { state: 'resolved', value: 'second body' });
    assert.deepEqual(third, { state: 'resolved', value: null });
    assert.equal(client.pending.size, 0);
  });

  test('each client numbers its requests from 1', async () => {
    const { connectReady } = setUp();
    await connectReady();
    const { worker } = await connectReady();
    assert.equal(worker.posted[0].data.id, 1);
  });

  test('replies nobody waits for are ignored', async () => {
    const { connectReady } = setUp();
    const { client, worker } = await connectReady();
    const outcome = outcomeOf(client.getObject('a'));
    await settle();
    for (const stray of [{ id: 1, type: 'result', result: 'late' }, { id: 99, type: 'error', error: 'x' }, { type: 'result' }, null, undefined]) {
      worker.reply(stray);
    }
    await settle();
    assert.equal(outcome.state, 'pending');
    assert.equal(client.pending.size, 1);
    worker.reply({ id: 2, type: 'result', result: 'body' });
    await settle();
    assert.deepEqual(outcome, { state: 'resolved', value: 'body' });
  });

  test('a failed request leaves the client usable', async () => {
    const { connectReady } = setUp();
    const { client, worker } = await connectReady();
    const failed = outcomeOf(client.deleteObject('a'));
    await settle();
    worker.reply({ id: 2, type: 'error', error: 'Object key must not be empty' });
    const next = outcomeOf(client.deleteObject('b'));
    await settle();
    worker.reply({ id: 3, type: 'result', result: null });
    await settle();
    assert.deepEqual(failed, { state: 'rejected', message: 'Object key must not be empty' });
    assert.deepEqual(next, { state: 'resolved', value: null });
  });
});

describe('uploads', () => {
  test('the content moves to the worker and progress does not complete the call', async () => {
    const { connectReady } = setUp();
    const { client, worker } = await connectReady();
    const content = new Uint8Array([1, 2, 3, 4, 5]).buffer;
    const progress = [];
    const outcome = outcomeOf(client.putObject('docs/a.bin', content, 'application/pdf', (loaded, total) => progress.push([loaded, total])));
    await settle();
    const { data, transfer } = worker.posted.at(-1);
    assert.equal(transfer.length, 1);
    assert.equal(transfer[0], content, 'the page buffer itself is in the transfer list');
    assert.equal(content.byteLength, 0, 'the page copy is detached');
    assert.deepEqual({ ...data, payload: { ...data.payload, content: [...new Uint8Array(data.payload.content)] } },
      { id: 2, action: 'put', payload: { key: 'docs/a.bin', content: [1, 2, 3, 4, 5], contentType: 'application/pdf' } });

    worker.reply({ id: 2, type: 'progress', loaded: 2, total: 5 });
    worker.reply({ id: 2, type: 'progress', loaded: 5, total: 5 });
    await settle();
    assert.equal(outcome.state, 'pending');
    assert.deepEqual(progress, [[2, 5], [5, 5]]);
    worker.reply({ id: 2, type: 'result', result: null });
    worker.reply({ id: 2, type: 'progress', loaded: 5, total: 5 });
    await settle();
    assert.deepEqual(outcome, { state: 'resolved', value: null });
    assert.equal(progress.length, 2, 'progress after the result is dropped');
  });

  test('progress without a callback is harmless', async () => {
    const { connectReady } = setUp();
    const { client, worker } = await connectReady();
    const outcome = outcomeOf(client.putObject('a', new ArrayBuffer(1), 'text/plain'));
    await settle();
    worker.reply({ id: 2, type: 'progress', loaded: 1, total: 1 });
    worker.reply({ id: 2, type: 'result', result: null });
    await settle();
    assert.equal(outcome.state, 'resolved');
  });

  test('a buffer that cannot be moved fails the call and leaves nothing pending', async () => {
    const { connectReady } = setUp();
    const { client, worker } = await connectReady();
    const content = new ArrayBuffer(8);
    structuredClone(content, { transfer: [content] }); // already moved elsewhere
    await assert.rejects(client.putObject('a', content, 'text/plain'));
    assert.equal(client.pending.size, 0);
    assert.deepEqual(worker.actions, ['initialize']);
  });
});

describe('error replies', () => {
  const cases = [
    ['an S3 error document', '<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>AccessDenied</Code><Message>Access Denied</Message><RequestId>4442587FB7D0A2F9</RequestId></Error>', 'AccessDenied: Access Denied'],
    ['a document with a code only', '<Error><Code>NoSuchKey</Code></Error>', 'NoSuchKey'],
    ['a worker message', 'Client key export is disabled', 'Client key export is disabled'],
  ];
  for (const [name, error, message] of cases) {
    test(`${name} reaches the caller as ${JSON.stringify(message)}`, async () => {
      const { connectReady } = setUp();
      const { client, worker } = await connectReady();
      const outcome = outcomeOf(client.getObject('a'));
      await settle();
      worker.reply({ id: 2, type: 'error', error });
      await settle();
      assert.deepEqual(outcome, { state: 'rejected', message });
    });
  }
});

describe('ending a client', () => {
  test('the worker error event fails every pending call, ready included, and every later one', async () => {
    const { connect } = setUp();
    const { client, worker } = connect();
    const waiting = outcomeOf(client.listObjects());
    worker.fail();
    await settle();
    await assert.rejects(client.ready, { message: 'The secure signing worker stopped unexpectedly' });
    assert.deepEqual(waiting, { state: 'rejected', message: 'The secure signing worker stopped unexpectedly' });
    await assert.rejects(client.getObject('a'), { message: 'The secure signing worker stopped unexpectedly' });
    assert.equal(worker.terminated, false);
    assert.notEqual(client.worker, null);
    assert.deepEqual(worker.actions, ['initialize']);
  });

  test('clear stops the worker and fails calls in flight and calls waiting for ready', async () => {
    const { connect } = setUp();
    const { client, worker } = connect();
    const waitingForReady = outcomeOf(client.getObject('a'));
    await settle();
    client.clear();
    await settle();
    assert.equal(worker.terminated, true);
    assert.equal(client.worker, null);
    assert.equal(client.pending.size, 0);
    await assert.rejects(client.ready, { message: 'S3 session was disconnected' });
    assert.deepEqual(waitingForReady, { state: 'rejected', message: 'S3 session was disconnected' });
    assert.deepEqual(worker.actions, ['initialize']);
  });

  test('after clear a ready client refuses calls without using a number, and clear again does nothing', async () => {
    const { connectReady } = setUp();
    const { client, worker } = await connectReady();
    const inFlight = outcomeOf(client.deleteObject('a'));
    await settle();
    let terminations = 0;
    const terminate = worker.terminate.bind(worker);
    worker.terminate = () => { terminations += 1; terminate(); };
    client.clear();
    await settle();
    assert.deepEqual(inFlight, { state: 'rejected', message: 'S3 session was disconnected' });
    await assert.rejects(client.listObjects(), { message: 'S3 session is disconnected' });
    await assert.rejects(client.call('list'), { message: 'S3 session is disconnected' });
    assert.equal(client.nextId, 3);
    client.clear();
    assert.equal(terminations, 1);
    worker.reply({ id: 2, type: 'result', result: 'late' }); // after terminate nothing is waiting
    assert.deepEqual(worker.actions, ['initialize', 'delete']);
  });

  test('a client dropped before initialize answers raises no unhandled rejection', async () => {
    const { connect } = setUp();
    const unhandled = [];
    const record = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', record);
    try {
      connect().client.clear();
      connect().worker.fail();
      await settle();
      await settle();
    } finally {
      process.off('unhandledRejection', record);
    }
    assert.deepEqual(unhandled, []);
  });
});

// The worker's credential store and its dispatcher: what initialize accepts,
// what the worker keeps, what may leave it, and how requests are answered.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadWorker, initializedWorker, CONNECTION } from './support/load-worker.mjs';

const SECRET = CONNECTION.secretAccessKey;

// The secret in plain text, or inside a Base64 text such as a client key.
function carriesSecret(message) {
  return Object.values(message).some((value) => {
    const text = typeof value === 'string' ? value : JSON.stringify(value) ?? '';
    if (text.includes(SECRET)) return true;
    try {
      return atob(text).includes(SECRET);
    } catch {
      return false;
    }
  });
}

describe('normalizeCredentials', () => {
  const refused = [
    ['no connection at all', undefined, 'Invalid endpoint'],
    ['a missing endpoint', { endpoint: undefined }, 'Invalid endpoint'],
    ['an endpoint with a path', { endpoint: 'host.example/bucket' }, 'Invalid endpoint'],
    ['an endpoint with two trailing slashes', { endpoint: 'host.example//' }, 'Invalid endpoint'],
    ['an endpoint with an underscore', { endpoint: 'my_host.example' }, 'Invalid endpoint'],
    ['an endpoint in brackets', { endpoint: '[::1]' }, 'Invalid endpoint'],
    ['a ":" without digits', { endpoint: 'host.example:' }, 'Invalid endpoint'],
    ['another scheme', { endpoint: 'ftp://host.example' }, 'Invalid endpoint'],
    ['a bad endpoint before a blank secret', { endpoint: 'a b', secretAccessKey: ' ' }, 'Invalid endpoint'],
    ['a region with "_"', { region: 'us_east_1' }, 'Invalid region'],
    ['a region with "."', { region: 'eu.west' }, 'Invalid region'],
    ['a bad region before a blank bucket', { region: '', bucket: '' }, 'Invalid region'],
    ['a blank bucket', { bucket: ' \t ' }, 'Incomplete credentials'],
    ['a missing access key ID', { accessKeyId: undefined }, 'Incomplete credentials'],
    ['a blank access key ID', { accessKeyId: '\u00a0' }, 'Incomplete credentials'],
    ['a missing secret', { secretAccessKey: undefined }, 'Incomplete credentials'],
    ...[
      ['accessKeyId', 'access key ID', 'AKIA\nINJECTED'],
      ['secretAccessKey', 'secret access key', 'sec\u0000ret'],
      ['sessionToken', 'session token', 'tok\r\nX-Injected: 1'],
      ['sessionToken', 'session token', 'tok\u007fen'],
    ].map(([field, name, value]) => [
      `a control character inside the ${name}`,
      { [field]: value },
      `The ${name} contains a control character, which no request can carry; copy it again from its source`,
    ]),
  ];
  for (const [name, change, message] of refused) {
    test(`${name}: ${message}`, async () => {
      const worker = loadWorker();
      const connection = change === undefined ? undefined : { ...CONNECTION, ...change };
      assert.equal((await worker.call('initialize', { connection })).error, message);
      assert.equal(worker.run('credentials'), null);
    });
  }

  test('values are trimmed (Unicode spaces and BOM too) and the endpoint normalised', async () => {
    const worker = loadWorker();
    const result = await worker.request('initialize', {
      connection: {
        accessKeyId: '\uFEFF AKID \u2028',
        secretAccessKey: '\t' + SECRET + '\u3000',
        bucket: ' my bucket ',
        region: '\u00a0eu-west-1\n',
        endpoint: ' HTTPS://Storage.Example.COM:9000/ ',
        sessionToken: '\u2003token\u2003',
        allowExport: true,
      },
    });
    assert.deepEqual(result, { bucket: 'my bucket', endpoint: 'Storage.Example.COM:9000' });
    const held = worker.run('({ ...credentials, signingRootKey: undefined })');
    assert.deepEqual({ ...held }, {
      accessKeyId: 'AKID',
      secretAccessKey: SECRET,
      signingRootKey: undefined,
      exportAllowed: true,
      sessionToken: 'token',
      bucket: 'my bucket',
      region: 'eu-west-1',
      endpoint: 'Storage.Example.COM:9000',
    });
  });

  test('the signing root key is HMAC-SHA256, sign only, and cannot be read back', async () => {
    const worker = await initializedWorker({ allowExport: true });
    const key = worker.run('credentials.signingRootKey');
    assert.equal(key.extractable, false);
    assert.deepEqual([...key.usages], ['sign']);
    assert.deepEqual({ name: key.algorithm.name, hash: key.algorithm.hash.name }, { name: 'HMAC', hash: 'SHA-256' });
    await assert.rejects(worker.run('crypto.subtle.exportKey("raw", credentials.signingRootKey)'));
  });

  test('a failed initialize leaves the held credentials as they were', async () => {
    const worker = await initializedWorker();
    assert.equal((await worker.call('initialize', { connection: { ...CONNECTION, region: 'bad region' } })).error, 'Invalid region');
    assert.equal(worker.run('credentials.region'), 'us-east-1');
    assert.equal(await worker.request('list'), null);
  });

  test('a session token of only spaces is no token: neither signed nor sent', async () => {
    const worker = await initializedWorker({ sessionToken: '   ' });
    await worker.request('get', { key: 'k' });
    const { headers } = worker.fetchCalls[0].init;
    assert.equal('x-amz-security-token' in headers, false);
    assert.doesNotMatch(headers.authorization, /security-token/);
  });
});

describe('the secret stays in the worker', () => {
  // A whole session: every operation, successes and failures alike.
  async function fullSession(worker) {
    worker.respond = (url) => new Response(url.includes('missing') ? '<Error><Code>NoSuchKey</Code></Error>' : 'body', {
      status: url.includes('missing') ? 404 : 200,
    });
    await worker.call('list', { prefix: 'a/' });
    await worker.call('get', { key: 'k' });
    await worker.call('get', { key: 'missing' });
    await worker.call('delete', { key: 'k' });
    await worker.call('presign', { key: 'k', expiresIn: 300, inline: true });
    const sent = worker.nextUpload();
    const put = worker.call('put', { key: 'k', content: new ArrayBuffer(8), contentType: 'text/plain' });
    const xhr = await sent;
    xhr.progress(8, 8);
    xhr.respond(200, '');
    await put;
    await worker.call('exportKey');
    await worker.call('lockExport');
    await worker.call('exportKey');
    await worker.call('no-such-operation');
    await worker.call('clear');
    await worker.call('list');
  }

  test('a connection from a client key never keeps the secret text, and no reply carries it', async () => {
    const worker = await initializedWorker({ sessionToken: 'token' });
    assert.equal(worker.run('credentials.secretAccessKey'), '');
    await fullSession(worker);
    assert.ok(worker.posted.length >= 14);
    for (const message of worker.posted) assert.equal(carriesSecret(message), false, JSON.stringify(message));
  });

  test('an exportable connection gives its secret up only in the exported key, until locked', async () => {
    const worker = await initializedWorker({ allowExport: true });
    await fullSession(worker);
    const carrying = worker.posted.filter(carriesSecret);
    assert.equal(carrying.length, 1);
    assert.equal(carrying[0].type, 'result');
    assert.match(atob(carrying[0].result), new RegExp(`^AKIAIOSFODNN7EXAMPLE\\|${SECRET}\\|`));
  });
});

describe('exportKey and lockExport', () => {
  test('five fields without a session token, six with one, as held', async () => {
    const plain = await initializedWorker({ allowExport: true, endpoint: 'https://Host.Example:9000/', bucket: ' b ' });
    assert.equal(atob(await plain.request('exportKey')), `AKIAIOSFODNN7EXAMPLE|${SECRET}|b|us-east-1|Host.Example:9000`);
    const withToken = await initializedWorker({ allowExport: true, sessionToken: ' tok/en+= ' });
    assert.equal(atob(await withToken.request('exportKey')), `AKIAIOSFODNN7EXAMPLE|${SECRET}|my-bucket|us-east-1|s3.amazonaws.com|tok/en+=`);
  });

  test('works until lockExport, fails after it; locking twice is harmless and signing goes on', async () => {
    const worker = await initializedWorker({ allowExport: true });
    assert.equal(typeof await worker.request('exportKey'), 'string');
    assert.deepEqual(await worker.call('lockExport'), { id: 3, type: 'result' });
    assert.equal((await worker.call('exportKey')).error, 'Client key export is disabled');
    assert.equal((await worker.call('lockExport')).type, 'result');
    assert.equal(worker.run('credentials.secretAccessKey'), '');
    assert.equal(await worker.request('list'), null);
  });

  for (const allowExport of [undefined, false, null, 0]) {
    test(`allowExport ${JSON.stringify(allowExport)} refuses export at once`, async () => {
      const worker = await initializedWorker({ allowExport });
      assert.equal((await worker.call('exportKey')).error, 'Client key export is disabled');
    });
  }

  test('a character above code 255 fails with the platform\'s encoding error', async () => {
    const worker = await initializedWorker({ allowExport: true, bucket: 'bücket-€' });
    const reply = await worker.call('exportKey');
    assert.equal(reply.type, 'error');
    assert.ok(reply.error.length > 0);
  });
});

describe('dispatcher', () => {
  test('one message listener on the worker scope', () => {
    assert.equal(loadWorker().listenerCount(), 1);
  });

  test('unknown operations are refused, before initialize and after', async () => {
    const worker = loadWorker();
    const unknown = ['List', 'toString', '__proto__', 'constructor', 'hasOwnProperty', '', undefined, ['list']];
    for (const action of unknown) {
      assert.equal((await worker.call(action)).error, 'Unsupported worker operation', `action ${JSON.stringify(action)}`);
    }
    await worker.request('initialize', { connection: CONNECTION });
    assert.equal((await worker.call('signedRequest')).error, 'Unsupported worker operation');
  });

  test('every operation but initialize needs credentials', async () => {
    const worker = loadWorker();
    for (const action of ['list', 'put', 'get', 'delete', 'presign', 'exportKey', 'lockExport', 'clear']) {
      assert.equal((await worker.call(action, { key: 'k' })).error, 'S3 session is not initialized', action);
    }
    assert.equal(worker.fetchCalls.length + worker.uploads.length, 0);
  });

  test('ids are echoed as received, also when missing; a missing message or payload counts as empty', async () => {
    const worker = await initializedWorker();
    assert.deepEqual(await worker.call('list', {}, 7), { id: 7, type: 'result', result: null });
    assert.deepEqual(await worker.send({ id: 'abc', action: 'list' }), { id: 'abc', type: 'result', result: null });
    const withoutId = await worker.send({ action: 'list', payload: null });
    assert.deepEqual(withoutId, { id: undefined, type: 'result', result: null });
    assert.ok(Object.hasOwn(withoutId, 'id'));
    assert.deepEqual(await worker.send(null), { id: undefined, type: 'error', error: 'Unsupported worker operation' });
  });

  test('operations that return nothing reply without a result field', async () => {
    const worker = await initializedWorker();
    const reply = await worker.call('clear');
    assert.deepEqual(reply, { id: 2, type: 'result' });
  });

  test('clear empties the slot; list is then refused and a new initialize works', async () => {
    const worker = await initializedWorker();
    await worker.request('clear');
    assert.equal((await worker.call('list')).error, 'S3 session is not initialized');
    assert.deepEqual(await worker.request('initialize', { connection: { ...CONNECTION, bucket: 'other' } }), {
      bucket: 'other', endpoint: 's3.amazonaws.com',
    });
    await worker.request('list');
    assert.equal(worker.fetchCalls[0].url, 'https://s3.amazonaws.com/other?max-keys=1000');
  });

  test('a request taken while initialize waits for its key import finds no credentials', async () => {
    const worker = loadWorker();
    const init = worker.call('initialize', { connection: CONNECTION });
    const early = worker.call('list');
    assert.equal((await early).error, 'S3 session is not initialized');
    assert.equal((await init).type, 'result');
  });
});

// The S3 operations of the signing worker: what each one sends, how answers
// become results or errors, upload progress, presign parameters, and the keys
// it refuses before anything is sent.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { initializedWorker, recordingCrypto } from './support/load-worker.mjs';

const TOKEN = 'session-token/with+slash=';

describe('presign', () => {
  const NOW = Date.UTC(2024, 1, 29, 13, 5, 9);

  test('parameters, their values and their order, with a token and inline', async () => {
    const worker = await initializedWorker({ sessionToken: TOKEN }, { now: NOW });
    const url = new URL(await worker.request('presign', { key: 'a b.txt', expiresIn: 300, inline: true }));
    assert.equal(`${url.origin}${url.pathname}`, 'https://s3.amazonaws.com/my-bucket/a%20b.txt');
    assert.deepEqual([...url.searchParams.keys()], [
      'X-Amz-Algorithm', 'X-Amz-Credential', 'X-Amz-Date', 'X-Amz-Expires', 'X-Amz-Security-Token',
      'X-Amz-Signature', 'X-Amz-SignedHeaders', 'response-content-disposition',
    ]);
    const params = Object.fromEntries(url.searchParams);
    assert.equal(params['X-Amz-Algorithm'], 'AWS4-HMAC-SHA256');
    assert.equal(params['X-Amz-Credential'], 'AKIAIOSFODNN7EXAMPLE/20240229/us-east-1/s3/aws4_request');
    assert.equal(params['X-Amz-Date'], '20240229T130509Z');
    assert.equal(params['X-Amz-Expires'], '300');
    assert.equal(params['X-Amz-Security-Token'], TOKEN);
    assert.match(params['X-Amz-Signature'], /^[0-9a-f]{64}$/);
    assert.equal(params['X-Amz-SignedHeaders'], 'host');
    assert.equal(params['response-content-disposition'], 'inline');
    // Values are encoded like every other SigV4 text: the credential's slashes too.
    assert.match(url.search, /X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20240229%2Fus-east-1%2Fs3%2Faws4_request&/);
    assert.match(url.search, /X-Amz-Security-Token=session-token%2Fwith%2Bslash%3D&/);
  });

  test('without a token and without inline neither parameter appears, and nothing is sent', async () => {
    const worker = await initializedWorker({}, { now: NOW });
    const url = new URL(await worker.request('presign', { key: 'k', expiresIn: 600 }));
    assert.deepEqual([...url.searchParams.keys()], [
      'X-Amz-Algorithm', 'X-Amz-Credential', 'X-Amz-Date', 'X-Amz-Expires', 'X-Amz-Signature', 'X-Amz-SignedHeaders',
    ]);
    assert.equal(worker.fetchCalls.length + worker.uploads.length, 0);
  });

  test('only inline === true asks for inline display', async () => {
    const worker = await initializedWorker();
    for (const inline of [false, undefined, 'true', 1]) {
      const url = await worker.request('presign', { key: 'k', inline });
      assert.doesNotMatch(url, /response-content-disposition/, `inline ${String(inline)}`);
    }
  });

  describe('expiry is clamped to 1..600 seconds', () => {
    const cases = [[300, '300'], [0, '600'], [undefined, '600'], ['abc', '600'], [601, '600'], [86400, '600'], [-5, '1'], ['120', '120'], [1, '1'],
      [299.9, '299'], [0.5, '1'], ['12.5', '12'], [Infinity, '600']];
    for (const [expiresIn, expected] of cases) {
      test(`${JSON.stringify(expiresIn)} -> ${expected}`, async () => {
        const worker = await initializedWorker();
        const url = new URL(await worker.request('presign', { key: 'k', expiresIn }));
        assert.equal(url.searchParams.get('X-Amz-Expires'), expected);
      });
    }
  });

  test('the same clock reading makes the same URL; a second later, another', async () => {
    const worker = await initializedWorker({}, { now: NOW });
    const first = await worker.request('presign', { key: 'k', expiresIn: 300 });
    assert.equal(await worker.request('presign', { key: 'k', expiresIn: 300 }), first);
    worker.setNow(NOW + 1000);
    assert.notEqual(await worker.request('presign', { key: 'k', expiresIn: 300 }), first);
  });
});

describe('list', () => {
  const cases = [
    ['defaults', {}, 'max-keys=1000'],
    ['an empty prefix is left out', { prefix: '', maxKeys: 1000 }, 'max-keys=1000'],
    ['a prefix', { prefix: 'photos/' }, 'max-keys=1000&prefix=photos%2F'],
    ['more than 1000 keys', { maxKeys: 5000 }, 'max-keys=1000'],
    ['zero keys', { maxKeys: 0 }, 'max-keys=1000'],
    ['a non-numeric count', { maxKeys: 'many' }, 'max-keys=1000'],
    ['a count as text', { maxKeys: '25' }, 'max-keys=25'],
    ['fewer keys', { maxKeys: 5 }, 'max-keys=5'],
    ['a negative count', { maxKeys: -5 }, 'max-keys=1000'],
    ['a fractional count', { maxKeys: 2.5 }, 'max-keys=1000'],
  ];
  for (const [name, payload, query] of cases) {
    test(name, async () => {
      const worker = await initializedWorker();
      await worker.request('list', payload);
      const [{ url, init }] = worker.fetchCalls;
      assert.equal(url, `https://s3.amazonaws.com/my-bucket?${query}`);
      assert.equal(init.method, 'GET');
    });
  }
});

describe('response handling', () => {
  const utf8 = (text) => new TextEncoder().encode(text);
  const cases = [
    ['2xx with an empty body is null', 200, '', { result: null }],
    ['204 is null', 204, null, { result: null }],
    ['2xx with a body is its text', 200, 'hello', { result: 'hello' }],
    ['a failure with the service\'s error document is the body text', 404,
      '<?xml version="1.0"?><Error><Code>NoSuchKey</Code><Message>Gone</Message></Error>',
      { error: '<?xml version="1.0"?><Error><Code>NoSuchKey</Code><Message>Gone</Message></Error>' }],
    ['a failure with an empty body names the status', 403, '', { error: 'S3 request failed (403)' }],
    ['a leading byte-order mark is dropped', 200, Uint8Array.of(0xef, 0xbb, 0xbf, 0x68, 0x69), { result: 'hi' }],
    ['malformed UTF-8 becomes replacement characters', 200, Uint8Array.of(0x61, 0xff, 0x62), { result: 'a\ufffdb' }],
  ];

  for (const [name, status, body, expected] of cases) {
    test(`fetch: ${name}`, async () => {
      const worker = await initializedWorker();
      worker.respond = () => new Response(typeof body === 'string' ? utf8(body) : body, { status });
      const reply = await worker.call('get', { key: 'k' });
      assert.deepEqual(expected.error === undefined ? { result: reply.result } : { error: reply.error }, expected);
    });

    test(`upload: ${name}`, async () => {
      const worker = await initializedWorker();
      const sent = worker.nextUpload();
      const reply = worker.call('put', { key: 'k', content: new ArrayBuffer(3), contentType: 'text/plain' });
      (await sent).respond(status, body ?? '');
      const answer = await reply;
      assert.deepEqual(expected.error === undefined ? { result: answer.result } : { error: answer.error }, expected);
    });
  }

  test('a transport failure on the fetch path reports the platform\'s text', async () => {
    const worker = await initializedWorker();
    worker.respond = () => Promise.reject(new TypeError('Failed to fetch'));
    assert.deepEqual(await worker.call('delete', { key: 'k' }), { id: 2, type: 'error', error: 'Failed to fetch' });
  });

  test('a failed request leaves the worker serving the next one', async () => {
    const worker = await initializedWorker();
    worker.respond = () => new Response('', { status: 500 });
    assert.equal((await worker.call('list')).error, 'S3 request failed (500)');
    worker.respond = () => new Response('<ListBucketResult/>', { status: 200 });
    assert.equal(await worker.request('list'), '<ListBucketResult/>');
  });
});

describe('put', () => {
  async function startPut(worker, payload) {
    const sent = worker.nextUpload();
    const reply = worker.call('put', payload);
    return { xhr: await sent, reply };
  }

  test('hashes the transferred buffer in place and sends its bytes, with its headers in order', async () => {
    const { crypto, calls } = recordingCrypto();
    const worker = await initializedWorker({ sessionToken: TOKEN }, { crypto });
    const content = new TextEncoder().encode('twelve bytes').buffer;
    const { xhr, reply } = await startPut(worker, { key: 'dir/file.txt', content, contentType: 'text/plain' });

    // A Blob of the same bytes: Chromium's fast path for large bodies.
    assert.ok(xhr.sentBody instanceof Blob);
    assert.equal(Buffer.from(await xhr.sentBody.arrayBuffer()).toString(), 'twelve bytes');
    assert.ok(calls.digest.some(([, data]) => data === content), 'the body buffer itself is hashed');
    assert.deepEqual(xhr.opened, { method: 'PUT', url: 'https://s3.amazonaws.com/my-bucket/dir/file.txt', async: true });
    const sha = createHash('sha256').update('twelve bytes').digest('hex');
    assert.deepEqual(xhr.headers.map(([name]) => name), ['content-type', 'x-amz-content-sha256', 'x-amz-date', 'x-amz-security-token', 'authorization']);
    assert.deepEqual(xhr.headers.slice(0, 2), [['content-type', 'text/plain'], ['x-amz-content-sha256', sha]]);
    assert.match(xhr.headers[4][1], /SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date;x-amz-security-token,/);

    xhr.respond(200, '');
    assert.deepEqual(await reply, { id: 2, type: 'result', result: null });
  });

  for (const contentType of ['', undefined, null]) {
    test(`content type ${JSON.stringify(contentType)} is sent and signed as application/octet-stream`, async () => {
      const worker = await initializedWorker();
      const { xhr } = await startPut(worker, { key: 'k', content: new ArrayBuffer(1), contentType });
      assert.deepEqual(xhr.headers[0], ['content-type', 'application/octet-stream']);
      assert.match(xhr.headers.at(-1)[1], /SignedHeaders=content-type;host;/);
    });
  }

  test('a put without content sends no body and signs the empty hash', async () => {
    const worker = await initializedWorker();
    const { xhr } = await startPut(worker, { key: 'k' });
    assert.equal(xhr.sentBody, null);
    assert.deepEqual(xhr.headers[1], ['x-amz-content-sha256', createHash('sha256').update('').digest('hex')]);
  });

  test('progress replies carry the request id; a total of 0 reports the body length', async () => {
    const worker = await initializedWorker();
    const { xhr, reply } = await startPut(worker, { key: 'k', content: new ArrayBuffer(12), contentType: 'text/plain' });
    xhr.progress(4, 0);
    xhr.progress(8, 12);
    xhr.progress(12, 12);
    xhr.respond(200, '');
    await reply;
    // The first message is the initialize result.
    assert.deepEqual(worker.posted.slice(1), [
      { id: 2, type: 'progress', loaded: 4, total: 12 },
      { id: 2, type: 'progress', loaded: 8, total: 12 },
      { id: 2, type: 'progress', loaded: 12, total: 12 },
      { id: 2, type: 'result', result: null },
    ]);
  });

  test('a network error gives the upload message', async () => {
    const worker = await initializedWorker();
    const { xhr, reply } = await startPut(worker, { key: 'k', content: new ArrayBuffer(1) });
    xhr.failNetwork();
    assert.equal((await reply).error, 'Upload failed. Check the network connection and bucket CORS settings.');
  });
});

describe('object keys a browser would rewrite are refused before anything is sent', () => {
  const refused = [
    ['', 'Object key must not be empty'],
    [undefined, 'Object key must not be empty'],
    ...['.', '..', 'a/./b', 'a/../b', 'a/..', './a'].map((key) => [
      key,
      `Object key "${key}" has a "." or ".." path segment, which browsers rewrite before sending; rename the object with another S3 tool`,
    ]),
  ];
  const operations = [
    ['put', (key) => ({ key, content: new ArrayBuffer(1), contentType: 'text/plain' })],
    ['get', (key) => ({ key })],
    ['delete', (key) => ({ key })],
    ['presign', (key) => ({ key, expiresIn: 300 })],
  ];
  for (const [action, payloadFor] of operations) {
    test(action, async () => {
      const worker = await initializedWorker();
      for (const [key, message] of refused) {
        assert.equal((await worker.call(action, payloadFor(key))).error, message, `key ${JSON.stringify(key)}`);
      }
      assert.equal(worker.fetchCalls.length + worker.uploads.length, 0);
    });
  }

  test('dots inside a segment, or a percent sign that stays literal, are fine', async () => {
    const worker = await initializedWorker();
    const cases = [['a..b', '/my-bucket/a..b'], ['.a', '/my-bucket/.a'], ['a./b', '/my-bucket/a./b'], ['%2e', '/my-bucket/%252e'], ['.../x', '/my-bucket/.../x']];
    for (const [key, path] of cases) {
      await worker.request('get', { key });
      assert.equal(worker.fetchCalls.at(-1).url, `https://s3.amazonaws.com${path}`);
    }
  });
});

describe('a bucket the URL parser would fold away is refused before anything is sent', () => {
  for (const bucket of ['.', '..']) {
    test(JSON.stringify(bucket), async () => {
      const worker = await initializedWorker({ bucket });
      const message = `Bucket name "${bucket}" is a "." or ".." path segment, which browsers rewrite before sending; no request can reach it`;
      for (const [action, payload] of [['list', {}], ['get', { key: 'k' }], ['delete', { key: 'k' }], ['presign', { key: 'k' }],
        ['put', { key: 'k', content: new ArrayBuffer(1), contentType: 'text/plain' }]]) {
        assert.equal((await worker.call(action, payload)).error, message, action);
      }
      assert.equal(worker.fetchCalls.length + worker.uploads.length, 0);
    });
  }
});

describe('no header value reaches the page in an error', () => {
  const REFUSED = 'The request headers could not be set. Check the credentials for unusual characters.';
  // Platforms quote the refused value in their own message: here, the whole Authorization header.
  const refuse = (name, value) => {
    throw new TypeError(`'${value}' is not a valid HTTP header field value for ${name}.`);
  };

  test('fetch: a header the platform refuses gives a fixed message', async () => {
    const worker = await initializedWorker({ sessionToken: 'tok\u2028en' });
    worker.run('Headers = class { constructor(headers) { for (const [name, value] of Object.entries(headers)) if (/[^\\u0000-\\u00ff]/.test(value)) throw new TypeError(`bad ${name}: ${value}`); } }');
    const reply = await worker.call('get', { key: 'k' });
    assert.equal(reply.error, REFUSED);
    assert.equal(worker.fetchCalls.length, 0);
  });

  test('upload: setRequestHeader refusing a value gives a fixed message', async () => {
    const worker = await initializedWorker();
    worker.run('XMLHttpRequest.prototype.setRequestHeader = function (name, value) { if (name === "authorization") (' + refuse.toString() + ')(name, value); this.headers.push([name, value]); }');
    const reply = await worker.call('put', { key: 'k', content: new ArrayBuffer(1), contentType: 'text/plain' });
    assert.equal(reply.error, REFUSED);
    assert.doesNotMatch(reply.error, /Credential|AKIA/);
    assert.equal(worker.uploads.at(-1).sentBody, undefined, 'nothing was sent');
  });
});

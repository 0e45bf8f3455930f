// The Signature Version 4 building blocks of the signing worker, and the whole
// chain against AWS's published S3 example.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, createHmac } from 'node:crypto';
import { loadWorker, initializedWorker, recordingCrypto } from './support/load-worker.mjs';
import { makeSigner } from '../support/smithy-signer.mjs';

const EMPTY_SHA256 = 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855';

describe('awsEncode', () => {
  const awsEncode = loadWorker().run('awsEncode');
  const cases = [
    ['a b/c(1)*.txt', 'a%20b%2Fc%281%29%2A.txt'],
    ["it's!~_-.", 'it%27s%21~_-.'],
    ['\u00e9', '%C3%A9'],
    ['x+y=z&w', 'x%2By%3Dz%26w'],
    ['AZaz09', 'AZaz09'],
    ['100%', '100%25'],
    ['\u{1F600}', '%F0%9F%98%80'], // a surrogate pair is one character, four UTF-8 bytes
    [1000, '1000'],
    ['', ''],
  ];
  for (const [input, expected] of cases) {
    test(`${JSON.stringify(input)} -> ${expected}`, () => assert.equal(awsEncode(input), expected));
  }

  test('an unpaired surrogate cannot be encoded and fails with the platform error', () => {
    assert.throws(() => awsEncode('a\ud800b'), { name: 'URIError' });
  });
});

describe('canonicalQuery', () => {
  const canonicalQuery = loadWorker().run('canonicalQuery');
  const cases = [
    ['a listing query with a prefix', { 'max-keys': 1000, prefix: 'photos/2024/' }, 'max-keys=1000&prefix=photos%2F2024%2F'],
    ['sorted by encoded name, upper case before lower case', { b: '1', a: '2', B: '3', _: '4' }, 'B=3&_=4&a=2&b=1'],
    ['encoded names sort by code, not by the raw text', { 'a b': '1', 'a+b': '2', ab: '3' }, 'a%20b=1&a%2Bb=2&ab=3'],
    ['an empty value keeps its "="', { acl: '', 'max-keys': 5 }, 'acl=&max-keys=5'],
    ['an empty record is empty text', {}, ''],
  ];
  for (const [name, values, expected] of cases) {
    test(name, () => assert.equal(canonicalQuery(values), expected));
  }
});

describe('request time', () => {
  test('one clock reading as yyyymmddThhmmssZ in UTC, milliseconds dropped', () => {
    const worker = loadWorker({ now: Date.UTC(2024, 1, 29, 23, 59, 59, 999) });
    assert.equal(worker.run('getAmzDate()'), '20240229T235959Z');
    worker.setNow(Date.UTC(2025, 0, 1, 0, 0, 0, 0));
    assert.equal(worker.run('getAmzDate()'), '20250101T000000Z');
  });
});

describe('digests', () => {
  const worker = loadWorker();
  const sha256 = worker.run('sha256');
  const hmac = worker.run('hmac');
  const hex = worker.run('hex');

  test('hex is lower case with two digits per byte', () => {
    assert.equal(hex(new Uint8Array([0, 1, 0xab, 0xff])), '0001abff');
    assert.equal(hex(new Uint8Array([0x0f, 0xf0]).buffer), '0ff0');
  });

  test('sha256 hashes text as UTF-8, buffers whole and views only over their own bytes', async () => {
    const bytes = new Uint8Array([1, 2, 3, 4, 5, 6]);
    const expected = (data) => createHash('sha256').update(data).digest('hex');
    assert.equal(await sha256(''), EMPTY_SHA256);
    assert.equal(await sha256('Übersicht'), expected(Buffer.from('Übersicht', 'utf8')));
    assert.equal(await sha256(bytes.buffer), expected(bytes));
    assert.equal(await sha256(bytes.subarray(2, 5)), expected(bytes.subarray(2, 5)));
  });

  test('hmac takes text, raw bytes or a key object and signs the UTF-8 message', async () => {
    const expected = createHmac('sha256', 'AWS4secret').update('20130524').digest('hex');
    const keyObject = await crypto.subtle.importKey('raw', Buffer.from('AWS4secret'), { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
    for (const key of ['AWS4secret', new TextEncoder().encode('AWS4secret'), keyObject]) {
      assert.equal(hex(await hmac(key, '20130524')), expected);
    }
  });
});

// AWS's worked example "GET Object" for S3 Signature Version 4 (header form).
describe('the published S3 example', () => {
  const EXAMPLE = {
    accessKeyId: 'AKIAIOSFODNN7EXAMPLE',
    secretAccessKey: 'wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY',
    region: 'us-east-1',
    endpoint: 'examplebucket.s3.amazonaws.com',
  };
  const NOW = Date.UTC(2013, 4, 24);
  const CANONICAL_REQUEST = [
    'GET',
    '/test.txt',
    '',
    'host:examplebucket.s3.amazonaws.com',
    'range:bytes=0-9',
    `x-amz-content-sha256:${EMPTY_SHA256}`,
    'x-amz-date:20130524T000000Z',
    '',
    'host;range;x-amz-content-sha256;x-amz-date',
    EMPTY_SHA256,
  ].join('\n');

  test('string to sign', async () => {
    const worker = await initializedWorker(EXAMPLE, { now: NOW });
    assert.equal(
      await worker.run('stringToSign')('20130524T000000Z', CANONICAL_REQUEST),
      'AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n'
        + '7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972',
    );
  });

  test('signedRequest signs and sends it with the published signature', async () => {
    const worker = await initializedWorker(EXAMPLE, { now: NOW });
    worker.respond = () => new Response('0123456789', { status: 206 });
    const body = await worker.run('signedRequest')({ method: 'GET', path: '/test.txt', extraHeaders: { range: 'bytes=0-9' } });
    assert.equal(body, '0123456789');

    const [{ url, init }] = worker.fetchCalls;
    assert.equal(url, 'https://examplebucket.s3.amazonaws.com/test.txt');
    assert.equal(init.method, 'GET');
    assert.equal('body' in init, false);
    // Extra headers first, then the signing headers; the transport adds Host.
    assert.deepEqual(Object.entries(init.headers), [
      ['range', 'bytes=0-9'],
      ['x-amz-content-sha256', EMPTY_SHA256],
      ['x-amz-date', '20130524T000000Z'],
      ['authorization', 'AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, '
        + 'SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, '
        + 'Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41'],
    ]);
  });
});

describe('canonical headers', () => {
  test('a value with inner runs of white space is signed with single spaces and sent unchanged', async () => {
    const now = Date.UTC(2024, 5, 1, 12);
    const worker = await initializedWorker({}, { now });
    const value = '  a   b\t\tc  ';
    await worker.run('signedRequest')({ method: 'GET', path: '/my-bucket/k', extraHeaders: { 'x-amz-meta-note': value } });
    const { init } = worker.fetchCalls[0];
    assert.equal(init.headers['x-amz-meta-note'], value);

    const signer = makeSigner({ accessKeyId: 'AKIAIOSFODNN7EXAMPLE', secretAccessKey: 'wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY', region: 'us-east-1' });
    const expected = await signer.signRequest({
      method: 'GET', host: 's3.amazonaws.com', path: '/my-bucket/k', headers: { 'x-amz-meta-note': 'a b c' }, date: new Date(now),
    });
    assert.equal(init.headers.authorization, expected.authorization);
  });

  test('every request derives the signing key afresh from the root key (four imports, five HMACs)', async () => {
    const { crypto, calls } = recordingCrypto();
    const worker = await initializedWorker({}, { crypto });
    const before = { importKey: calls.importKey.length, sign: calls.sign.length };
    await worker.request('get', { key: 'a' });
    await worker.request('get', { key: 'b' });
    assert.deepEqual(
      { importKey: calls.importKey.length - before.importKey, sign: calls.sign.length - before.sign },
      { importKey: 8, sign: 10 },
    );
  });
});

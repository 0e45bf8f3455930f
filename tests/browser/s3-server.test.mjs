// The verifying S3 test server, driven directly over HTTPS from node. The
// browser tests rely on it to refuse what real S3 refuses, so the refusals
// are what is checked here.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import https from 'node:https';
import { after, before, describe, test } from 'node:test';
import { startS3Server } from '../support/s3-server.mjs';
import { encodeQuery, makeSigner } from '../support/smithy-signer.mjs';

const ORIGIN = 'http://127.0.0.1:4999';
const REGION = 'eu-central-1';
const CREDENTIALS = { accessKeyId: 'AKIDFRONTTEST', secretAccessKey: 'front/secret+key' };
const TEMPORARY = { accessKeyId: 'ASIAFRONTTEST', secretAccessKey: 'temporary/secret', sessionToken: 'session/token+value==' };
const SIGNATURE_MISMATCH = 'The request signature we calculated does not match the signature you provided. '
  + 'Check your key and signing method.';

function send(s3, { method = 'GET', path, query = '', headers = {}, body }) {
  return new Promise((resolve, reject) => {
    const request = https.request({
      host: '127.0.0.1', port: Number(s3.endpoint.split(':')[1]), method,
      path: query ? `${path}?${query}` : path, headers, ca: s3.certificate, agent: false,
    }, async (response) => {
      const chunks = [];
      for await (const chunk of response) chunks.push(chunk);
      const text = Buffer.concat(chunks).toString('utf8');
      const code = /<Code>([^<]*)<\/Code>/.exec(text)?.[1];
      const message = /<Message>([^<]*)<\/Message>/.exec(text)?.[1];
      resolve({ status: response.statusCode, headers: response.headers, text, code, message });
    });
    request.on('error', reject);
    request.end(body);
  });
}

// A request signed as the worker signs it, then optionally spoiled by `change`.
async function signedSend(s3, { method = 'GET', path, query = {}, body, headers = {}, credentials = CREDENTIALS,
  host = s3.endpoint, date = new Date(), change = (request) => request }) {
  const signer = makeSigner({ ...credentials, region: REGION });
  // smithy leaves out query values that are not text, so hand it text only.
  const textQuery = Object.fromEntries(Object.entries(query).map(([name, value]) => [name, String(value)]));
  const signed = await signer.signRequest({ method, host, path, query: textQuery, headers, body, date });
  const { host: _signedHost, ...sent } = signed;
  return send(s3, change({ method, path, query: encodeQuery(query), headers: { ...sent, origin: ORIGIN }, body }));
}

describe('the verifying front', () => {
  let s3;
  before(async () => {
    s3 = await startS3Server({ origin: ORIGIN, credentials: [CREDENTIALS, TEMPORARY], region: REGION, buckets: ['demo'] });
    await s3.seed('demo', 'notes/hello world.txt', 'hello', 'text/plain');
  });
  after(() => s3?.stop());

  test('a correctly signed request reaches the bucket, with CORS headers for the page origin only', async () => {
    const listing = await signedSend(s3, { path: '/demo', query: { 'max-keys': 1000, prefix: 'notes/' } });
    assert.equal(listing.status, 200, listing.text);
    assert.match(listing.text, /<Key>notes\/hello world\.txt<\/Key>/);
    assert.equal(listing.headers['access-control-allow-origin'], ORIGIN);
    assert.equal(listing.headers['access-control-expose-headers'], 'ETag');

    const otherOrigin = await signedSend(s3, {
      path: '/demo/notes/hello%20world.txt', change: (r) => ({ ...r, headers: { ...r.headers, origin: 'http://localhost:4999' } }),
    });
    assert.equal(otherOrigin.text, 'hello');
    assert.equal(otherOrigin.headers['access-control-allow-origin'], undefined);
  });

  test('an upload is stored byte for byte with its content type', async () => {
    const body = Buffer.from([0, 1, 2, 250, 255, 10]);
    const put = await signedSend(s3, {
      method: 'PUT', path: '/demo/up/bytes.bin', body, headers: { 'content-type': 'application/x-test' },
    });
    assert.equal(put.status, 200, put.text);
    const stored = await s3.readObject('demo', 'up/bytes.bin');
    assert.deepEqual(stored.body, body);
    assert.equal(stored.contentType, 'application/x-test');
    assert.equal(put.headers.etag, stored.etag);
    assert.equal(await s3.read('demo', 'up/missing.bin'), null);
  });

  test('preflights are answered for the page origin and refused for any other', async () => {
    const preflight = (origin, method) => send(s3, {
      method: 'OPTIONS', path: '/demo/a.txt',
      headers: { origin, 'access-control-request-method': method, 'access-control-request-headers': 'authorization,content-type,x-amz-date' },
    });
    const allowed = await preflight(ORIGIN, 'PUT');
    assert.equal(allowed.status, 200);
    assert.equal(allowed.headers['access-control-allow-origin'], ORIGIN);
    assert.equal(allowed.headers['access-control-allow-methods'], 'GET, PUT, DELETE, HEAD');
    assert.equal(allowed.headers['access-control-allow-headers'], 'authorization,content-type,x-amz-date');
    assert.ok(Number(allowed.headers['access-control-max-age']) > 0);
    for (const [origin, method] of [['http://localhost:4999', 'GET'], [`${ORIGIN}/`, 'GET'], [ORIGIN, 'POST']]) {
      const refused = await preflight(origin, method);
      assert.equal(refused.status, 403, `${origin} ${method}`);
      assert.equal(refused.code, 'AccessForbidden');
    }
  });

  const sixteenMinutesAgo = () => new Date(Date.now() - 16 * 60 * 1000);
  const refusals = [
    ['a wrong secret', { credentials: { ...CREDENTIALS, secretAccessKey: 'wrong' } }, 403, 'SignatureDoesNotMatch', SIGNATURE_MISMATCH],
    ['an unknown access key', { credentials: { ...CREDENTIALS, accessKeyId: 'AKIDOTHER' } }, 403, 'InvalidAccessKeyId',
      'The AWS Access Key Id you provided does not exist in our records.'],
    ['a host signed without its port', { host: '127.0.0.1' }, 403, 'SignatureDoesNotMatch', SIGNATURE_MISMATCH],
    ['a path changed after signing', { change: (r) => ({ ...r, path: '/demo/notes/other.txt' }) }, 403,
      'SignatureDoesNotMatch', SIGNATURE_MISMATCH],
    ['a query changed after signing', { change: (r) => ({ ...r, query: 'max-keys=1' }) }, 403, 'SignatureDoesNotMatch',
      SIGNATURE_MISMATCH],
    ['a date 16 minutes old', { date: sixteenMinutesAgo() }, 403, 'RequestTimeTooSkewed',
      'The difference between the request time and the current time is too large.'],
    ['an unsigned x-amz header', { change: (r) => ({ ...r, headers: { ...r.headers, 'x-amz-meta-note': 'added' } }) }, 403,
      'AccessDenied', 'There were headers present in the request which were not signed'],
    ['a session token the credentials do not have', { credentials: { ...CREDENTIALS, sessionToken: 'token' } }, 400,
      'InvalidToken', 'The provided token is malformed or otherwise invalid.'],
    ['no authorization at all', { change: (r) => ({ ...r, headers: { origin: ORIGIN } }) }, 403, 'AccessDenied', 'Access Denied'],
  ];
  for (const [name, spoil, status, code, message] of refusals) {
    test(`a request with ${name} is refused with ${code}`, async () => {
      const answer = await signedSend(s3, { path: '/demo', query: { 'max-keys': 1000 }, ...spoil });
      assert.equal(answer.status, status, answer.text);
      assert.equal(answer.code, code);
      assert.equal(answer.message, message);
      assert.match(answer.headers['content-type'], /^application\/xml/);
      assert.equal(answer.headers['access-control-allow-origin'], ORIGIN, 'the page can read the refusal');
    });
  }

  test('a body that does not match its signed hash is refused and not stored', async () => {
    const signedHash = createHash('sha256').update('what was signed').digest('hex');
    const answer = await signedSend(s3, {
      method: 'PUT', path: '/demo/tampered.txt', body: 'what was sent',
      headers: { 'content-type': 'text/plain', 'x-amz-content-sha256': signedHash },
    });
    assert.equal(answer.status, 400);
    assert.equal(answer.code, 'XAmzContentSHA256Mismatch');
    assert.equal(await s3.read('demo', 'tampered.txt'), null);
  });

  describe('presigned URLs', () => {
    const presign = ({ query = {}, expiresIn = 60, date = new Date(), credentials = CREDENTIALS } = {}) =>
      makeSigner({ ...credentials, region: REGION })
        .presignUrl({ host: s3.endpoint, path: '/demo/notes/hello%20world.txt', query, expiresIn, date });
    const fetchUrl = (url) => {
      const { pathname, search } = new URL(url);
      return send(s3, { path: pathname, query: search.slice(1) });
    };

    test('a valid link serves the object, inline when it asks for it', async () => {
      const plain = await fetchUrl(await presign());
      assert.equal(plain.status, 200, plain.text);
      assert.equal(plain.text, 'hello');
      const inline = await fetchUrl(await presign({ query: { 'response-content-disposition': 'inline' } }));
      assert.equal(inline.text, 'hello');
      assert.equal(inline.headers['content-disposition'], 'inline');
    });

    const tamperings = [
      ['a changed signature', (url) => url.replace(/X-Amz-Signature=([0-9a-f])/, (_, c) => `X-Amz-Signature=${c === '0' ? '1' : '0'}`)],
      ['a longer expiry', (url) => url.replace('X-Amz-Expires=60', 'X-Amz-Expires=600')],
      ['an added parameter', (url) => `${url}&response-content-type=text%2Fhtml`],
      ['another object', (url) => url.replace('hello%20world.txt', 'other.txt')],
    ];
    for (const [name, tamper] of tamperings) {
      test(`a link with ${name} is refused`, async () => {
        const answer = await fetchUrl(tamper(await presign()));
        assert.equal(answer.status, 403, answer.text);
        assert.equal(answer.code, 'SignatureDoesNotMatch');
      });
    }

    test('an expired link is refused with "Request has expired"', async () => {
      const answer = await fetchUrl(await presign({ expiresIn: 60, date: new Date(Date.now() - 61_000) }));
      assert.equal(answer.status, 403);
      assert.equal(answer.code, 'AccessDenied');
      assert.equal(answer.message, 'Request has expired');
    });
  });

  test('failNext answers the next request once, with an error document or an empty body', async () => {
    s3.failNext({ status: 503, code: 'SlowDown', message: 'Please reduce your request rate.' });
    const failed = await signedSend(s3, { path: '/demo', query: { 'max-keys': 1000 } });
    assert.deepEqual([failed.status, failed.code, failed.message], [503, 'SlowDown', 'Please reduce your request rate.']);
    s3.failNext({ status: 500, empty: true });
    const empty = await signedSend(s3, { path: '/demo', query: { 'max-keys': 1000 } });
    assert.deepEqual([empty.status, empty.text], [500, '']);
    assert.equal(empty.headers['access-control-allow-origin'], ORIGIN);
    const recovered = await signedSend(s3, { path: '/demo', query: { 'max-keys': 1000 } });
    assert.equal(recovered.status, 200);
    assert.deepEqual(s3.requests.slice(-3).map((r) => r.status), [503, 500, 200]);
  });

  describe('temporary credentials', () => {
    const cases = [
      ['the token signed', TEMPORARY, 200, undefined],
      ['no token', { ...TEMPORARY, sessionToken: undefined }, 403, 'InvalidAccessKeyId'],
      ['another token', { ...TEMPORARY, sessionToken: 'other' }, 400, 'InvalidToken'],
    ];
    for (const [name, credentials, status, code] of cases) {
      test(`a signed request with ${name} answers ${status}`, async () => {
        const answer = await signedSend(s3, { path: '/demo', query: { 'max-keys': 1000 }, credentials });
        assert.equal(answer.status, status, answer.text);
        assert.equal(answer.code, code);
      });
    }

    test('a token sent but left out of the signature is refused', async () => {
      const answer = await signedSend(s3, {
        path: '/demo', query: { 'max-keys': 1000 }, credentials: { ...TEMPORARY, sessionToken: undefined },
        change: (r) => ({ ...r, headers: { ...r.headers, 'x-amz-security-token': TEMPORARY.sessionToken } }),
      });
      assert.equal(answer.status, 403);
      assert.equal(answer.code, 'AccessDenied');
    });

    test('a presigned link carries the token, and works only with it', async () => {
      await s3.seed('demo', 'a.txt', 'temporary');
      const url = await makeSigner({ ...TEMPORARY, region: REGION })
        .presignUrl({ host: s3.endpoint, path: '/demo/a.txt', expiresIn: 60, date: new Date() });
      const { pathname, search } = new URL(url);
      const good = await send(s3, { path: pathname, query: search.slice(1) });
      assert.equal(good.text, 'temporary');
      const withoutToken = search.slice(1).split('&').filter((p) => !p.startsWith('X-Amz-Security-Token=')).join('&');
      const bad = await send(s3, { path: pathname, query: withoutToken });
      assert.deepEqual([bad.status, bad.code], [403, 'InvalidAccessKeyId']);
    });
  });
});

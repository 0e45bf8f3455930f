// Every request the worker signs, and every URL it presigns, must be what
// AWS's own signer computes for the request as the transport sends it.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { initializedWorker, CONNECTION } from './support/load-worker.mjs';
import { makeSigner, encodeQuery } from '../support/smithy-signer.mjs';

const NOW = Date.UTC(2024, 6, 15, 8, 30, 45, 500);
const TOKEN = 'FwoGZXIvYXdzEJr//////////wEaDH+token/with=odd+chars';

// Connections: what the page posts, and the Host header the transport will send.
const PLAIN = { connection: {}, host: 's3.amazonaws.com' };
const WITH_TOKEN_AND_PORT = { connection: { endpoint: 'minio.local:9000', sessionToken: TOKEN }, host: 'minio.local:9000' };
const CAPITALS = { connection: { endpoint: 'S3.EU-West-1.AmazonAWS.com', region: 'eu-west-1' }, host: 's3.eu-west-1.amazonaws.com' };
const PORT_443 = { connection: { endpoint: 'storage.example.com:443', sessionToken: TOKEN }, host: 'storage.example.com' };
const TYPED_WITH_SCHEME = { connection: { endpoint: 'HTTPS://Storage.Example.COM:8443/', bucket: 'Team Files (2024)' }, host: 'storage.example.com:8443' };

const REQUESTS = [
  { name: 'list without prefix', on: PLAIN, action: 'list', payload: {}, method: 'GET', path: '/my-bucket', query: { 'max-keys': '1000' } },
  { name: 'list with a prefix', on: WITH_TOKEN_AND_PORT, action: 'list', payload: { prefix: 'photos/2024/', maxKeys: 50 }, method: 'GET', path: '/my-bucket', query: { 'max-keys': '50', prefix: 'photos/2024/' } },
  { name: 'list on a bucket name that needs encoding', on: TYPED_WITH_SCHEME, action: 'list', payload: { prefix: 'a b' }, method: 'GET', path: '/Team%20Files%20%282024%29', query: { 'max-keys': '1000', prefix: 'a b' } },
  { name: 'get a key with spaces and parentheses', on: PLAIN, action: 'get', payload: { key: 'photos/2024/a b(1).jpg' }, method: 'GET', path: '/my-bucket/photos/2024/a%20b%281%29.jpg' },
  { name: 'get a non-ASCII key with a token', on: WITH_TOKEN_AND_PORT, action: 'get', payload: { key: 'reports/Übersicht ✓.txt' }, method: 'GET', path: '/my-bucket/reports/%C3%9Cbersicht%20%E2%9C%93.txt' },
  { name: 'get from an endpoint typed in capitals', on: CAPITALS, action: 'get', payload: { key: "it's!*~.txt" }, method: 'GET', path: '/my-bucket/it%27s%21%2A~.txt' },
  { name: 'delete a key with leading, doubled and trailing slashes', on: PLAIN, action: 'delete', payload: { key: '/leading//doubled/' }, method: 'DELETE', path: '/my-bucket//leading//doubled/' },
  { name: 'delete on port 443 spelt out', on: PORT_443, action: 'delete', payload: { key: 'x+y=z&w%.bin' }, method: 'DELETE', path: '/my-bucket/x%2By%3Dz%26w%25.bin' },
  { name: 'put with a content type', on: PLAIN, action: 'put', payload: { key: 'docs/read me.txt', contentType: 'text/plain; charset=utf-8' }, method: 'PUT', path: '/my-bucket/docs/read%20me.txt', body: 'hello, wörld' },
  { name: 'put with a token on a port', on: WITH_TOKEN_AND_PORT, action: 'put', payload: { key: 'é/ü', contentType: 'image/png' }, method: 'PUT', path: '/my-bucket/%C3%A9/%C3%BC', body: '\u0000\u0001binary' },
  { name: 'put on a typed scheme, capitals and a port', on: TYPED_WITH_SCHEME, action: 'put', payload: { key: 'a', contentType: 'application/json' }, method: 'PUT', path: '/Team%20Files%20%282024%29/a', body: '{}' },
  { name: 'put an empty body', on: PORT_443, action: 'put', payload: { key: 'empty', contentType: 'text/plain' }, method: 'PUT', path: '/my-bucket/empty', body: '' },
];

const PRESIGNS = [
  { name: 'a shared link', on: PLAIN, payload: { key: 'photos/a b(1).jpg', expiresIn: 600 }, path: '/my-bucket/photos/a%20b%281%29.jpg', expiresIn: 600 },
  { name: 'an inline link with a token', on: WITH_TOKEN_AND_PORT, payload: { key: 'Übersicht.pdf', expiresIn: 300, inline: true }, path: '/my-bucket/%C3%9Cbersicht.pdf', expiresIn: 300, query: { 'response-content-disposition': 'inline' } },
  { name: 'an endpoint in capitals', on: CAPITALS, payload: { key: '/x//y', expiresIn: 300 }, path: '/my-bucket//x//y', expiresIn: 300 },
  { name: 'port 443 spelt out, with a token', on: PORT_443, payload: { key: "it's", expiresIn: 45, inline: true }, path: '/my-bucket/it%27s', expiresIn: 45, query: { 'response-content-disposition': 'inline' } },
  { name: 'a typed scheme, capitals and a port', on: TYPED_WITH_SCHEME, payload: { key: 'k' }, path: '/Team%20Files%20%282024%29/k', expiresIn: 600 },
];

function signerFor({ connection }) {
  const held = { ...CONNECTION, ...connection };
  return makeSigner({ ...held, sessionToken: held.sessionToken.trim() });
}

// Runs one operation and returns the URL and headers that went to the transport.
async function sendThroughWorker(worker, { action, payload, body }) {
  if (action !== 'put') {
    const reply = await worker.call(action, payload);
    assert.equal(reply.type, 'result', reply.error);
    const [{ url, init }] = worker.fetchCalls;
    return { url, method: init.method, headers: { ...init.headers } };
  }
  const content = new TextEncoder().encode(body).buffer;
  const sent = worker.nextUpload();
  const reply = worker.call('put', { ...payload, content });
  const xhr = await sent;
  xhr.respond(200, '');
  assert.equal((await reply).type, 'result');
  return { url: xhr.opened.url, method: xhr.opened.method, headers: Object.fromEntries(xhr.headers) };
}

describe('signed requests agree with AWS\'s signer', () => {
  for (const row of REQUESTS) {
    test(row.name, async () => {
      const worker = await initializedWorker(row.on.connection, { now: NOW });
      const sent = await sendThroughWorker(worker, row);

      const query = row.query ?? {};
      const queryText = encodeQuery(query);
      assert.equal(sent.url, `https://${row.on.host}${row.path}${queryText ? `?${queryText}` : ''}`);
      assert.equal(sent.method, row.method);

      const headers = row.action === 'put' ? { 'content-type': row.payload.contentType } : {};
      const expected = await signerFor(row.on).signRequest({
        method: row.method,
        host: row.on.host,
        path: row.path,
        query,
        headers,
        body: row.body === undefined ? undefined : new TextEncoder().encode(row.body),
        date: new Date(NOW),
      });
      delete expected.host; // signed, but written by the transport
      assert.deepEqual(sent.headers, { ...expected });
    });
  }
});

describe('presigned URLs agree with AWS\'s signer', () => {
  for (const row of PRESIGNS) {
    test(row.name, async () => {
      const worker = await initializedWorker(row.on.connection, { now: NOW });
      const url = await worker.request('presign', row.payload);
      const expected = await signerFor(row.on).presignUrl({
        host: row.on.host,
        path: row.path,
        query: row.query,
        expiresIn: row.expiresIn,
        date: new Date(NOW),
      });
      assert.equal(url, expected);
    });
  }
});

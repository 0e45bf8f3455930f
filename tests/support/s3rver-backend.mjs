// s3rver as the storage behind the verifying front: in-process, plain HTTP on
// loopback, a fresh directory each time. It speaks S3 but checks nothing of
// Signature Version 4 beyond a known access key, so requests to it are simply
// signed for its built-in account.
import { Buffer } from 'node:buffer';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { escapeUri } from '@smithy/core/protocols';
import S3rver from 's3rver';
import { makeSigner } from './smithy-signer.mjs';

const BUILT_IN_ACCOUNT = { accessKeyId: 'S3RVER', secretAccessKey: 'S3RVER' };

const encodeQuery = (pairs) => pairs.map(([name, value]) => `${escapeUri(name)}=${escapeUri(value)}`).join('&');
const objectPath = (bucket, key) => `/${escapeUri(bucket)}/${String(key).split('/').map(escapeUri).join('/')}`;

export async function readBody(stream) {
  const chunks = [];
  for await (const chunk of stream) chunks.push(chunk);
  return Buffer.concat(chunks);
}

/**
 * startS3rverBackend({ region, buckets }) resolves with {
 *   request({ method, path, pairs, body, contentType }) -> { status, headers, body }
 *                      `path` still encoded, `pairs` the decoded query
 *   seed(bucket, key, body, contentType?)
 *   readObject(bucket, key) -> { body, contentType, etag } | null
 *   stop()
 * }
 */
export async function startS3rverBackend({ region, buckets }) {
  const directory = mkdtempSync(join(tmpdir(), 'pemtrix-s3rver-'));
  const server = new S3rver({
    address: '127.0.0.1', port: 0, silent: true, directory, vhostBuckets: false,
    configureBuckets: buckets.map((name) => ({ name })),
  });
  const agent = new http.Agent({ keepAlive: false });
  async function stop() {
    if (server.httpServer?.listening) await server.close();
    agent.destroy();
    rmSync(directory, { recursive: true, force: true });
  }

  let port;
  try {
    ({ port } = await server.run());
  } catch (error) {
    await stop();
    throw error;
  }
  const host = `127.0.0.1:${port}`;
  const signer = makeSigner({ ...BUILT_IN_ACCOUNT, region });

  async function request({ method, path, pairs = [], body = Buffer.alloc(0), contentType }) {
    const headers = await signer.signRequest({
      method, host, path, query: Object.fromEntries(pairs),
      headers: {
        'x-amz-content-sha256': createHash('sha256').update(body).digest('hex'),
        ...(contentType ? { 'content-type': contentType } : {}),
      },
      date: new Date(),
    });
    const query = encodeQuery(pairs);
    return new Promise((resolve, reject) => {
      const outgoing = http.request({
        host: '127.0.0.1', port, method, agent,
        path: query ? `${path}?${query}` : path,
        headers: { ...headers, 'content-length': body.length },
      }, (response) => {
        readBody(response).then((bytes) => resolve({ status: response.statusCode, headers: response.headers, body: bytes }), reject);
      });
      outgoing.on('error', reject);
      outgoing.end(body);
    });
  }

  return {
    request,
    async seed(bucket, key, content, contentType = 'application/octet-stream') {
      const answer = await request({ method: 'PUT', path: objectPath(bucket, key), body: Buffer.from(content), contentType });
      if (answer.status !== 200) throw new Error(`Seeding s3://${bucket}/${key} into s3rver failed (${answer.status}): ${answer.body}`);
    },
    async readObject(bucket, key) {
      const answer = await request({ method: 'GET', path: objectPath(bucket, key) });
      if (answer.status === 404) return null;
      if (answer.status !== 200) throw new Error(`Reading s3://${bucket}/${key} from s3rver failed (${answer.status}): ${answer.body}`);
      return { body: answer.body, contentType: answer.headers['content-type'], etag: answer.headers.etag };
    },
    stop,
  };
}

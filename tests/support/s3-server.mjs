// A local S3-compatible endpoint for tests that really checks signatures.
//
// s3rver stores the objects and speaks the S3 protocol, but it does not verify
// Signature Version 4 at all. So it listens on plain HTTP behind a front on
// HTTPS that does what S3 does first: answers CORS preflights for one origin,
// verifies each request with an independent signer, and answers failures with
// S3's XML error documents. Only verified requests reach s3rver.
import https from 'node:https';
import { errorDocument, errors, S3Error } from './s3-errors.mjs';
import { readBody, startS3rverBackend } from './s3rver-backend.mjs';
import { makeVerifier, parseQuery } from './sigv4-verifier.mjs';
import { makeLoopbackCertificate } from './tls-certificate.mjs';

const CORS_METHODS = ['GET', 'PUT', 'DELETE', 'HEAD'];
const CORS_MAX_AGE_S = 3000;
// Not passed on from s3rver: hop-by-hop headers, and its own CORS answer,
// which the front replaces with the bucket's rule.
const DROPPED_RESPONSE_HEADERS = /^(connection|keep-alive|transfer-encoding|date|access-control-.*|vary)$/i;

/**
 * startS3Server({ origin, credentials: { accessKeyId, secretAccessKey, sessionToken? }, region, buckets })
 * resolves with {
 *   endpoint      '127.0.0.1:PORT', the HTTPS front
 *   spki          the certificate's pin for --ignore-certificate-errors-spki-list
 *   certificate   the certificate (PEM), for node clients to trust as their CA
 *   seed(bucket, key, body, contentType?)   stores an object, bypassing the front
 *   read(bucket, key)        the object's bytes, or null when there is none
 *   readObject(bucket, key)  { body, contentType, etag }, or null
 *   failNext(answer)  the next request (preflights aside) gets { status, code, message }
 *                     as an S3 error document, or { status, empty: true } with no body;
 *                     with cors: false the answer carries no CORS headers, as some
 *                     services answer a refused credential, so the browser withholds it
 *   respondNext({ status = 200, body, contentType = 'application/xml' })
 *                     the next request (preflights aside) gets exactly this answer,
 *                     unverified: for answers no real S3 would send
 *   holdNext()        the next request (preflights aside) waits until the returned
 *                     release() is called, then goes on as usual
 *   requests          every request that reached the front, in order:
 *                     { method, path, rawQuery, query, headers, status, error? }
 *   stop()
 * }
 * `origin` is the one page origin the bucket's CORS rule admits, matched exactly;
 * `credentials` may also be a list, for a bucket open to several keys.
 */
export async function startS3Server({ origin, credentials, region = 'us-east-1', buckets = [] }) {
  const { key, cert, spki } = makeLoopbackCertificate();
  const backend = await startS3rverBackend({ region, buckets });
  const verify = makeVerifier({ credentials, region });
  const requests = [];
  let armedAnswer = null;
  let nextHold = null;

  function corsHeaders(request) {
    if (request.headers.origin !== origin) return {};
    return { 'access-control-allow-origin': origin, 'access-control-expose-headers': 'ETag', vary: 'Origin' };
  }

  function send(response, status, headers, body) {
    response.writeHead(status, headers);
    response.end(body);
  }

  function sendError(request, response, entry, error, { cors = true } = {}) {
    entry.status = error.status;
    entry.error = error.code;
    const body = request.method === 'HEAD' ? undefined : errorDocument(error.code, error.message, error.details);
    send(response, error.status, { ...(cors ? corsHeaders(request) : {}), 'content-type': 'application/xml' }, body);
  }

  function answerPreflight(request, response, entry) {
    const method = request.headers['access-control-request-method'];
    if (request.headers.origin !== origin || !CORS_METHODS.includes(method)) {
      sendError(request, response, entry, errors.corsRefused());
      return;
    }
    entry.status = 200;
    const requested = request.headers['access-control-request-headers'];
    send(response, 200, {
      ...corsHeaders(request),
      'access-control-allow-methods': CORS_METHODS.join(', '),
      ...(requested ? { 'access-control-allow-headers': requested } : {}),
      'access-control-max-age': String(CORS_MAX_AGE_S),
      vary: 'Origin, Access-Control-Request-Headers, Access-Control-Request-Method',
    });
  }

  function answerArmed(request, response, entry, answer) {
    if (answer.empty) {
      entry.status = answer.status;
      send(response, answer.status, corsHeaders(request));
    } else if (answer.body !== undefined) {
      entry.status = answer.status;
      send(response, answer.status, { ...corsHeaders(request), 'content-type': answer.contentType }, answer.body);
    } else {
      sendError(request, response, entry, new S3Error(answer.status, answer.code, answer.message), { cors: answer.cors !== false });
    }
  }

  async function forward(request, response, entry, pairs, body) {
    const bucketPairs = await verify({ method: request.method, path: entry.path, pairs, headers: request.headers, body, now: new Date() });
    const answer = await backend.request({
      method: request.method, path: entry.path, pairs: bucketPairs, body, contentType: request.headers['content-type'],
    });
    entry.status = answer.status;
    const headers = Object.fromEntries(Object.entries(answer.headers).filter(([name]) => !DROPPED_RESPONSE_HEADERS.test(name)));
    send(response, answer.status, { ...headers, ...corsHeaders(request) }, answer.body);
  }

  async function handle(request, response) {
    const body = await readBody(request);
    const at = request.url.indexOf('?');
    const path = at < 0 ? request.url : request.url.slice(0, at);
    const rawQuery = at < 0 ? '' : request.url.slice(at + 1);
    const entry = { method: request.method, path, rawQuery, query: {}, headers: request.headers, status: undefined };
    requests.push(entry);
    try {
      const pairs = parseQuery(rawQuery);
      entry.query = Object.fromEntries(pairs);
      if (request.method === 'OPTIONS') return answerPreflight(request, response, entry);
      if (nextHold) {
        const hold = nextHold;
        nextHold = null;
        await hold;
      }
      if (armedAnswer) {
        const answer = armedAnswer;
        armedAnswer = null;
        return answerArmed(request, response, entry, answer);
      }
      return await forward(request, response, entry, pairs, body);
    } catch (error) {
      if (error instanceof S3Error) return sendError(request, response, entry, error);
      // A fault of this test server, not of the request: say so loudly.
      console.error('s3-server: internal error', error);
      return sendError(request, response, entry, new S3Error(500, 'InternalError', `Test server fault: ${error.message}`));
    }
  }

  const front = https.createServer({ key, cert }, (request, response) => {
    // Only reading the body can fail here: the client went away mid-request.
    handle(request, response).catch(() => response.destroy());
  });
  try {
    await new Promise((resolve, reject) => {
      front.once('error', reject);
      front.listen(0, '127.0.0.1', resolve);
    });
  } catch (error) {
    await backend.stop();
    throw error;
  }

  let stopped = false;
  return {
    endpoint: `127.0.0.1:${front.address().port}`,
    spki,
    certificate: cert,
    requests,
    seed: backend.seed,
    readObject: backend.readObject,
    async read(bucket, objectKey) {
      return (await backend.readObject(bucket, objectKey))?.body ?? null;
    },
    failNext(failure) {
      armedAnswer = failure;
    },
    respondNext({ status = 200, body, contentType = 'application/xml' }) {
      armedAnswer = { status, body: String(body), contentType };
    },
    holdNext() {
      let release;
      nextHold = new Promise((resolve) => { release = resolve; });
      return release;
    },
    async stop() {
      if (stopped) return;
      stopped = true;
      const closed = new Promise((resolve) => front.close(resolve));
      // Browsers keep connections open; they must not hold the close up.
      front.closeAllConnections();
      await closed;
      await backend.stop();
    },
  };
}

// Checks a request the way S3 does before it acts on it: the Signature
// Version 4 signature (header or presigned form) recomputed by an independent
// signer over the request as received, the body hash, the clock, the expiry
// and the session token. A failure is an S3Error carrying S3's code.
import { createHash } from 'node:crypto';
import { S3Error, errors } from './s3-errors.mjs';
import { amzDateToDate, makeSigner } from './smithy-signer.mjs';

const ALGORITHM = 'AWS4-HMAC-SHA256';
const MAX_SKEW_MS = 15 * 60 * 1000;
const MAX_PRESIGN_S = 7 * 24 * 60 * 60;
export const PRESIGN_PARAMETERS = new Set([
  'X-Amz-Algorithm', 'X-Amz-Credential', 'X-Amz-Date', 'X-Amz-Expires',
  'X-Amz-SignedHeaders', 'X-Amz-Signature', 'X-Amz-Security-Token',
]);

/** Raw query text to [name, value] pairs, percent-decoded ("+" stays "+", as S3 reads it). */
export function parseQuery(text) {
  if (!text) return [];
  try {
    return text.split('&').filter(Boolean).map((pair) => {
      const at = pair.indexOf('=');
      const [name, value] = at < 0 ? [pair, ''] : [pair.slice(0, at), pair.slice(at + 1)];
      return [decodeURIComponent(name), decodeURIComponent(value)];
    });
  } catch {
    throw errors.invalidUri();
  }
}

// The record the signer takes: a repeated name becomes a list of values.
function queryRecord(pairs) {
  const record = {};
  for (const [name, value] of pairs) {
    if (!(name in record)) record[name] = value;
    else record[name] = [record[name], value].flat();
  }
  return record;
}

const isoSeconds = (date) => date.toISOString().replace(/\.\d+Z$/, 'Z');
const sha256Hex = (bytes) => createHash('sha256').update(bytes).digest('hex');
const headerText = (value) => (Array.isArray(value) ? value.join(',') : value);

function parseCredential(text, fail) {
  const parts = String(text).split('/');
  if (parts.length !== 5 || parts[3] !== 's3' || parts[4] !== 'aws4_request') {
    throw fail(`the Credential is mal-formed; expecting "<YOUR-AKID>/YYYYMMDD/REGION/SERVICE/aws4_request".`);
  }
  const [accessKeyId, dateStamp, region] = parts;
  return { accessKeyId, dateStamp, region };
}

/**
 * makeVerifier({ credentials, region }) gives verify({ method, path, pairs,
 * headers, body, now }), which resolves with the query pairs meant for the
 * bucket (presign parameters taken out) or rejects with an S3Error.
 * `credentials` is one { accessKeyId, secretAccessKey, sessionToken? } or a
 * list of them (keys S3 would know); `headers` are node's (names in lower
 * case); `path` is the path exactly as received, still encoded.
 */
export function makeVerifier({ credentials, region }) {
  const known = new Map([credentials].flat().map((record) => [record.accessKeyId, {
    signer: makeSigner({ ...record, region }),
    token: record.sessionToken || '',
  }]));

  // The key's signer and token; the region must be the bucket's.
  function identify(credential, fail) {
    const key = known.get(credential.accessKeyId);
    if (!key) throw errors.unknownAccessKey(credential.accessKeyId);
    if (credential.region !== region) throw fail(`the region '${credential.region}' is wrong; expecting '${region}'`);
    return key;
  }

  // Temporary credentials are only valid together with their token.
  function checkToken(key, accessKeyId, provided) {
    if (key.token && provided === undefined) throw errors.unknownAccessKey(accessKeyId);
    if (provided !== undefined && provided !== key.token) throw errors.invalidToken();
  }

  async function verifyHeaderSigned({ method, path, pairs, headers, body, now }) {
    const malformed = (why) => errors.malformedAuthorization(why);
    const match = /^AWS4-HMAC-SHA256 (.*)$/s.exec(headers.authorization);
    if (!match) throw new S3Error(400, 'InvalidArgument', 'Unsupported Authorization Type');
    const fields = Object.fromEntries(match[1].split(',').map((part) => {
      const text = part.trim();
      const at = text.indexOf('=');
      return [text.slice(0, at), text.slice(at + 1)];
    }));
    for (const name of ['Credential', 'SignedHeaders', 'Signature']) {
      if (!fields[name]) throw malformed(`missing ${name}.`);
    }
    const credential = parseCredential(fields.Credential, malformed);
    const key = identify(credential, malformed);

    const amzDate = headers['x-amz-date'];
    let requestTime;
    try { requestTime = amzDateToDate(amzDate); } catch { throw errors.missingDate(); }
    if (Math.abs(now - requestTime) > MAX_SKEW_MS) throw errors.timeTooSkewed(amzDate, isoSeconds(now));
    if (credential.dateStamp !== amzDate.slice(0, 8)) {
      throw malformed(`the date in the Credential '${credential.dateStamp}' is not the date of x-amz-date '${amzDate}'.`);
    }

    const signedNames = fields.SignedHeaders.split(';');
    const unsigned = Object.keys(headers).filter((name) => name.startsWith('x-amz-') && !signedNames.includes(name));
    if (unsigned.length) throw errors.headersNotSigned(unsigned);
    if (!signedNames.includes('host')) throw malformed('the host header must be signed.');

    const provided = headers['x-amz-content-sha256'];
    if (provided === undefined) throw errors.missingContentSha256();
    // The worker always hashes what it sends, so UNSIGNED-PAYLOAD is refused here too.
    const computed = sha256Hex(body);
    if (provided !== computed) throw errors.contentSha256Mismatch(provided, computed);
    checkToken(key, credential.accessKeyId, headers['x-amz-security-token']);

    const toSign = {};
    for (const name of signedNames) {
      if (name !== 'host' && headers[name] !== undefined) toSign[name] = headerText(headers[name]);
    }
    const expected = await key.signer.signRequest({
      method, host: headers.host, path, query: queryRecord(pairs), headers: toSign, date: requestTime,
    });
    const expectedFields = /SignedHeaders=([^,]*), Signature=([0-9a-f]+)$/.exec(expected.authorization);
    if (expectedFields[1] !== fields.SignedHeaders || expectedFields[2] !== fields.Signature) {
      throw errors.signatureMismatch(credential.accessKeyId, fields.Signature);
    }
    return pairs;
  }

  async function verifyPresigned({ method, path, pairs, headers, now }) {
    const fail = (why) => errors.queryParameters(why);
    const params = Object.fromEntries(pairs.filter(([name]) => PRESIGN_PARAMETERS.has(name)));
    const rest = pairs.filter(([name]) => !PRESIGN_PARAMETERS.has(name));
    if (params['X-Amz-Algorithm'] !== ALGORITHM) throw fail(`X-Amz-Algorithm only supports "${ALGORITHM}"`);
    const required = ['X-Amz-Credential', 'X-Amz-Signature', 'X-Amz-Date', 'X-Amz-SignedHeaders', 'X-Amz-Expires'];
    if (required.some((name) => params[name] === undefined)) {
      throw fail('Query-string authentication version 4 requires the X-Amz-Algorithm, X-Amz-Credential, '
        + 'X-Amz-Signature, X-Amz-Date, X-Amz-SignedHeaders, and X-Amz-Expires parameters.');
    }
    const credential = parseCredential(params['X-Amz-Credential'],
      (why) => fail(`Error parsing the X-Amz-Credential parameter; ${why}`));
    const key = identify(credential, (why) => fail(`Error parsing the X-Amz-Credential parameter; ${why}`));

    let signedAt;
    try { signedAt = amzDateToDate(params['X-Amz-Date']); } catch {
      throw fail('X-Amz-Date must be in the ISO8601 Long Format "yyyyMMdd\'T\'HHmmss\'Z\'"');
    }
    const expiresText = params['X-Amz-Expires'];
    if (!/^\d+$/.test(expiresText)) throw fail('X-Amz-Expires should be a number');
    const expiresIn = Number(expiresText);
    if (expiresIn > MAX_PRESIGN_S) throw fail('X-Amz-Expires must be less than a week (in seconds) that is 604800');
    const expiresAt = new Date(signedAt.getTime() + expiresIn * 1000);
    if (now > expiresAt) throw errors.expired(expiresText, isoSeconds(expiresAt), isoSeconds(now));
    checkToken(key, credential.accessKeyId, params['X-Amz-Security-Token']);

    // The signer rebuilds every presign parameter from the values it is given,
    // so a changed expiry, date, credential or extra parameter changes the signature.
    const expectedUrl = await key.signer.presignUrl({
      method, host: headers.host, path, query: queryRecord(rest), expiresIn, date: signedAt,
    });
    const expected = new URL(expectedUrl).searchParams;
    if (expected.get('X-Amz-Signature') !== params['X-Amz-Signature']
      || expected.get('X-Amz-SignedHeaders') !== params['X-Amz-SignedHeaders']) {
      throw errors.signatureMismatch(credential.accessKeyId, params['X-Amz-Signature']);
    }
    return rest;
  }

  return async function verify(request) {
    const presigned = request.pairs.some(([name]) => name === 'X-Amz-Algorithm' || name === 'X-Amz-Signature');
    const headerSigned = request.headers.authorization !== undefined;
    if (presigned && headerSigned) {
      throw new S3Error(400, 'InvalidArgument', 'Only one auth mechanism allowed; only the X-Amz-Algorithm query '
        + 'parameter, Signature query string parameter or the Authorization header should be specified');
    }
    if (headerSigned) return verifyHeaderSigned(request);
    if (presigned) return verifyPresigned(request);
    throw errors.accessDenied();
  };
}

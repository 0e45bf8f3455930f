// An independent Signature Version 4 signer for tests: AWS's own
// @smithy/signature-v4, set up the way S3 signs (paths used as sent, not
// encoded again or normalised). Tests and the verifying test server compare
// what the worker produced against what this signer computes.
import { createHash, createHmac } from 'node:crypto';
import { SignatureV4 } from '@smithy/signature-v4';
import { escapeUri } from '@smithy/core/protocols';

export const UNSIGNED_PAYLOAD = 'UNSIGNED-PAYLOAD';
const CONTENT_SHA256 = 'x-amz-content-sha256';

function toBuffer(data) {
  if (typeof data === 'string') return Buffer.from(data, 'utf8');
  if (ArrayBuffer.isView(data)) return Buffer.from(data.buffer, data.byteOffset, data.byteLength);
  return Buffer.from(data);
}

// The hash class smithy expects: SHA-256 without a secret, HMAC-SHA256 with one.
class Sha256 {
  constructor(secret) {
    this.secret = secret === undefined ? undefined : toBuffer(secret);
    this.reset();
  }

  update(data) {
    this.hash.update(toBuffer(data));
  }

  async digest() {
    return new Uint8Array(this.hash.digest());
  }

  reset() {
    this.hash = this.secret === undefined ? createHash('sha256') : createHmac('sha256', this.secret);
  }
}

// Query record to URL query text: encoded names in character-code order, as S3 signs them.
export function encodeQuery(query) {
  return Object.entries(query)
    .map(([name, value]) => [escapeUri(name), escapeUri(String(value))])
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([name, value]) => `${name}=${value}`)
    .join('&');
}

// smithy silently drops query values that are not text ({ 'max-keys': 1000 }
// would be signed without the parameter), so convert them first.
function asTextValues(query) {
  return Object.fromEntries(Object.entries(query).map(([name, value]) => [name, String(value)]));
}

// "20130524T000000Z" to the Date it names.
export function amzDateToDate(amzDate) {
  const match = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(amzDate);
  if (!match) throw new Error(`Not an x-amz-date value: ${JSON.stringify(amzDate)}`);
  const [, year, month, day, hour, minute, second] = match.map(Number);
  return new Date(Date.UTC(year, month - 1, day, hour, minute, second));
}

/**
 * makeSigner({ accessKeyId, secretAccessKey, sessionToken, region }) gives:
 *
 * signRequest({ method, host, path, query, headers, body, date }) -> headers
 *   Signs host plus every given header (names in lower case), adds x-amz-date,
 *   x-amz-security-token (when a token is set), x-amz-content-sha256 and
 *   authorization. `host` is the Host header as sent; `path` is signed as
 *   given. A given x-amz-content-sha256 is signed as it stands and the body is
 *   then not hashed; otherwise the body (bytes or text; none for an empty
 *   body) is hashed.
 *
 * presignUrl({ method, host, path, query, expiresIn, date }) -> URL text
 *   An UNSIGNED-PAYLOAD presigned URL that signs only the host; `query` holds
 *   extra parameters such as response-content-disposition.
 */
export function makeSigner({ accessKeyId, secretAccessKey, sessionToken, region }) {
  const signer = new SignatureV4({
    service: 's3',
    region,
    credentials: { accessKeyId, secretAccessKey, sessionToken: sessionToken || undefined },
    sha256: Sha256,
    uriEscapePath: false,
  });

  return {
    async signRequest({ method, host, path, query = {}, headers = {}, body, date }) {
      const signed = await signer.sign(
        { method, protocol: 'https:', hostname: host, path, query: asTextValues(query), headers: { ...headers, host }, body },
        { signingDate: date },
      );
      return signed.headers;
    },

    async presignUrl({ method = 'GET', host, path, query = {}, expiresIn, date }) {
      // Without the header smithy would hash the (absent) body; it must be
      // neither signed nor moved into the query.
      const onlyHere = new Set([CONTENT_SHA256]);
      const presigned = await signer.presign(
        { method, protocol: 'https:', hostname: host, path, query: asTextValues(query), headers: { host, [CONTENT_SHA256]: UNSIGNED_PAYLOAD } },
        { signingDate: date, expiresIn, unsignableHeaders: onlyHere, unhoistableHeaders: onlyHere },
      );
      return `https://${host}${path}?${encodeQuery(presigned.query)}`;
    },
  };
}

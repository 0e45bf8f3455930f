// S3's error answers as the service writes them: a status and an XML
// document whose Code and Message the page turns into "Code: Message".
import { randomBytes } from 'node:crypto';

// Thrown by the verifying front; `details` become extra elements of the
// document, as S3 adds AWSAccessKeyId, SignatureProvided and the like.
export class S3Error extends Error {
  constructor(status, code, message, details = {}) {
    super(message);
    this.status = status;
    this.code = code;
    this.details = details;
  }
}

const escapeXml = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

export function errorDocument(code, message, details = {}) {
  const extra = Object.entries(details)
    .map(([name, value]) => `<${name}>${escapeXml(value)}</${name}>`)
    .join('');
  const requestId = randomBytes(8).toString('hex').toUpperCase();
  return '<?xml version="1.0" encoding="UTF-8"?>\n'
    + `<Error><Code>${escapeXml(code)}</Code><Message>${escapeXml(message)}</Message>${extra}`
    + `<RequestId>${requestId}</RequestId><HostId>${requestId}</HostId></Error>`;
}

// The failures the front reports, with S3's own codes, statuses and wording.
export const errors = {
  accessDenied: () => new S3Error(403, 'AccessDenied', 'Access Denied'),
  corsRefused: () => new S3Error(403, 'AccessForbidden',
    'CORSResponse: This CORS request is not allowed. This is usually because the evalution of Origin, '
    + 'request method / Access-Control-Request-Method or Access-Control-Request-Headers are not '
    + "whitelisted by the resource's CORS spec."),
  unknownAccessKey: (accessKeyId) => new S3Error(403, 'InvalidAccessKeyId',
    'The AWS Access Key Id you provided does not exist in our records.', { AWSAccessKeyId: accessKeyId }),
  signatureMismatch: (accessKeyId, signatureProvided) => new S3Error(403, 'SignatureDoesNotMatch',
    'The request signature we calculated does not match the signature you provided. Check your key and signing method.',
    { AWSAccessKeyId: accessKeyId, SignatureProvided: signatureProvided }),
  expired: (expiresIn, expiresAt, serverTime) => new S3Error(403, 'AccessDenied', 'Request has expired',
    { 'X-Amz-Expires': expiresIn, Expires: expiresAt, ServerTime: serverTime }),
  timeTooSkewed: (requestTime, serverTime) => new S3Error(403, 'RequestTimeTooSkewed',
    'The difference between the request time and the current time is too large.',
    { RequestTime: requestTime, ServerTime: serverTime, MaxAllowedSkewMilliseconds: 900000 }),
  missingDate: () => new S3Error(403, 'AccessDenied', 'AWS authentication requires a valid Date or x-amz-date header'),
  headersNotSigned: (names) => new S3Error(403, 'AccessDenied',
    'There were headers present in the request which were not signed', { HeadersNotSigned: names.join(', ') }),
  malformedAuthorization: (why) => new S3Error(400, 'AuthorizationHeaderMalformed',
    `The authorization header is malformed; ${why}`),
  queryParameters: (why) => new S3Error(400, 'AuthorizationQueryParametersError', why),
  missingContentSha256: () => new S3Error(400, 'InvalidRequest',
    'Missing required header for this request: x-amz-content-sha256'),
  contentSha256Mismatch: (provided, computed) => new S3Error(400, 'XAmzContentSHA256Mismatch',
    "The provided 'x-amz-content-sha256' header does not match what was computed.",
    { ClientComputedContentSHA256: provided, S3ComputedContentSHA256: computed }),
  invalidToken: () => new S3Error(400, 'InvalidToken', 'The provided token is malformed or otherwise invalid.'),
  invalidUri: () => new S3Error(400, 'InvalidURI', "Couldn't parse the specified URI."),
};

"use strict";

// The signing worker. It alone holds one connection's credentials: the page
// posts the connection once, and from then on asks for S3 operations by name.
// Every request is signed here with Signature Version 4 and sent straight to
// the bucket's endpoint; the secret never goes back to the page (except as an
// exported client key while the connection still allows it).

const ALGORITHM = "AWS4-HMAC-SHA256";
const SERVICE = "s3";
const SCOPE_TERMINATOR = "aws4_request";
const UNSIGNED_PAYLOAD = "UNSIGNED-PAYLOAD";
const DEFAULT_CONTENT_TYPE = "application/octet-stream";
const MAX_LIST_KEYS = 1000;
const MAX_PRESIGN_EXPIRY_SECONDS = 600;
const MIN_PRESIGN_EXPIRY_SECONDS = 1;

const ENDPOINT_PATTERN = /^[A-Za-z0-9.-]+(?::[0-9]+)?$/;
const REGION_PATTERN = /^[A-Za-z0-9-]+$/;
// Segments a URL parser folds away ("." and "..", percent-encoded dots too),
// so the path it sends would no longer be the path that was signed.
const DOT_SEGMENT_PATTERN = /^(?:\.|%2e){1,2}$/i;

const UPLOAD_FAILED_MESSAGE = "Upload failed. Check the network connection and bucket CORS settings.";
// The platform's own text for a refused header value quotes the value, which
// may be the Authorization header or the session token.
const HEADERS_REFUSED_MESSAGE = "The request headers could not be set. Check the credentials for unusual characters.";
// Control characters cannot travel in a request header (the access key ID
// and the session token do), and the secret is held to the same rule.
const CONTROL_CHARACTER_PATTERN = /[\u0000-\u001f\u007f]/;
const CREDENTIAL_FIELD_NAMES = [
  ["accessKeyId", "access key ID"],
  ["secretAccessKey", "secret access key"],
  ["sessionToken", "session token"],
];

const UTF8 = new TextEncoder();
// SHA-256 of the empty byte sequence: what a request without a body signs.
const EMPTY_BODY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The worker credentials: nothing until `initialize` succeeds, nothing again after `clear`.
let credentials = null;

const OPERATIONS = new Map([
  ["initialize", initialize],
  ["list", list],
  ["put", put],
  ["get", get],
  ["delete", deleteObject],
  ["presign", presign],
  ["exportKey", exportKey],
  ["lockExport", lockExport],
  ["clear", clear],
]);

self.addEventListener("message", (event) => {
  dispatch(event.data);
});

// ---------------------------------------------------------------------------
// Dispatcher

async function dispatch(data) {
  const { id, action, payload } = data || {};
  try {
    const result = await runOperation(action, payload || {}, id);
    const reply = { id, type: "result" };
    if (result !== undefined) reply.result = result;
    self.postMessage(reply);
  } catch (error) {
    self.postMessage({ id, type: "error", error: errorText(error) });
  }
}

async function runOperation(action, payload, id) {
  const operation = OPERATIONS.get(action);
  if (!operation) throw new Error("Unsupported worker operation");
  if (action !== "initialize" && !credentials) throw new Error("S3 session is not initialized");
  return operation(payload, id);
}

// Platform errors (fetch, Web Crypto, btoa) may come from another realm, so
// look for a message rather than testing the prototype.
function errorText(error) {
  return typeof error?.message === "string" ? error.message : String(error);
}

// ---------------------------------------------------------------------------
// Credential store

async function initialize({ connection }) {
  const held = await normalizeCredentials(connection);
  credentials = held;
  return { bucket: held.bucket, endpoint: held.endpoint };
}

function exportKey() {
  return exportClientKey();
}

function lockExport() {
  credentials.secretAccessKey = "";
  credentials.exportAllowed = false;
}

function clear() {
  credentials = null;
}

// The page has checked the record already; these are the same rules once more,
// in the worker's own words, because the worker trusts no one with its key.
async function normalizeCredentials(value) {
  const record = value || {};
  const endpoint = normalizeEndpoint(record.endpoint);
  if (!endpoint) throw new Error("Invalid endpoint");
  const region = asText(record.region).trim();
  if (!REGION_PATTERN.test(region)) throw new Error("Invalid region");
  const bucket = asText(record.bucket).trim();
  const accessKeyId = asText(record.accessKeyId).trim();
  const secret = asText(record.secretAccessKey).trim();
  if (!bucket || !accessKeyId || !secret) throw new Error("Incomplete credentials");
  const sessionToken = asText(record.sessionToken).trim();
  checkCredentialCharacters({ accessKeyId, secretAccessKey: secret, sessionToken });

  const exportAllowed = Boolean(record.allowExport);
  const signingRootKey = await crypto.subtle.importKey(
    "raw",
    UTF8.encode(`AWS4${secret}`),
    { name: "HMAC", hash: "SHA-256" },
    false,
    ["sign"],
  );
  return {
    accessKeyId,
    // Without export the secret text is never kept: only the key object signs.
    secretAccessKey: exportAllowed ? secret : "",
    signingRootKey,
    exportAllowed,
    sessionToken,
    bucket,
    region,
    endpoint,
  };
}

// Names the field, never its value: the message travels to the page.
function checkCredentialCharacters(values) {
  for (const [field, name] of CREDENTIAL_FIELD_NAMES) {
    if (CONTROL_CHARACTER_PATTERN.test(values[field])) {
      throw new Error(`The ${name} contains a control character, which no request can carry; copy it again from its source`);
    }
  }
}

// Host and optional port, without scheme or one trailing "/"; null when it is no endpoint.
function normalizeEndpoint(value) {
  const endpoint = asText(value).trim().replace(/^https?:\/\//i, "").replace(/\/$/, "");
  return ENDPOINT_PATTERN.test(endpoint) ? endpoint : null;
}

// Five fields joined by "|", a sixth for a session token; one byte per character.
function exportClientKey() {
  const held = credentials;
  if (!held.exportAllowed || !held.secretAccessKey) throw new Error("Client key export is disabled");
  const fields = [held.accessKeyId, held.secretAccessKey, held.bucket, held.region, held.endpoint];
  if (held.sessionToken) fields.push(held.sessionToken);
  return btoa(fields.join("|"));
}

function asText(value) {
  return value === undefined || value === null ? "" : String(value);
}

// ---------------------------------------------------------------------------
// Signature Version 4 pieces

// URI-component encoding plus the five characters it leaves alone: only
// A-Z a-z 0-9 - _ . ~ stay as they are.
function awsEncode(value) {
  return encodeURIComponent(String(value)).replace(
    /[!'()*]/g,
    (character) => `%${character.charCodeAt(0).toString(16).toUpperCase()}`,
  );
}

function canonicalQuery(values = {}) {
  return Object.entries(values)
    .map(([name, value]) => [awsEncode(name), awsEncode(value)])
    .sort(([nameA, valueA], [nameB, valueB]) => compareCodes(nameA, nameB) || compareCodes(valueA, valueB))
    .map(([name, value]) => `${name}=${value}`)
    .join("&");
}

// Encoded texts are ASCII, so code-unit order is character-code order.
function compareCodes(a, b) {
  if (a < b) return -1;
  return a > b ? 1 : 0;
}

// The one clock reading of a request: 20130524T000000Z.
function getAmzDate() {
  return new Date().toISOString().replace(/[-:]/g, "").replace(/\.\d{3}/, "");
}

function hex(bytes) {
  const view = ArrayBuffer.isView(bytes)
    ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
    : new Uint8Array(bytes);
  let text = "";
  for (const byte of view) text += byte.toString(16).padStart(2, "0");
  return text;
}

// Text is hashed as UTF-8; a byte buffer or view is handed over as it is, uncopied.
async function sha256(data) {
  const bytes = typeof data === "string" ? UTF8.encode(data) : data;
  return hex(await crypto.subtle.digest("SHA-256", bytes));
}

// HMAC-SHA256 of text under a key object, or under raw bytes (or text) that
// are imported for this one use and never readable afterwards.
async function hmac(key, message) {
  const signingKey = key instanceof CryptoKey ? key : await importHmacKey(key);
  return crypto.subtle.sign("HMAC", signingKey, UTF8.encode(message));
}

function importHmacKey(raw) {
  const bytes = typeof raw === "string" ? UTF8.encode(raw) : raw;
  return crypto.subtle.importKey("raw", bytes, { name: "HMAC", hash: "SHA-256" }, false, ["sign"]);
}

function credentialScope(dateStamp, held = credentials) {
  return `${dateStamp}/${held.region}/${SERVICE}/${SCOPE_TERMINATOR}`;
}

async function stringToSign(amzDate, canonicalRequestText, held = credentials) {
  return [ALGORITHM, amzDate, credentialScope(amzDate.slice(0, 8), held), await sha256(canonicalRequestText)].join("\n");
}

// The signing-key chain, derived afresh every time: no derived key outlives its request.
async function signingKey(dateStamp, held = credentials) {
  const dateKey = await hmac(held.signingRootKey, dateStamp);
  const regionKey = await hmac(dateKey, held.region);
  const serviceKey = await hmac(regionKey, SERVICE);
  return hmac(serviceKey, SCOPE_TERMINATOR);
}

// Callers may start the key chain early (it needs only the date) so that it
// runs while the request is hashed; each Web Crypto call is a round trip.
async function signature(stringToSignText, dateStamp, held = credentials, key = signingKey(dateStamp, held)) {
  return hex(await hmac(await key, stringToSignText));
}

// S3 checks the signature against the Host header as it arrives, and the
// transport writes that header itself: host name in lower case, port 443 left
// out. Sign what the URL parser will send, not the endpoint as typed.
function signedHost(endpoint) {
  return new URL(`https://${endpoint}`).host;
}

function signedHeaderSet({ host, payloadHash, amzDate, sessionToken, extraHeaders }) {
  const headers = { host, "x-amz-content-sha256": payloadHash, "x-amz-date": amzDate };
  if (sessionToken) headers["x-amz-security-token"] = sessionToken;
  for (const [name, value] of Object.entries(extraHeaders)) headers[name.toLowerCase()] = value;
  return headers;
}

function signedHeaderNames(headers) {
  return Object.keys(headers).sort(compareCodes);
}

function canonicalHeaderValue(value) {
  return String(value).trim().replace(/\s+/g, " ");
}

function canonicalHeaders(headers, names) {
  return names.map((name) => `${name}:${canonicalHeaderValue(headers[name])}\n`).join("");
}

function canonicalRequest(method, path, queryText, headerLines, signedHeaderList, payloadHash) {
  return [method, path, queryText, headerLines, signedHeaderList, payloadHash].join("\n");
}

function authorizationHeader(held, dateStamp, signedHeaderList, signatureText) {
  return `${ALGORITHM} Credential=${held.accessKeyId}/${credentialScope(dateStamp, held)}, `
    + `SignedHeaders=${signedHeaderList}, Signature=${signatureText}`;
}

// The headers that go on the wire: the operation's own, unchanged, then the
// signing headers. The Host header is left to the transport.
function headersToSend(extraHeaders, payloadHash, amzDate, sessionToken, authorization) {
  const headers = { ...extraHeaders, "x-amz-content-sha256": payloadHash, "x-amz-date": amzDate };
  if (sessionToken) headers["x-amz-security-token"] = sessionToken;
  headers.authorization = authorization;
  return headers;
}

// ---------------------------------------------------------------------------
// Signed requests and their transports

async function signedRequest({ id, method, path, query = {}, body = null, extraHeaders = {}, reportProgress = false }) {
  const held = credentials;
  const amzDate = getAmzDate();
  const dateStamp = amzDate.slice(0, 8);
  const host = signedHost(held.endpoint);
  const key = signingKey(dateStamp, held);
  const payloadHash = body === null ? EMPTY_BODY_SHA256 : await sha256(body);
  const signed = signedHeaderSet({ host, payloadHash, amzDate, sessionToken: held.sessionToken, extraHeaders });
  const names = signedHeaderNames(signed);
  const signedHeaderList = names.join(";");
  const queryText = canonicalQuery(query);
  const request = canonicalRequest(method, path, queryText, canonicalHeaders(signed, names), signedHeaderList, payloadHash);
  const signatureText = await signature(await stringToSign(amzDate, request, held), dateStamp, held, key);
  const authorization = authorizationHeader(held, dateStamp, signedHeaderList, signatureText);
  const headers = headersToSend(extraHeaders, payloadHash, amzDate, held.sessionToken, authorization);
  const url = `https://${host}${path}${queryText ? `?${queryText}` : ""}`;

  if (reportProgress) return upload(id, url, method, headers, body);
  checkHeaders(headers);
  const init = { method, headers };
  if (body !== null) init.body = body;
  const response = await fetch(url, init);
  // text() decodes UTF-8, drops a leading BOM and replaces malformed bytes.
  return settle(response.status, await response.text());
}

// Tried before fetch, which would refuse the same values in its own words.
function checkHeaders(headers) {
  try {
    new Headers(headers);
  } catch {
    throw new Error(HEADERS_REFUSED_MESSAGE);
  }
}

function settle(status, text) {
  if (status >= 200 && status <= 299) return text || null;
  throw new Error(text || `S3 request failed (${status})`);
}

// XMLHttpRequest because fetch reports no upload progress. The transferred
// bytes go out wrapped in a Blob: Chromium streams a Blob body straight to the
// network, while an ArrayBuffer body is first copied through a slow path that
// stalls the worker and delays the request by seconds for a 25 MiB file.
function upload(id, url, method, headers, body) {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open(method, url, true);
    // Bytes, not responseText: the reply is read as UTF-8 whatever charset it names.
    request.responseType = "arraybuffer";
    try {
      for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value);
    } catch {
      reject(new Error(HEADERS_REFUSED_MESSAGE));
      return;
    }
    request.upload.addEventListener("progress", (event) => {
      self.postMessage({ id, type: "progress", loaded: event.loaded, total: event.total || byteLength(body) });
    });
    request.addEventListener("load", () => {
      try {
        resolve(settle(request.status, decodeText(request.response)));
      } catch (error) {
        reject(error);
      }
    });
    request.addEventListener("error", () => reject(new Error(UPLOAD_FAILED_MESSAGE)));
    request.send(body === null ? null : new Blob([body]));
  });
}

function byteLength(body) {
  return body ? body.byteLength : 0;
}

// TextDecoder's defaults are the rule: UTF-8, leading BOM dropped, bad bytes replaced.
function decodeText(bytes) {
  return bytes ? new TextDecoder().decode(bytes) : "";
}

// ---------------------------------------------------------------------------
// S3 operations (path-style: the bucket is the first path segment)

// A bucket named "." or ".." would be folded away by the URL parser, and the
// request would land on another bucket, or on the endpoint's root.
function bucketPath(held = credentials) {
  const bucket = awsEncode(held.bucket);
  if (DOT_SEGMENT_PATTERN.test(bucket)) {
    throw new Error(`Bucket name "${held.bucket}" is a "." or ".." path segment, which browsers rewrite before sending; no request can reach it`);
  }
  return `/${bucket}`;
}

// Each key segment is encoded apart, so the key's slashes stay slashes and
// empty segments stay empty. Keys that name no object, or that a URL parser
// would rewrite before sending, are refused here, before anything is signed.
function objectPath(key, held = credentials) {
  const text = asText(key);
  if (!text) throw new Error("Object key must not be empty");
  const segments = text.split("/").map(awsEncode);
  if (segments.some((segment) => DOT_SEGMENT_PATTERN.test(segment))) {
    throw new Error(
      `Object key "${text}" has a "." or ".." path segment, which browsers rewrite before sending; rename the object with another S3 tool`,
    );
  }
  return `${bucketPath(held)}/${segments.join("/")}`;
}

// ListObjects, first version: at most the first 1000 keys under the prefix.
function list({ prefix, maxKeys }) {
  const query = { "max-keys": listKeyCount(maxKeys) };
  const prefixText = asText(prefix);
  if (prefixText) query.prefix = prefixText;
  return signedRequest({ method: "GET", path: bucketPath(), query });
}

// A whole number from 1 to 1000; anything else asks for the full 1000.
function listKeyCount(maxKeys) {
  const count = Number(maxKeys);
  return Number.isInteger(count) && count > 0 ? Math.min(count, MAX_LIST_KEYS) : MAX_LIST_KEYS;
}

function put({ key, content = null, contentType }, id) {
  return signedRequest({
    id,
    method: "PUT",
    path: objectPath(key),
    body: content,
    extraHeaders: { "content-type": asText(contentType) || DEFAULT_CONTENT_TYPE },
    reportProgress: true,
  });
}

function get({ key }) {
  return signedRequest({ method: "GET", path: objectPath(key) });
}

function deleteObject({ key }) {
  return signedRequest({ method: "DELETE", path: objectPath(key) });
}

// Whole seconds, rounded down so a link never lives longer than asked.
function presignExpiry(expiresIn) {
  const seconds = Math.floor(Number(expiresIn) || MAX_PRESIGN_EXPIRY_SECONDS);
  return Math.min(Math.max(seconds, MIN_PRESIGN_EXPIRY_SECONDS), MAX_PRESIGN_EXPIRY_SECONDS);
}

// A GET URL that carries its own signature; only the host is signed, the
// payload is not. Never touches the network.
async function presign({ key, expiresIn, inline = false }) {
  const held = credentials;
  const expires = presignExpiry(expiresIn);
  const amzDate = getAmzDate();
  const dateStamp = amzDate.slice(0, 8);
  const path = objectPath(key, held);
  const host = signedHost(held.endpoint);
  const derivedKey = signingKey(dateStamp, held);
  const query = {
    "X-Amz-Algorithm": ALGORITHM,
    "X-Amz-Credential": `${held.accessKeyId}/${credentialScope(dateStamp, held)}`,
    "X-Amz-Date": amzDate,
    "X-Amz-Expires": expires,
    "X-Amz-SignedHeaders": "host",
  };
  if (inline === true) query["response-content-disposition"] = "inline";
  if (held.sessionToken) query["X-Amz-Security-Token"] = held.sessionToken;
  const request = canonicalRequest("GET", path, canonicalQuery(query), `host:${host}\n`, "host", UNSIGNED_PAYLOAD);
  query["X-Amz-Signature"] = await signature(await stringToSign(amzDate, request, held), dateStamp, held, derivedKey);
  return `https://${host}${path}?${canonicalQuery(query)}`;
}

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './support/load-page.mjs';

const { run } = loadPage();
const decodeClientKey = run('decodeClientKey');
const normalizeEndpoint = run('normalizeEndpoint');
const isAwsEndpoint = run('isAwsEndpoint');
const validateConnection = run('validateConnection');

const INVALID_KEY = 'Invalid Client Key';
const INVALID_ENDPOINT = 'Invalid endpoint in Client Key';
const INVALID_REGION = 'Invalid region in Client Key';

// A client key is Base64 of the fields joined by "|", one byte per character.
const keyOf = (...fields) => Buffer.from(fields.join('|'), 'latin1').toString('base64');
const FIELDS = ['AKIAEXAMPLE', 'secret/Key+1', 'my-bucket', 'eu-west-1', 's3.eu-west-1.amazonaws.com'];
const RECORD = {
  accessKeyId: 'AKIAEXAMPLE',
  secretAccessKey: 'secret/Key+1',
  bucket: 'my-bucket',
  region: 'eu-west-1',
  endpoint: 's3.eu-west-1.amazonaws.com',
  sessionToken: '',
};

// The page's records come from another realm; compare them as plain data.
const plain = (value) => JSON.parse(JSON.stringify(value));
const withFields = (changes) => FIELDS.map((field, index) => (index in changes ? changes[index] : field));
const errorOf = (action) => {
  try {
    action();
  } catch (error) {
    return error.message;
  }
  return null;
};

describe('decodeClientKey', () => {
  const spaced = keyOf(...FIELDS).replace(/(.{8})/g, '$1\r\n ');
  const unpadded = keyOf(...FIELDS, 'tok1').replace(/=+$/, '');
  assert.notEqual(unpadded, keyOf(...FIELDS, 'tok1'), 'the fixture must have needed padding');

  const accepted = [
    ['five fields', keyOf(...FIELDS), RECORD],
    ['six fields carry the session token', keyOf(...FIELDS, 'FwoGZXIvYXdzEJr//token=='), { ...RECORD, sessionToken: 'FwoGZXIvYXdzEJr//token==' }],
    ['white space around the text', ` \t\u00a0\ufeff\u2028${keyOf(...FIELDS)}\n\u3000 `, RECORD],
    ['line breaks and spaces inside the Base64', spaced, RECORD],
    ['missing "=" padding', unpadded, { ...RECORD, sessionToken: 'tok1' }],
    ['every field trimmed', keyOf(' AKIAEXAMPLE\t', '\nsecret/Key+1 ', ' my-bucket ', ' eu-west-1 ', ' https://s3.eu-west-1.amazonaws.com/ ', ' tok '), { ...RECORD, sessionToken: 'tok' }],
    ['an empty sixth piece', keyOf(...FIELDS, ''), RECORD],
    ['a blank sixth piece', keyOf(...FIELDS, ' \t '), RECORD],
    ['one character per byte, no UTF-8 step', keyOf(...withFields({ 2: 'b\u00fccket' })), { ...RECORD, bucket: 'b\u00fccket' }],
    ['UTF-8 bytes stay separate characters', Buffer.from(withFields({ 2: 'b\u00fccket' }).join('|'), 'utf8').toString('base64'), { ...RECORD, bucket: 'b\u00c3\u00bccket' }],
    ['upper-case scheme, port and trailing slash', keyOf(...withFields({ 4: 'HTTPS://MinIO.Example.com:9000/' })), { ...RECORD, endpoint: 'MinIO.Example.com:9000' }],
    ['inner spaces in a field are kept', keyOf(...withFields({ 2: 'my  bucket' })), { ...RECORD, bucket: 'my  bucket' }],
  ];
  for (const [name, key, expected] of accepted) {
    test(`accepts ${name}`, () => assert.deepEqual(plain(decodeClientKey(key)), expected));
  }

  test('a record from a key has no allowExport', () => {
    assert.equal('allowExport' in decodeClientKey(keyOf(...FIELDS)), false);
  });

  // Appends "A"s to an unpadded key until its length divided by four leaves 1.
  function withRemainderOne(key) {
    const unpaddedKey = key.replace(/=+$/, '');
    const text = unpaddedKey + 'A'.repeat((5 - (unpaddedKey.length % 4)) % 4);
    assert.equal(text.length % 4, 1);
    return text;
  }

  const standard = keyOf(...withFields({ 1: 'sec\u00fb\u00ffret\u00fe' }));
  assert.match(standard, /[+/]/, 'the fixture must use "+" or "/"');

  const refused = [
    ['the URL-safe alphabet', standard.replace(/\+/g, '-').replace(/\//g, '_'), INVALID_KEY],
    ['text that is not Base64', 'not a client key!', INVALID_KEY],
    ['a length that leaves a remainder of 1', withRemainderOne(keyOf(...FIELDS)), INVALID_KEY],
    ['an empty text', '', INVALID_KEY],
    ['only white space', ' \n ', INVALID_KEY],
    ['no value at all', undefined, INVALID_KEY],
    ['four pieces', keyOf(...FIELDS.slice(0, 4)), INVALID_KEY],
    ['seven pieces', keyOf(...FIELDS, 'token', 'extra'), INVALID_KEY],
    ['a "|" inside the session token', keyOf(...FIELDS, 'to|ken'), INVALID_KEY],
    ['a blank access key ID', keyOf(...withFields({ 0: ' ' })), INVALID_KEY],
    ['a blank secret', keyOf(...withFields({ 1: '\t' })), INVALID_KEY],
    ['a blank bucket', keyOf(...withFields({ 2: '' })), INVALID_KEY],
    ['a blank region', keyOf(...withFields({ 3: ' ' })), INVALID_KEY],
    ['a blank endpoint', keyOf(...withFields({ 4: '  ' })), INVALID_KEY],
    ['a blank field even when endpoint and region are wrong', keyOf(...withFields({ 0: ' ', 3: 'eu_west', 4: 'a/b' })), INVALID_KEY],
    ['endpoint and region both wrong', keyOf(...withFields({ 3: 'eu_west_1', 4: 'host/path' })), INVALID_ENDPOINT],
    ['an endpoint with a path', keyOf(...withFields({ 4: 's3.example.com/bucket' })), INVALID_ENDPOINT],
    ['an endpoint with two trailing slashes', keyOf(...withFields({ 4: 's3.example.com//' })), INVALID_ENDPOINT],
    ['an endpoint with an underscore', keyOf(...withFields({ 4: 'my_host.example.com' })), INVALID_ENDPOINT],
    ['an endpoint in square brackets', keyOf(...withFields({ 4: '[::1]:9000' })), INVALID_ENDPOINT],
    ['an endpoint with ":" but no digits', keyOf(...withFields({ 4: 's3.example.com:' })), INVALID_ENDPOINT],
    ['a region with "_"', keyOf(...withFields({ 3: 'eu_west_1' })), INVALID_REGION],
    ['a region with "."', keyOf(...withFields({ 3: 'eu.west.1' })), INVALID_REGION],
    ['a region with an inner space', keyOf(...withFields({ 3: 'eu west' })), INVALID_REGION],
  ];
  for (const [name, key, message] of refused) {
    test(`refuses ${name}: ${message}`, () => assert.equal(errorOf(() => decodeClientKey(key)), message));
  }

  test('the standard-alphabet twin of the URL-safe key decodes', () => {
    assert.equal(decodeClientKey(standard).secretAccessKey, 'sec\u00fb\u00ffret\u00fe');
  });
});

describe('decodeClientKey over arbitrary input', () => {
  // A small fixed-seed generator, so a failure can be replayed.
  function mulberry32(seed) {
    let state = seed >>> 0;
    return () => {
      state = (state + 0x6d2b79f5) >>> 0;
      let t = state;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }
  const random = mulberry32(0x5eed);
  const below = (n) => Math.floor(random() * n);
  const pick = (text) => text[below(text.length)];
  const stringOf = (alphabet, maxLength) => Array.from({ length: below(maxLength + 1) }, () => pick(alphabet)).join('');

  const FIELD_CHARS = 'abcXYZ019-._:/|  \t\u00a0\u00e9\u00ff[]@';
  const GARBAGE_CHARS = 'ABCxyz0189+/=-_ \t\r\n\f\v|\u00a0\u00e9\u2028\ufeff\u4e2d';
  const inputs = [];
  for (let round = 0; round < 3000; round += 1) {
    const kind = round % 3;
    if (kind === 0) {
      // Plausible keys: 3 to 8 fields of mixed characters, some of them left blank.
      const fields = Array.from({ length: 3 + below(6) }, () => stringOf(FIELD_CHARS, 12));
      inputs.push(keyOf(...fields));
    } else if (kind === 1) {
      // Base64 of random bytes with random white space and "=" sprinkled in.
      const bytes = Buffer.from(Array.from({ length: below(60) }, () => below(256)));
      inputs.push(bytes.toString('base64').replace(/./g, (c) => (random() < 0.05 ? pick(' \n=\t') + c : c)));
    } else {
      inputs.push(stringOf(GARBAGE_CHARS, 40));
    }
  }
  // Reachable only through a well-formed key, so they seed the mix.
  inputs.push(keyOf(...FIELDS), keyOf(...withFields({ 3: 'a.b' })), keyOf(...withFields({ 4: 'a b' })));

  test('yields a valid record or one of its three messages, nothing else', () => {
    const seen = new Map();
    for (const input of inputs) {
      let outcome;
      try {
        const record = decodeClientKey(input);
        assert.deepEqual(Object.keys(record), ['accessKeyId', 'secretAccessKey', 'bucket', 'region', 'endpoint', 'sessionToken'], input);
        for (const value of Object.values(record)) assert.equal(value, value.trim(), input);
        for (const name of ['accessKeyId', 'secretAccessKey', 'bucket']) assert.notEqual(record[name], '', input);
        assert.match(record.region, /^[A-Za-z0-9-]+$/, input);
        assert.match(record.endpoint, /^[A-Za-z0-9.-]+(:[0-9]+)?$/, input);
        outcome = 'record';
      } catch (error) {
        if (error.code === 'ERR_ASSERTION') throw error;
        assert.equal(error.constructor.name, 'Error', `${JSON.stringify(input)}: ${error}`);
        assert.ok([INVALID_KEY, INVALID_ENDPOINT, INVALID_REGION].includes(error.message), `${JSON.stringify(input)}: ${error.message}`);
        outcome = error.message;
      }
      seen.set(outcome, (seen.get(outcome) ?? 0) + 1);
    }
    assert.deepEqual([...seen.keys()].sort(), [INVALID_KEY, INVALID_ENDPOINT, INVALID_REGION, 'record'].sort(), 'every outcome is reached');
  });
});

describe('normalizeEndpoint', () => {
  const cases = [
    ['s3.amazonaws.com', 's3.amazonaws.com'],
    ['  https://s3.eu-west-1.amazonaws.com/ \n', 's3.eu-west-1.amazonaws.com'],
    ['HTTP://MinIO.Example:9000/', 'MinIO.Example:9000'],
    ['hTtPs://host', 'host'],
    ['http://host:443', 'host:443'],
    ['127.0.0.1:9000', '127.0.0.1:9000'],
    ['host:99999999', 'host:99999999'], // no range check on the port
    ['ftp://host', INVALID_ENDPOINT],
    ['https://https://host', INVALID_ENDPOINT], // one prefix only
    ['//host', INVALID_ENDPOINT],
    ['host//', INVALID_ENDPOINT],
    ['host/path', INVALID_ENDPOINT],
    ['host:', INVALID_ENDPOINT],
    ['host:80a', INVALID_ENDPOINT],
    ['host:80:81', INVALID_ENDPOINT],
    ['host :9000', INVALID_ENDPOINT],
    ['my_host', INVALID_ENDPOINT],
    ['[::1]', INVALID_ENDPOINT],
    ['h\u00e9st.example', INVALID_ENDPOINT],
    ['user@host', INVALID_ENDPOINT],
    ['https://', INVALID_ENDPOINT],
    ['/', INVALID_ENDPOINT],
    ['', INVALID_ENDPOINT],
    [undefined, INVALID_ENDPOINT],
  ];
  for (const [input, expected] of cases) {
    test(`${JSON.stringify(input)} -> ${expected}`, () => {
      const outcome = errorOf(() => normalizeEndpoint(input)) ?? normalizeEndpoint(input);
      assert.equal(outcome, expected);
    });
  }
});

describe('isAwsEndpoint', () => {
  const cases = [
    ['s3.amazonaws.com', true],
    ['s3.eu-west-1.amazonaws.com', true],
    ['s3.dualstack.us-east-2.amazonaws.com', true],
    ['s3.cn-north-1.amazonaws.com.cn', true],
    ['s3.amazonaws.com:443', false],
    ['s3.eu-west-1.amazonaws.com:8443', false],
    ['S3.AMAZONAWS.COM', false],
    ['s3.eu-west-1.AMAZONAWS.com', false],
    ['evil-amazonaws.com', false],
    ['amazonaws.com', false],
    ['s3.amazonaws.com.evil.example', false],
    ['amazonaws.com.cn', false],
    ['minio.local:9000', false],
    ['', false],
    [undefined, false],
    [null, false],
  ];
  for (const [endpoint, expected] of cases) {
    test(`${JSON.stringify(endpoint)} -> ${expected}`, () => assert.equal(isAwsEndpoint(endpoint), expected));
  }
});

describe('validateConnection', () => {
  const typed = {
    accessKeyId: ' AKIAEXAMPLE ',
    secretAccessKey: 'secret ',
    bucket: ' my-bucket',
    region: ' us-east-1 ',
    endpoint: 's3.amazonaws.com',
    sessionToken: '',
    allowExport: true,
  };
  const cases = [
    ['a complete record, untrimmed', typed, null],
    ['no session token at all', { ...typed, sessionToken: undefined }, null],
    ['a blank access key ID', { ...typed, accessKeyId: '  ' }, 'Complete all connection fields'],
    ['a blank secret', { ...typed, secretAccessKey: '\u00a0' }, 'Complete all connection fields'],
    ['an empty bucket', { ...typed, bucket: '' }, 'Complete all connection fields'],
    ['a missing region', { ...typed, region: undefined }, 'Complete all connection fields'],
    ['a blank endpoint', { ...typed, endpoint: ' ' }, 'Complete all connection fields'],
    ['a region with "_"', { ...typed, region: 'us_east_1' }, 'Complete all connection fields'],
    ['a region with an inner space', { ...typed, region: 'us east' }, 'Complete all connection fields'],
    ['no record', null, 'Complete all connection fields'],
  ];
  for (const [name, values, message] of cases) {
    test(`${name}: ${message ?? 'accepted'}`, () => assert.equal(errorOf(() => validateConnection(values)), message));
  }
});

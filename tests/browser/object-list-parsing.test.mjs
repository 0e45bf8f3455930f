// Reading ListObjects answers and showing their dates, with Chromium's own XML
// parser on the page as the host serves it (under its content security policy).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, watchForErrors } from '../support/browser.mjs';
import { startWorkspaceServer } from '../support/workspace-server.mjs';

let server;
let browser;
let page;
let problems;

before(async () => {
  server = await startWorkspaceServer();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  problems = watchForErrors(page);
  await page.goto(server.url);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const entry = (key, size, modified, etag) => ({ key, size, modified, etag });

describe('parseObjectList', () => {
  const readable = [
    ['an S3 listing with declaration, namespace and entities',
      '<?xml version="1.0" encoding="UTF-8"?>\n<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Name>demo</Name><IsTruncated>true</IsTruncated>'
      + '<Contents><Key>b/&lt;x&gt; &amp; &apos;y&apos;.txt</Key><LastModified>2024-05-01T10:20:30.000Z</LastModified><ETag>&quot;9a0364b9e99bb480dd25e1f0284c8555&quot;</ETag><Size>1536</Size></Contents>'
      + '<Contents><Key>a.txt</Key><LastModified>2024-05-02T00:00:00.000Z</LastModified><ETag>"abc"</ETag><Size>0</Size></Contents></ListBucketResult>',
      [entry("b/<x> & 'y'.txt", 1536, '2024-05-01T10:20:30.000Z', '9a0364b9e99bb480dd25e1f0284c8555'), entry('a.txt', 0, '2024-05-02T00:00:00.000Z', 'abc')]],
    ['the namespace s3rver uses, and keys kept exactly as sent',
      '<ListBucketResult xmlns="http://doc.s3.amazonaws.com/2006-03-01/"><Contents><Key> spaced </Key><Size>7</Size></Contents></ListBucketResult>',
      [entry(' spaced ', 7, '', '')]],
    ['prefixed names and a CDATA key',
      '<s3:ListBucketResult xmlns:s3="urn:x"><s3:Contents><s3:Key><![CDATA[x<y]]></s3:Key><s3:Size>12</s3:Size></s3:Contents></s3:ListBucketResult>',
      [entry('x<y', 12, '', '')]],
    ['missing fields and an unreadable size take their defaults',
      '<ListBucketResult><Contents></Contents><Contents><Key>k</Key><Size>12 KB</Size></Contents><Contents><Key>n</Key><Size>-4</Size></Contents></ListBucketResult>',
      [entry('', 0, '', ''), entry('k', 0, '', ''), entry('n', 0, '', '')]],
    ['names in the wrong case are not read',
      '<ListBucketResult><contents><Key>lower</Key></contents><Contents><key>x</key><SIZE>3</SIZE></Contents></ListBucketResult>',
      [entry('', 0, '', '')]],
    ['a listing without objects', '<ListBucketResult><Name>demo</Name></ListBucketResult>', []],
  ];

  test('turns listings into object entries in document order', async () => {
    const results = await page.evaluate((list) => list.map(([, xml]) => parseObjectList(xml)), readable);
    assert.deepEqual(
      results.map((result, index) => [readable[index][0], result]),
      readable.map(([name, , expected]) => [name, expected]),
    );
  });

  test('refuses what is not one well-formed document, without a policy violation', async () => {
    const unreadable = ['', '   ', 'Service Unavailable', '<ListBucketResult><Contents></ListBucketResult>', '<a/><b/>', '<a/> trailing', '<html><body><hr></body></html>'];
    const before = problems.length;
    const messages = await page.evaluate((list) => list.map((xml) => {
      try {
        return parseObjectList(xml);
      } catch (error) {
        return error.message;
      }
    }), unreadable);
    assert.deepEqual(messages, unreadable.map(() => 'S3 returned an unreadable object list.'));
    assert.deepEqual(problems.slice(before), []);
  });
});

describe('formatDate', () => {
  test('formats a valid timestamp in the default locale, says Unknown for nothing and shows anything else as received', async () => {
    const { results, expected } = await page.evaluate(() => {
      const values = ['', '2024-05-01T10:20:30.000Z', '2024-05-01T12:20:30+02:00', 'yesterday', '2024-13-01T00:00:00Z', '1714558830'];
      const formatter = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });
      return { results: values.map(formatDate), expected: formatter.format(new Date('2024-05-01T10:20:30.000Z')) };
    });
    assert.deepEqual(results, ['Unknown', expected, expected, 'yesterday', '2024-13-01T00:00:00Z', '1714558830']);
  });
});

// Reading S3 error documents with Chromium's own XML parser, and moving an
// upload's bytes to a real signing worker, on the page as the host serves it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser } from '../support/browser.mjs';
import { startWorkspaceServer } from '../support/workspace-server.mjs';

let server;
let browser;
let page;

before(async () => {
  server = await startWorkspaceServer();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(server.url);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe('readAwsError', () => {
  const cases = [
    ['code and message',
      '<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>AccessDenied</Code><Message>Access Denied</Message><RequestId>4442587FB7D0A2F9</RequestId></Error>',
      'AccessDenied: Access Denied'],
    ['code only', '<Error><Code>NoSuchKey</Code><Key>a.txt</Key></Error>', 'NoSuchKey'],
    ['message only', '<Error><Message>Please reduce your request rate.</Message></Error>', 'Please reduce your request rate.'],
    ['an empty code', '<Error><Code></Code><Message>Denied</Message></Error>', 'Denied'],
    ['a default namespace',
      '<Error xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Code>SignatureDoesNotMatch</Code><Message>The request signature we calculated does not match</Message></Error>',
      'SignatureDoesNotMatch: The request signature we calculated does not match'],
    ['prefixed names', '<s3:Error xmlns:s3="urn:example"><s3:Code>InvalidBucketName</s3:Code><s3:Message>Bad name</s3:Message></s3:Error>', 'InvalidBucketName: Bad name'],
    ['the first element in document order', '<Error><Details><Code>Inner</Code></Details><Code>Outer</Code></Error>', 'Inner'],
    ['entities and CDATA decoded', '<Error><Code>A&amp;B</Code><Message><![CDATA[x < y]]></Message></Error>', 'A&B: x < y'],
    ['names in the wrong case', '<Error><code>lower</code><MESSAGE>upper</MESSAGE></Error>', '<Error><code>lower</code><MESSAGE>upper</MESSAGE></Error>'],
    ['XML without either element', '<html><body>Bad Gateway</body></html>', '<html><body>Bad Gateway</body></html>'],
    ['a worker message', 'Upload failed. Check the network connection and bucket CORS settings.', 'Upload failed. Check the network connection and bucket CORS settings.'],
    ['a status text', 'S3 request failed (403)', 'S3 request failed (403)'],
    ['a platform error', 'TypeError: Failed to fetch', 'TypeError: Failed to fetch'],
    ['empty text', '', ''],
  ];

  test('turns error texts into what the user reads', async () => {
    const results = await page.evaluate((list) => list.map(([, value]) => readAwsError(value)), cases);
    assert.deepEqual(
      results.map((result, index) => [cases[index][0], result]),
      cases.map(([name, , expected]) => [name, expected]),
    );
  });

  test('malformed documents pass unchanged and break no policy', async () => {
    const violations = [];
    const watch = (message) => { if (message.type() === 'error') violations.push(message.text()); };
    page.on('console', watch);
    const malformed = ['<Error><Code>Broken</Message></Error>', '<Error><Code>A</Code>', '<a><b></a>', '<', '<Error>&bogus;</Error>'];
    const results = await page.evaluate((list) => list.map((value) => readAwsError(value)), malformed);
    // A round trip to the page lets late console messages arrive.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    page.off('console', watch);
    assert.deepEqual(results, malformed);
    assert.deepEqual(violations, []);
  });

  test('passes values that are not text through unchanged', async () => {
    const unchanged = await page.evaluate(() => {
      const values = [undefined, null, 0, 42, false, { Code: 'x' }, ['<Code>x</Code>']];
      return values.map((value) => readAwsError(value) === value);
    });
    assert.deepEqual(unchanged, [true, true, true, true, true, true, true]);
  });
});

describe('S3WorkerClient with the real worker', () => {
  test('putObject moves the content to the worker, leaving the page buffer empty', async () => {
    const outcome = await page.evaluate(async () => {
      const client = new S3WorkerClient({
        accessKeyId: 'AKIAEXAMPLE',
        secretAccessKey: 'secret',
        bucket: 'photos',
        region: 'eu-west-1',
        endpoint: '127.0.0.1:9',
        sessionToken: '',
      });
      // The transfer is the page's doing whatever the worker says to initialize.
      await client.ready.catch(() => {});
      client.ready = Promise.resolve();
      const content = new TextEncoder().encode('hello, bucket').buffer;
      const before = content.byteLength;
      const upload = client.putObject('note.txt', content, 'text/plain');
      const settled = upload.then(() => 'resolved', () => 'rejected');
      // putObject posts once it has seen ready settle.
      const deadline = Date.now() + 2000;
      while (content.byteLength > 0 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 0));
      const after = content.byteLength;
      // No reply can arrive between these lines: replies are tasks, the refusal is microtasks.
      const pendingBefore = client.pending.size;
      const again = await client.putObject('note.txt', content, 'text/plain').then(() => 'sent', (error) => error.name);
      const pendingAfter = client.pending.size;
      const settledFirst = await settled;
      client.clear();
      return { before, after, settledFirst, again, pendingBefore, pendingAfter };
    });
    assert.equal(outcome.before, 13);
    assert.equal(outcome.after, 0);
    assert.ok(['resolved', 'rejected'].includes(outcome.settledFirst), 'the worker answers the upload');
    assert.equal(outcome.again, 'DataCloneError', 'a moved buffer cannot be sent twice');
    assert.equal(outcome.pendingAfter, outcome.pendingBefore, 'the refused call leaves nothing pending');
  });
});

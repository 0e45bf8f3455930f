// Opening a bucket as a user does: pasting or submitting a client key, the
// trust question for endpoints outside AWS, the messages for bad keys, and the
// custom connection dialog that makes a key inside a signing worker.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import {
  answerDialogs, exceptionsIn, freezeClock, grantClipboard, hiddenStates, holdRequests, pasteIntoKeyField,
  readClipboard, requestsSince, toastOf, until, visibleView, waitForToast, workersGone, writeClipboard,
} from '../support/page-probes.mjs';
import { BUCKET, LONG_TERM, REGION, TEMPORARY, makeClientKey, startWorkspace } from '../support/workspace-fixture.mjs';

const GENERATED_KEY_TIMEOUT_MS = 60_000;
const COPY_QUESTION = 'Copy this client key to the system clipboard? It contains usable credentials.';
const trustQuestion = (endpoint) =>
  `This key will send signed requests to https://${endpoint}. Continue only if you trust this endpoint.`;

let fixture;

before(async () => {
  fixture = await startWorkspace();
  await grantClipboard(fixture.browser.context, fixture.workspace.url);
});

after(async () => {
  await fixture?.stop();
});

/** Counts the signing workers a page starts. */
function countWorkers(page) {
  const counter = { started: 0 };
  page.on('worker', () => { counter.started += 1; });
  return counter;
}

const keyEntry = (page) => page.evaluate(() => {
  const button = document.getElementById('connectButton');
  return { value: document.getElementById('clientKey').value, button: button.textContent.trim(), disabled: button.disabled };
});

const AT_REST = { value: '', button: 'Open bucket', disabled: false };

async function attemptEnded(page) {
  await until(async () => {
    const entry = await keyEntry(page);
    return entry.button === 'Open bucket' && !entry.disabled;
  }, { what: 'the Open bucket button to come back' });
}

async function submitKey(page, text) {
  await page.fill('#clientKey', text);
  await page.click('#connectButton');
}

const enterKey = (page, how, text) => (how === 'paste' ? pasteIntoKeyField(page, text) : submitKey(page, text));

const EMPTY_LISTING = '<?xml version="1.0" encoding="UTF-8"?>\n'
  + '<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/"><Name>demo</Name><Prefix></Prefix>'
  + '<Marker></Marker><MaxKeys>1000</MaxKeys><IsTruncated>false</IsTruncated></ListBucketResult>';

describe('a client key in the connection view', () => {
  const ways = [
    { name: 'a pasted key', how: 'paste', credentials: LONG_TERM },
    { name: 'a typed and submitted key with a session token', how: 'submit', credentials: TEMPORARY },
  ];
  for (const way of ways) {
    test(`${way.name} for an endpoint outside AWS asks once, then opens the bucket and lists it`, async () => {
      await fixture.s3.seed(BUCKET, 'notes/hello.txt', 'hello', 'text/plain');
      const { page, problems } = await fixture.openPage();
      const workers = countWorkers(page);
      const dialogs = answerDialogs(page, 'accept');
      const mark = fixture.s3.requests.length;
      // Whatever was typed before a paste is lost; the pasted text never shows.
      if (way.how === 'paste') await page.fill('#clientKey', 'typed before');

      await enterKey(page, way.how, fixture.clientKey(way.credentials));
      await until(async () => (await page.title()) === `${BUCKET} | pemtrix`, { what: 'the bucket title' });
      await attemptEnded(page);

      assert.deepEqual(dialogs.messages, [{ type: 'confirm', message: trustQuestion(fixture.s3.endpoint) }]);
      assert.deepEqual(await visibleView(page), ['browserView']);
      assert.equal(await page.textContent('#bucketName'), BUCKET);
      assert.deepEqual(await page.evaluate(() => history.state), { pemtrixView: 'browserView' });
      assert.deepEqual(await keyEntry(page), AT_REST);
      assert.equal(await page.isChecked('#deleteToggle'), false);
      assert.equal(await page.evaluate(() => state.deleteEnabled), false);
      assert.equal((await toastOf(page)).text, '', 'a session that starts shows no toast');
      assert.match(await page.textContent('#objectRows'), /notes\/hello\.txt/);
      assert.equal(workers.started, 1);

      const sent = requestsSince(fixture.s3, mark);
      assert.deepEqual(sent.map(({ method, path, query, status }) => ({ method, path, query, status })),
        [{ method: 'GET', path: `/${BUCKET}`, query: { 'max-keys': '1000' }, status: 200 }]);
      assert.equal(sent[0].headers['x-amz-security-token'], way.credentials.sessionToken);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test('the button reads "Connecting..." until the first listing is back', async () => {
    const { page } = await fixture.openPage();
    const hold = await holdRequests(fixture.browser.context, fixture.s3.endpoint,
      (url, request) => request.method() === 'GET' && url.pathname === `/${BUCKET}`);
    const dialogs = answerDialogs(page, 'accept');
    try {
      await pasteIntoKeyField(page, fixture.clientKey());
      await until(() => hold.held.length === 1, { what: 'the first listing to be sent' });
      assert.deepEqual(await keyEntry(page), { value: '', button: 'Connecting...', disabled: true });
      assert.deepEqual(await visibleView(page), ['browserView'], 'the session starts before its first listing ends');
      assert.equal(await page.title(), `${BUCKET} | pemtrix`);

      await hold.release();
      await attemptEnded(page);
      assert.deepEqual(await keyEntry(page), AT_REST);
      assert.equal(dialogs.messages.length, 1);
    } finally {
      await hold.stop();
      dialogs.stop();
      await page.close();
    }
  });

  test('declining the trust question leaves no trace', async () => {
    const { page, problems } = await fixture.openPage();
    const workers = countWorkers(page);
    const dialogs = answerDialogs(page, 'dismiss');
    const mark = fixture.s3.requests.length;

    await submitKey(page, fixture.clientKey());
    await until(() => dialogs.messages.length === 1, { what: 'the trust question' });
    await attemptEnded(page);
    await sleep(100);

    assert.deepEqual(dialogs.messages, [{ type: 'confirm', message: trustQuestion(fixture.s3.endpoint) }]);
    assert.deepEqual(await keyEntry(page), AT_REST);
    assert.deepEqual(await visibleView(page), ['connectionView']);
    assert.equal(await page.title(), 'Connect | pemtrix');
    assert.deepEqual(await page.evaluate(() => history.state), { pemtrixView: 'connectionView' });
    assert.deepEqual(await toastOf(page), { text: '', type: null, visible: false });
    assert.equal(workers.started, 0, 'no signing worker was started');
    assert.equal(await page.evaluate(() => state.client), null);
    assert.deepEqual(requestsSince(fixture.s3, mark), []);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('AWS endpoints connect without asking', async () => {
    const requests = [];
    const isAws = (url) => /\.amazonaws\.com(\.cn)?$/.test(url.hostname);
    const answer = (route) => {
      requests.push(route.request());
      const origin = new URL(fixture.workspace.url).origin;
      return route.fulfill({
        status: 200, body: EMPTY_LISTING, headers: { 'content-type': 'application/xml', 'access-control-allow-origin': origin },
      });
    };
    await fixture.browser.context.route(isAws, answer);
    try {
      const endpoints = [
        ['s3.amazonaws.com', 'us-east-1'],
        ['s3.eu-west-3.amazonaws.com', 'eu-west-3'],
        ['s3.cn-north-1.amazonaws.com.cn', 'cn-north-1'],
      ];
      for (const [endpoint, region] of endpoints) {
        const { page, problems } = await fixture.openPage();
        const dialogs = answerDialogs(page, 'dismiss');
        requests.length = 0;
        await pasteIntoKeyField(page, fixture.clientKey({ endpoint, region }));
        await until(async () => (await page.title()) === `${BUCKET} | pemtrix`, { what: `a session on ${endpoint}` });
        await attemptEnded(page);

        assert.deepEqual(dialogs.messages, [], `${endpoint} needs no trust question`);
        assert.deepEqual(requests.map((request) => request.url()), [`https://${endpoint}/${BUCKET}?max-keys=1000`]);
        assert.match(requests[0].headers().authorization, new RegExp(`/${region}/s3/aws4_request,`));
        assert.deepEqual(await visibleView(page), ['browserView']);
        assert.deepEqual(problems, []);
        await page.close();
      }
    } finally {
      await fixture.browser.context.unroute(isAws, answer);
    }
  });

  test('endpoints that only look like AWS ask first', async () => {
    const { page } = await fixture.openPage();
    const workers = countWorkers(page);
    const dialogs = answerDialogs(page, 'dismiss');
    const lookalikes = ['s3.amazonaws.com:443', 'S3.AMAZONAWS.COM', 'evilamazonaws.com', 's3.amazonaws.com.example.org'];
    for (const endpoint of lookalikes) {
      const before = dialogs.messages.length;
      await submitKey(page, fixture.clientKey({ endpoint }));
      await until(() => dialogs.messages.length === before + 1, { what: `the trust question for ${endpoint}` });
      assert.equal(dialogs.messages.at(-1).message, trustQuestion(endpoint));
      await attemptEnded(page);
    }
    assert.equal(workers.started, 0);
    await page.close();
  });

  const badKeys = [
    { name: 'text that is not Base64', how: 'paste', text: 'not a client key!', message: 'Invalid Client Key' },
    { name: 'an empty clipboard', how: 'paste', text: '', message: 'Invalid Client Key' },
    { name: 'four fields', how: 'submit', text: Buffer.from('AKID|secret|demo|eu-west-3').toString('base64'), message: 'Invalid Client Key' },
    { name: 'a region with an underscore', how: 'paste', key: { region: 'eu_west_3' }, message: 'Invalid region in Client Key' },
    { name: 'an endpoint with a path', how: 'submit', key: { endpoint: '127.0.0.1:9/path' }, message: 'Invalid endpoint in Client Key' },
    { name: 'a bad endpoint and a bad region', how: 'paste', key: { endpoint: 'bad_host', region: 'a.b' }, message: 'Invalid endpoint in Client Key' },
  ];
  for (const bad of badKeys) {
    test(`${bad.name} (${bad.how}) gives "${bad.message}" and starts nothing`, async () => {
      const { page, problems } = await fixture.openPage();
      const workers = countWorkers(page);
      const dialogs = answerDialogs(page, 'accept');
      const mark = fixture.s3.requests.length;

      await enterKey(page, bad.how, bad.text ?? fixture.clientKey(bad.key));
      const shown = await waitForToast(page, bad.message);
      await attemptEnded(page);

      assert.equal(shown.type, 'error');
      assert.deepEqual(await keyEntry(page), AT_REST);
      assert.deepEqual(await visibleView(page), ['connectionView']);
      assert.deepEqual(dialogs.messages, []);
      assert.equal(workers.started, 0);
      assert.deepEqual(requestsSince(fixture.s3, mark), []);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test('an empty key field is not submitted', async () => {
    const { page } = await fixture.openPage();
    const workers = countWorkers(page);
    await page.click('#connectButton');
    await sleep(200);
    assert.equal(await page.evaluate(() => document.getElementById('clientKey').matches(':invalid')), true);
    assert.deepEqual(await keyEntry(page), AT_REST);
    assert.equal((await toastOf(page)).text, '');
    assert.equal(workers.started, 0);
    await page.close();
  });

  test('a key S3 does not know opens the session and shows the listing error', async () => {
    const { page } = await fixture.openPage();
    const dialogs = answerDialogs(page, 'accept');
    const mark = fixture.s3.requests.length;
    await pasteIntoKeyField(page, fixture.clientKey({ accessKeyId: 'AKIDNOBODYKNOWS' }));
    const shown = await waitForToast(page,
      'InvalidAccessKeyId: The AWS Access Key Id you provided does not exist in our records.');
    await attemptEnded(page);

    assert.equal(shown.type, 'error');
    assert.deepEqual(await visibleView(page), ['browserView'], 'the session stays');
    assert.equal(await page.title(), `${BUCKET} | pemtrix`);
    assert.deepEqual(requestsSince(fixture.s3, mark).map((request) => request.status), [403]);
    dialogs.stop();
    await page.close();
  });
});

describe('the custom connection dialog', () => {
  const FIELDS = ['customAccessKeyId', 'customSecretAccessKey', 'customSessionToken', 'customBucket', 'customRegion', 'customEndpoint'];
  const DEFAULTS = {
    customAccessKeyId: '', customSecretAccessKey: '', customSessionToken: '', customBucket: '',
    customRegion: 'us-east-1', customEndpoint: 's3.amazonaws.com',
  };
  const PANELS = ['customEndpointConsent', 'generatedKeyResult', 'useGeneratedKey', 'generateKeyButton'];
  const EDITING = { customEndpointConsent: true, generatedKeyResult: true, useGeneratedKey: true, generateKeyButton: false };
  const KEY_READY = { customEndpointConsent: false, generatedKeyResult: false, useGeneratedKey: false, generateKeyButton: true };

  const dialogState = (page) => page.evaluate(({ fields, panels }) => ({
    open: document.getElementById('customConnectionDialog').open,
    values: Object.fromEntries(fields.map((id) => [id, document.getElementById(id).value])),
    consent: document.getElementById('allowCustomEndpoint').checked,
    hidden: Object.fromEntries(panels.map((id) => [id, document.getElementById(id).classList.contains('hidden')])),
  }), { fields: FIELDS, panels: PANELS });

  // The values for the local test server, which lies outside AWS.
  const testServerValues = (credentials = LONG_TERM) => ({
    customAccessKeyId: credentials.accessKeyId,
    customSecretAccessKey: credentials.secretAccessKey,
    customSessionToken: credentials.sessionToken ?? '',
    customBucket: BUCKET,
    customRegion: REGION,
    customEndpoint: fixture.s3.endpoint,
  });

  async function typeValues(page, values, { consent = true } = {}) {
    for (const [id, value] of Object.entries(values)) await page.fill(`#${id}`, value);
    if (consent) await page.check('#allowCustomEndpoint');
  }

  async function openDialog(page) {
    await page.click('#customConnectionButton');
    await until(() => page.evaluate(() => document.getElementById('customConnectionDialog').open), { what: 'the dialog to open' });
  }

  async function generateKey(page) {
    await page.click('#generateKeyButton');
    await until(async () => !(await hiddenStates(page, ['generatedKeyResult'])).generatedKeyResult, { what: 'the key to be ready' });
  }

  const closers = {
    Cancel: (page) => page.click('#customConnectionDialog .dialog-actions [data-close]'),
    '×': (page) => page.click('#customConnectionDialog .dialog-header [data-close]'),
    Escape: (page) => page.keyboard.press('Escape'),
  };

  test('every opening shows the defaults; Cancel, × and Escape each end a ready key', async () => {
    const { page, problems } = await fixture.openPage();
    for (const [closer, close] of Object.entries(closers)) {
      await openDialog(page);
      assert.deepEqual(await dialogState(page), { open: true, values: DEFAULTS, consent: false, hidden: EDITING },
        `the opening before ${closer}`);
      await typeValues(page, testServerValues(TEMPORARY));
      await generateKey(page);
      assert.equal(page.workers().length, 1);

      await close(page);
      await workersGone(page);
      const closed = await dialogState(page);
      assert.equal(closed.open, false, `${closer} closes the dialog`);
      assert.deepEqual(closed.values, DEFAULTS, `${closer} resets the form`);
      assert.equal(await page.evaluate(() => state.pendingClient), null);
    }
    await openDialog(page);
    assert.deepEqual(await dialogState(page), { open: true, values: DEFAULTS, consent: false, hidden: EDITING });
    assert.equal((await toastOf(page)).text, '', 'closing shows no message');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the consent line follows the endpoint field', async () => {
    const { page } = await fixture.openPage();
    await openDialog(page);
    const consentLine = async () => {
      const { hidden, consent } = await dialogState(page);
      return { shown: !hidden.customEndpointConsent, checked: consent };
    };

    await page.fill('#customEndpoint', '127.0.0.1:9000');
    assert.deepEqual(await consentLine(), { shown: true, checked: false });
    await page.check('#allowCustomEndpoint');
    await page.fill('#customEndpoint', 'https://minio.example.org:9000/');
    assert.deepEqual(await consentLine(), { shown: true, checked: true }, 'consent holds from one outside endpoint to another');
    await page.fill('#customEndpoint', 's3.eu-west-3.amazonaws.com');
    assert.deepEqual(await consentLine(), { shown: false, checked: false }, 'an AWS endpoint withdraws it');

    await page.fill('#customEndpoint', '127.0.0.1:9000');
    await page.check('#allowCustomEndpoint');
    await page.fill('#customEndpoint', 'not an endpoint/');
    assert.deepEqual(await consentLine(), { shown: false, checked: false }, 'text that is no endpoint withdraws it');
    await page.fill('#customEndpoint', '');
    assert.deepEqual(await consentLine(), { shown: false, checked: false });
    await page.close();
  });

  test('an endpoint outside AWS needs consent; then the key is made and the credential fields emptied', async () => {
    const { page, problems } = await fixture.openPage();
    const workers = countWorkers(page);
    const mark = fixture.s3.requests.length;
    await openDialog(page);
    const values = testServerValues(TEMPORARY);
    await typeValues(page, values, { consent: false });

    await page.click('#generateKeyButton');
    assert.equal((await waitForToast(page, 'Confirm that you trust the custom endpoint')).type, 'error');
    assert.equal(workers.started, 0);
    const refused = await dialogState(page);
    assert.deepEqual(refused.values, values, 'every field keeps its text');
    assert.deepEqual(refused.hidden, { ...EDITING, customEndpointConsent: false });

    await page.check('#allowCustomEndpoint');
    await generateKey(page);
    const ready = await dialogState(page);
    assert.deepEqual(ready.values, {
      ...values, customAccessKeyId: '', customSecretAccessKey: '', customSessionToken: '',
    });
    assert.deepEqual(ready.hidden, KEY_READY);
    assert.equal(workers.started, 1);
    assert.deepEqual(requestsSince(fixture.s3, mark), [], 'making a key sends nothing to S3');
    assert.deepEqual(problems, []);
    await page.close();
  });

  const refusals = [
    { name: 'an endpoint with an underscore', change: { customEndpoint: 'bad_host:9000' }, message: 'Invalid endpoint in Client Key' },
    { name: 'a region of two words', change: { customRegion: 'eu west' }, message: 'Complete all connection fields' },
    { name: 'a bucket of blanks', change: { customBucket: '   ' }, message: 'Complete all connection fields' },
    { name: 'a secret of blanks', change: { customSecretAccessKey: '  ' }, message: 'Complete all connection fields' },
  ];
  for (const refusal of refusals) {
    test(`${refusal.name} gives "${refusal.message}" and keeps the fields`, async () => {
      const { page } = await fixture.openPage();
      const workers = countWorkers(page);
      await openDialog(page);
      const values = { ...testServerValues(), ...refusal.change };
      await typeValues(page, testServerValues());
      await typeValues(page, refusal.change, { consent: false });

      await page.click('#generateKeyButton');
      assert.equal((await waitForToast(page, refusal.message)).type, 'error');
      const shown = await dialogState(page);
      assert.deepEqual(shown.values, values);
      assert.equal(shown.open, true);
      assert.equal(shown.hidden.generatedKeyResult, true);
      assert.equal(workers.started, 0);
      await page.close();
    });
  }

  test('an empty required field makes no key', async () => {
    const { page } = await fixture.openPage();
    const workers = countWorkers(page);
    await openDialog(page);
    await typeValues(page, { ...testServerValues(), customAccessKeyId: '' });
    await page.click('#generateKeyButton');
    await sleep(200);
    assert.equal(await page.evaluate(() => document.getElementById('customAccessKeyId').matches(':invalid')), true);
    assert.equal((await toastOf(page)).text, '');
    assert.equal(workers.started, 0);
    assert.equal((await dialogState(page)).hidden.generatedKeyResult, true);
    await page.close();
  });

  test('copying asks first, then copies the key as the worker holds it, and that key opens the bucket', async () => {
    const { page, problems } = await fixture.openPage();
    await writeClipboard(page, 'clipboard before');
    await openDialog(page);
    await typeValues(page, {
      ...testServerValues(TEMPORARY), customBucket: ` ${BUCKET} `, customEndpoint: `HTTPS://${fixture.s3.endpoint}/`,
    });
    await generateKey(page);

    const declined = answerDialogs(page, 'dismiss');
    await page.click('#copyGeneratedKey');
    await until(() => declined.messages.length === 1, { what: 'the copy question' });
    declined.stop();
    await sleep(100);
    assert.deepEqual(declined.messages, [{ type: 'confirm', message: COPY_QUESTION }]);
    assert.equal(await readClipboard(page), 'clipboard before', 'declining copies nothing');
    assert.equal((await toastOf(page)).text, '');

    const accepted = answerDialogs(page, 'accept');
    await page.click('#copyGeneratedKey');
    assert.equal((await waitForToast(page, 'Client key copied. Clear your clipboard after use.')).type, 'success');
    accepted.stop();
    const expected = makeClientKey({ ...TEMPORARY, bucket: BUCKET, region: REGION, endpoint: fixture.s3.endpoint });
    assert.equal(await readClipboard(page), expected, 'trimmed, endpoint without scheme or slash, token last');
    assert.deepEqual((await dialogState(page)).hidden, KEY_READY, 'the key stays ready after copying');

    await closers.Cancel(page);
    await workersGone(page);

    // The copied key holds the user's own credentials and keeps working.
    const trust = answerDialogs(page, 'accept');
    const mark = fixture.s3.requests.length;
    await page.focus('#clientKey');
    await page.keyboard.press('ControlOrMeta+V');
    await until(async () => (await page.title()) === `${BUCKET} | pemtrix`, { what: 'the session from the copied key' });
    await attemptEnded(page);
    const sent = requestsSince(fixture.s3, mark);
    assert.equal(sent.length, 1);
    assert.equal(sent[0].status, 200);
    assert.equal(sent[0].headers['x-amz-security-token'], TEMPORARY.sessionToken);
    trust.stop();
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a key left unused is cleared after 60 s, counted from its latest generation', async () => {
    const { page, problems } = await fixture.openPage({ clock: true });
    await openDialog(page);
    await typeValues(page, testServerValues());
    await generateKey(page);
    await freezeClock(page);

    await page.clock.runFor(30_000);
    // A second submission with the credentials typed again (Enter: the Generate button is
    // hidden while a key is ready) replaces the key and restarts the minute.
    await page.evaluate(() => { window.firstKeyClient = state.pendingClient; });
    await typeValues(page, testServerValues(), { consent: false });
    await page.press('#customSecretAccessKey', 'Enter');
    await until(() => page.evaluate(() => state.pendingClient !== null && state.pendingClient !== window.firstKeyClient),
      { what: 'the second key' });
    await page.evaluate(() => state.pendingClient.ready);
    await until(() => page.workers().length === 1, { what: 'the first key worker to end' });
    await page.clock.runFor(GENERATED_KEY_TIMEOUT_MS - 2_000);
    assert.deepEqual((await dialogState(page)).hidden, KEY_READY, 'still ready 58 s after the second generation');
    assert.equal((await toastOf(page)).text, '');

    await page.clock.runFor(2_000);
    const shown = await waitForToast(page, 'Generated client key cleared');
    assert.equal(shown.type, 'success');
    await workersGone(page);
    assert.deepEqual(await dialogState(page), { open: true, values: DEFAULTS, consent: false, hidden: EDITING });
    assert.equal(await page.evaluate(() => state.pendingClient), null);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('"Open bucket" opens the session at once, locks the export and stops the clearing', async () => {
    const { page, problems } = await fixture.openPage({ clock: true });
    const dialogs = answerDialogs(page, 'dismiss');
    const mark = fixture.s3.requests.length;
    await openDialog(page);
    await typeValues(page, testServerValues());
    await generateKey(page);

    await page.click('#useGeneratedKey');
    await until(async () => (await page.title()) === `${BUCKET} | pemtrix`, { what: 'the session' });
    await until(() => page.evaluate(() => !state.busy), { what: 'the first listing' });

    assert.deepEqual(dialogs.messages, [], 'consent was given in the dialog; nothing more is asked');
    assert.equal((await dialogState(page)).open, false);
    assert.deepEqual(await visibleView(page), ['browserView']);
    assert.equal(await page.textContent('#bucketName'), BUCKET);
    assert.deepEqual(await page.evaluate(() => history.state), { pemtrixView: 'browserView' });
    assert.equal(await page.isChecked('#deleteToggle'), false);
    assert.equal(page.workers().length, 1, 'the key worker became the session worker');
    assert.deepEqual(requestsSince(fixture.s3, mark).map(({ method, path, status }) => ({ method, path, status })),
      [{ method: 'GET', path: `/${BUCKET}`, status: 200 }]);
    const exported = await page.evaluate(() => state.client.exportClientKey().then(() => 'exported', (error) => error.message));
    assert.equal(exported, 'Client key export is disabled');

    await freezeClock(page);
    await page.clock.runFor(GENERATED_KEY_TIMEOUT_MS + 1_000);
    assert.notEqual((await toastOf(page)).text, 'Generated client key cleared');
    assert.equal(await page.evaluate(() => state.client !== null && state.client.worker !== null), true, 'the session lives on');
    assert.deepEqual(exceptionsIn(problems), []);
    await page.close();
  });
});

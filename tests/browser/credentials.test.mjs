// Credentials never reach the page: once a session is open by any path, the
// secret, the session token, the access key ID and the client key text are in
// no markup, field, history entry, web storage or page state; only the
// signing worker holds them.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  answerDialogs, generateKeyInDialog, grantClipboard, pasteIntoKeyField, readClipboard, until, waitForToast,
} from '../support/page-probes.mjs';
import { BUCKET, REGION, TEMPORARY, startWorkspace } from '../support/workspace-fixture.mjs';

let fixture;

before(async () => {
  fixture = await startWorkspace();
  await grantClipboard(fixture.browser.context, fixture.workspace.url);
});

after(async () => {
  await fixture?.stop();
});

/**
 * Every place on the page a credential could linger, as text: the markup,
 * each field's current value (which the markup does not show), the history
 * entry, cookies, both web storages and the `state` record, the clients
 * included with everything but their worker.
 */
const pageTraces = (page) => page.evaluate(async () => {
  const clients = [state.client, state.pendingClient];
  const readies = await Promise.all(clients.map((client) => client?.ready?.then((value) => value, (error) => error.message)));
  const stored = (storage) => JSON.stringify(Object.fromEntries(Object.keys(storage).map((name) => [name, storage.getItem(name)])));
  return {
    markup: document.documentElement.outerHTML,
    fields: [...document.querySelectorAll('input, textarea')].map((field) => `${field.id}=${field.value}`).join('\n'),
    history: JSON.stringify(history.state),
    cookies: document.cookie,
    localStorage: stored(localStorage),
    sessionStorage: stored(sessionStorage),
    state: JSON.stringify({ state, readies }, (name, value) => {
      if (value instanceof Worker || value instanceof Promise) return undefined;
      if (value instanceof Map) return [...value.entries()];
      return value;
    }),
  };
});

/** The places among the traces where any of the secrets shows. */
function leaks(traces, secrets) {
  const found = [];
  for (const [place, text] of Object.entries(traces)) {
    for (const [name, secret] of Object.entries(secrets)) if (text.includes(secret)) found.push(`${name} in ${place}`);
  }
  return found;
}

const credentialsOf = (key) => ({
  'the secret access key': TEMPORARY.secretAccessKey,
  'the session token': TEMPORARY.sessionToken,
  'the access key ID': TEMPORARY.accessKeyId,
  ...(key ? { 'the client key': key } : {}),
});

async function sessionOpened(page) {
  await until(async () => (await page.title()) === `${BUCKET} | pemtrix`, { what: 'the session' });
  await until(() => page.evaluate(() => !state.busy && document.getElementById('connectButton').disabled === false),
    { what: 'the first listing' });
}

describe('credentials never reach the page', () => {
  for (const how of ['paste', 'submit']) {
    test(`a ${how === 'paste' ? 'pasted' : 'typed and submitted'} client key leaves no trace once the bucket is open`, async () => {
      const { page } = await fixture.openPage();
      const key = fixture.clientKey(TEMPORARY);
      const secrets = credentialsOf(key);
      const trust = answerDialogs(page, 'accept');
      if (how === 'paste') {
        await pasteIntoKeyField(page, key);
      } else {
        await page.fill('#clientKey', key);
        // The probe itself must see a key that sits in a field.
        assert.deepEqual(leaks(await pageTraces(page), secrets), ['the client key in fields']);
        await page.click('#connectButton');
      }
      await sessionOpened(page);

      assert.deepEqual(leaks(await pageTraces(page), secrets), []);
      assert.ok(await page.evaluate(() => state.client !== null));
      trust.stop();
      await page.close();
    });
  }

  test('a generated key leaves no trace while it waits, after it is copied and once the bucket is open', async () => {
    const { page } = await fixture.openPage();
    await generateKeyInDialog(page, { ...TEMPORARY, bucket: BUCKET, region: REGION, endpoint: fixture.s3.endpoint });
    assert.deepEqual(leaks(await pageTraces(page), credentialsOf()), [], 'while the key waits in its worker');

    const confirm = answerDialogs(page, 'accept');
    await page.click('#copyGeneratedKey');
    await waitForToast(page, 'Client key copied. Clear your clipboard after use.');
    confirm.stop();
    const key = await readClipboard(page);
    const secrets = credentialsOf(key);
    assert.deepEqual(leaks(await pageTraces(page), secrets), [], 'after copying');

    await page.click('#useGeneratedKey');
    await sessionOpened(page);
    assert.deepEqual(leaks(await pageTraces(page), secrets), [], 'once the bucket is open');
    await page.close();
  });
});

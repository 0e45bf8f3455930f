// How a session ends: the Disconnect button, 15 minutes without input, 5
// minutes in the background, and leaving the page. Time runs on Playwright's
// clock; hiding the page is emulated, since headless Chromium never hides it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  answerDialogs, exceptionsIn, freezeClock, generateKeyInDialog, grantClipboard, hidePageForGood, holdRequests, pasteIntoKeyField,
  requestsSince, setVisibility, toastOf, until, visibleView, waitForToast, workersGone,
} from '../support/page-probes.mjs';
import { BUCKET, LONG_TERM, REGION, startWorkspace } from '../support/workspace-fixture.mjs';

const INACTIVITY_MS = 15 * 60 * 1000;
const HIDDEN_MS = 5 * 60 * 1000;
const MINUTE_MS = 60 * 1000;
const DISCONNECTED = 'S3 session was disconnected';

let fixture;

before(async () => {
  fixture = await startWorkspace();
  await grantClipboard(fixture.browser.context, fixture.workspace.url);
  await fixture.s3.seed(BUCKET, 'notes/hello.txt', 'hello', 'text/plain');
});

after(async () => {
  await fixture?.stop();
});

/**
 * A page with a live session whose clock stood still since before it
 * connected: only runFor moves its timers, so countdowns can be checked to
 * the millisecond.
 */
async function openSession() {
  const { page, problems } = await fixture.openPage({ clock: true });
  await freezeClock(page);
  const trust = answerDialogs(page, 'accept');
  await page.fill('#clientKey', fixture.clientKey());
  await page.click('#connectButton');
  await until(async () => (await page.title()) === `${BUCKET} | pemtrix`, { what: 'the session' });
  await until(() => page.evaluate(() => !state.busy && !document.getElementById('connectButton').disabled), { what: 'the first listing' });
  trust.stop();
  return { page, problems };
}

/**
 * Leaves a request of the session waiting inside its worker: a listing that
 * the S3 side holds back. Returns the hold; `window.waiting` settles with the
 * call's outcome.
 */
async function leaveCallWaiting(page) {
  const hold = await holdRequests(fixture.browser.context, fixture.s3.endpoint,
    (url, request) => request.method() === 'GET' && url.searchParams.get('prefix') === 'held/');
  await page.evaluate(() => {
    window.waiting = state.client.listObjects('held/').then(() => 'finished', (error) => error.message);
  });
  await until(() => hold.held.length === 1, { what: 'the held listing to be sent' });
  return hold;
}

const connected = (page) => page.evaluate(() => state.client !== null);

/** Everything a session leaves behind, as the page holds it. */
const leftovers = (page) => page.evaluate(() => ({
  client: state.client,
  pendingClient: state.pendingClient,
  bucket: state.bucket,
  objects: state.objects,
  filter: state.filter,
  uploadFiles: state.uploadFiles,
  deleteEnabled: state.deleteEnabled,
  deleteToggle: document.getElementById('deleteToggle').checked,
  clientKey: document.getElementById('clientKey').value,
}));

const NOTHING_LEFT = {
  client: null, pendingClient: null, bucket: '', objects: [], filter: '', uploadFiles: [],
  deleteEnabled: false, deleteToggle: false, clientKey: '',
};

/** What every end of a session by disconnecting must show. */
async function assertDisconnected(page, message) {
  assert.deepEqual(await toastOf(page), { text: message, type: 'success', visible: true });
  assert.equal(await page.evaluate(() => window.waiting), DISCONNECTED, 'the waiting call fails');
  await workersGone(page);
  assert.deepEqual(await leftovers(page), NOTHING_LEFT);
  assert.deepEqual(await page.evaluate(() => ({
    search: document.getElementById('searchInput').value,
    prefix: document.getElementById('prefixInput').value,
    focus: document.activeElement?.id,
  })), { search: '', prefix: '', focus: 'clientKey' });
  assert.deepEqual(await visibleView(page), ['connectionView']);
  assert.equal(await page.title(), 'Connect | pemtrix');
  assert.deepEqual(await page.evaluate(() => history.state), { pemtrixView: 'connectionView' });
}

describe('the three ways a session ends by disconnecting', () => {
  const endings = [
    {
      name: 'the Disconnect button',
      message: 'Disconnected and cleared credentials',
      end: (page) => page.click('#disconnectButton'),
    },
    {
      name: '15 minutes without input',
      message: 'Disconnected after 15 minutes of inactivity',
      async end(page) {
        await page.clock.runFor(INACTIVITY_MS - 1);
        assert.equal(await connected(page), true, 'alive one millisecond before');
        await page.clock.runFor(1);
      },
    },
    {
      name: '5 minutes in the background',
      message: 'Disconnected while the page was in the background',
      async end(page) {
        await setVisibility(page, 'hidden');
        await page.clock.runFor(HIDDEN_MS - 1);
        assert.equal(await connected(page), true, 'alive one millisecond before');
        await page.clock.runFor(1);
      },
    },
  ];

  for (const ending of endings) {
    test(`${ending.name}: worker gone, waiting call failed, fields empty, delete off, focus in the key field`, async () => {
      const { page, problems } = await openSession();
      // Everything a session may leave behind: delete allowed, a search, a prefix.
      await page.click('#deleteToggle');
      await page.fill('#searchInput', 'hello');
      await page.fill('#prefixInput', 'notes/');
      assert.equal(await page.evaluate(() => state.deleteEnabled), true);
      const hold = await leaveCallWaiting(page);
      try {
        await ending.end(page);
        await waitForToast(page, ending.message);
        await assertDisconnected(page, ending.message);

        // Every countdown was cancelled: nothing ends a second time.
        await page.clock.runFor(INACTIVITY_MS);
        assert.equal((await toastOf(page)).text, ending.message);
        assert.deepEqual(exceptionsIn(problems), []);
      } finally {
        await hold.stop();
        await page.close();
      }
    });
  }

  test('after a disconnect a paste connects at once, and the new session starts clean', async () => {
    const { page } = await openSession();
    await page.click('#deleteToggle');
    await page.fill('#searchInput', 'hello');
    await page.fill('#prefixInput', 'elsewhere/');
    await page.click('#disconnectButton');
    await waitForToast(page, 'Disconnected and cleared credentials');

    const dialogs = answerDialogs(page, 'accept');
    const mark = fixture.s3.requests.length;
    await pasteIntoKeyField(page, fixture.clientKey(), { focus: false });
    await until(async () => (await page.title()) === `${BUCKET} | pemtrix`, { what: 'the new session' });
    await until(() => page.evaluate(() => !state.busy && state.objects.length > 0), { what: 'the first listing' });

    assert.equal(await page.isChecked('#deleteToggle'), false);
    assert.equal(await page.locator('#objectRows [data-action="delete"]').count(), 0, 'no delete buttons');
    assert.equal(await page.locator('#objectRows [data-action="download"]').count(), 1);
    assert.equal(await page.inputValue('#searchInput'), '');
    assert.deepEqual(requestsSince(fixture.s3, mark).map((request) => request.query), [{ 'max-keys': '1000' }],
      'the first listing asks for the whole bucket');
    dialogs.stop();
    await page.close();
  });
});

describe('what counts as activity', () => {
  test('key presses, clicks and touches restart the 15 minutes, inside a dialog too; moving and the wheel do not', async () => {
    const { page } = await openSession();
    const inputs = [
      ['a key press', () => page.keyboard.press('Shift')],
      ['a click that opens the upload dialog', () => page.click('#uploadButton')],
      ['typing inside the dialog', () => page.type('#uploadKey', 'a')],
      ['a touch', () => page.evaluate(() => document.dispatchEvent(new Event('touchstart', { bubbles: true })))],
    ];
    for (const [name, input] of inputs) {
      await page.clock.runFor(INACTIVITY_MS - MINUTE_MS);
      assert.equal(await connected(page), true, `alive 14 minutes before ${name}`);
      await input();
    }
    await page.clock.runFor(INACTIVITY_MS - MINUTE_MS);
    await page.mouse.move(300, 300);
    await page.mouse.move(400, 200);
    await page.mouse.wheel(0, 400);
    await page.clock.runFor(MINUTE_MS - 1);
    assert.equal(await connected(page), true);
    await page.clock.runFor(1);
    await waitForToast(page, 'Disconnected after 15 minutes of inactivity');
    await workersGone(page);
    await page.close();
  });

  test('without any input the session ends 15 minutes after it started', async () => {
    const { page } = await openSession();
    await page.clock.runFor(INACTIVITY_MS - 1);
    assert.equal(await connected(page), true);
    await page.clock.runFor(1);
    await waitForToast(page, 'Disconnected after 15 minutes of inactivity');
    await page.close();
  });

  test('hidden for 4 minutes and shown again, the session goes on with a fresh 15 minutes', async () => {
    const { page } = await openSession();
    await page.keyboard.press('Shift');
    await setVisibility(page, 'hidden');
    await page.clock.runFor(4 * MINUTE_MS);
    await setVisibility(page, 'visible');
    await page.clock.runFor(INACTIVITY_MS - 1);
    assert.equal(await connected(page), true, '19 minutes after the last input, 15 after showing');
    assert.equal((await toastOf(page)).text, '');
    await page.clock.runFor(1);
    await waitForToast(page, 'Disconnected after 15 minutes of inactivity');
    await page.close();
  });

  test('the last input 12 minutes before hiding: the inactivity countdown ends it 3 minutes later', async () => {
    const { page } = await openSession();
    await page.keyboard.press('Shift');
    await page.clock.runFor(12 * MINUTE_MS);
    await setVisibility(page, 'hidden');
    await page.clock.runFor(3 * MINUTE_MS - 1);
    assert.equal(await connected(page), true);
    await page.clock.runFor(1);
    await waitForToast(page, 'Disconnected after 15 minutes of inactivity');
    await page.clock.runFor(HIDDEN_MS);
    assert.equal((await toastOf(page)).text, 'Disconnected after 15 minutes of inactivity', 'the background countdown was cancelled');
    await page.close();
  });

  test('without a session, hiding the page and input start no countdown', async () => {
    const { page } = await fixture.openPage({ clock: true });
    await freezeClock(page);
    await page.keyboard.press('Shift');
    await setVisibility(page, 'hidden');
    await page.clock.runFor(INACTIVITY_MS + HIDDEN_MS);
    assert.deepEqual(await toastOf(page), { text: '', type: null, visible: false });
    assert.deepEqual(await page.evaluate(() => [state.inactivityTimer, state.hiddenTimer]), [null, null]);
    await page.close();
  });

  test('a countdown that fires over the guide shows the connection view, and Back stays there', async () => {
    const { page } = await openSession();
    await page.click('#browserView [data-open-help]');
    assert.deepEqual(await visibleView(page), ['helpView']);
    await page.clock.runFor(INACTIVITY_MS);
    await waitForToast(page, 'Disconnected after 15 minutes of inactivity');
    assert.deepEqual(await visibleView(page), ['connectionView']);
    assert.deepEqual(await page.evaluate(() => history.state), { pemtrixView: 'connectionView' }, 'the guide entry was replaced');
    assert.equal(await page.title(), 'Connect | pemtrix');

    await page.goBack();
    await until(async () => (await page.evaluate(() => history.state?.pemtrixView)) === 'browserView', { what: 'the earlier entry' });
    assert.deepEqual(await visibleView(page), ['connectionView']);
    assert.equal(await page.title(), 'Connect | pemtrix');
    await page.close();
  });
});

describe('leaving the page', () => {
  test('pagehide ends the session silently and leaves view, title and history as they were', async () => {
    const { page, problems } = await openSession();
    await page.click('#deleteToggle');
    await waitForToast(page, 'Delete enabled for this session');
    const hold = await leaveCallWaiting(page);
    try {
      await hidePageForGood(page);
      assert.equal(await page.evaluate(() => window.waiting), DISCONNECTED);
      await workersGone(page);
      assert.deepEqual(await leftovers(page), NOTHING_LEFT);
      assert.deepEqual(await visibleView(page), ['browserView']);
      assert.equal(await page.title(), `${BUCKET} | pemtrix`);
      assert.deepEqual(await page.evaluate(() => history.state), { pemtrixView: 'browserView' });
      assert.equal((await toastOf(page)).text, 'Delete enabled for this session', 'no message of its own');
      await page.clock.runFor(INACTIVITY_MS);
      assert.equal((await toastOf(page)).text, 'Delete enabled for this session', 'no countdown left running');
      assert.deepEqual(exceptionsIn(problems), []);
    } finally {
      await hold.stop();
      await page.close();
    }
  });

  test('pagehide ends a generated key that waits in the open dialog', async () => {
    const { page } = await fixture.openPage();
    await generateKeyInDialog(page, { ...LONG_TERM, bucket: BUCKET, region: REGION, endpoint: fixture.s3.endpoint });
    await page.evaluate(() => state.pendingClient.ready);

    await hidePageForGood(page);
    await workersGone(page);
    assert.deepEqual(await page.evaluate(() => ({
      pendingClient: state.pendingClient,
      open: document.getElementById('customConnectionDialog').open,
      bucket: document.getElementById('customBucket').value,
      endpoint: document.getElementById('customEndpoint').value,
      resultHidden: document.getElementById('generatedKeyResult').classList.contains('hidden'),
      generateHidden: document.getElementById('generateKeyButton').classList.contains('hidden'),
    })), {
      pendingClient: null, open: true, bucket: '', endpoint: 's3.amazonaws.com', resultHidden: true, generateHidden: false,
    });
    assert.equal((await toastOf(page)).text, '');
    await page.close();
  });
});

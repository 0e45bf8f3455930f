// Every flow of the workspace by keyboard alone: no click, no fill, only
// keys (and the clipboard and the browser's own boxes, which a keyboard user
// answers too), with the focus checked after each step. Focus that falls to
// the page's body sends the next Tab back to the top of the page.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { assertFocus, tabTo } from '../support/keyboard.mjs';
import {
  answerDialogs, grantClipboard, readClipboard, toastOf, visibleView, waitForToast, writeClipboard,
} from '../support/page-probes.mjs';
import { BUCKET, startWorkspace } from '../support/workspace-fixture.mjs';

const UPLOADS = 'uploads';
const DELETIONS = 'deletions';

let fixture;

before(async () => {
  fixture = await startWorkspace({ buckets: [BUCKET, UPLOADS, DELETIONS] });
  await grantClipboard(fixture.browser.context, fixture.workspace.url);
  for (const key of ['README.txt', 'reports/q1.csv', 'reports/q2.csv', 'zeta.txt']) {
    await fixture.s3.seed(BUCKET, key, `contents of ${key}\n`, 'text/plain');
  }
  for (const key of ['a.txt', 'b.txt', 'c.txt']) await fixture.s3.seed(DELETIONS, key, key, 'text/plain');
});

after(async () => {
  await fixture?.stop();
});

const idle = (page) => page.waitForFunction(() => !state.busy);
const dialogHoldsFocus = (page, id) => page.evaluate((dialog) =>
  document.getElementById(dialog).open && document.getElementById(dialog).contains(document.activeElement), id);

/** Types a client key into the key field and presses Enter, trusting the test endpoint. */
async function connectByKeyboard(page, bucket = BUCKET) {
  await tabTo(page, '#clientKey');
  // The whole key as one keyboard input, as a password manager or an IME would give it.
  await page.keyboard.insertText(fixture.clientKey({ bucket }));
  const answers = answerDialogs(page, 'accept');
  await page.keyboard.press('Enter');
  await page.waitForFunction((name) => document.title === `${name} | pemtrix` && !state.busy, bucket);
  answers.stop();
  await assertFocus(page, '#searchInput', 'after connecting');
}

test('connect by pasting a client key', async () => {
  const { page } = await fixture.openPage();
  await tabTo(page, '#clientKey');
  await writeClipboard(page, fixture.clientKey());
  const answers = answerDialogs(page, 'accept');
  await page.keyboard.press('ControlOrMeta+V');
  await page.waitForFunction((name) => document.title === `${name} | pemtrix` && !state.busy, BUCKET);
  answers.stop();
  assert.deepEqual(await visibleView(page), ['browserView']);
  await assertFocus(page, '#searchInput', 'after connecting');
  await page.close();
});

test('custom connection: Escape, generate, copy and open the bucket', async () => {
  const { page } = await fixture.openPage();
  const values = fixture.connection();
  await tabTo(page, '#customConnectionButton');
  await page.keyboard.press('Enter');
  assert.ok(await dialogHoldsFocus(page, 'customConnectionDialog'), 'the dialog takes the focus');
  // The close event, whose clean-up resets the form, comes a task after the
  // key; Chromium may run the next key presses first.
  const closed = page.evaluate(() => new Promise((resolve) =>
    document.getElementById('customConnectionDialog').addEventListener('close', () => setTimeout(resolve), { once: true })));
  await page.keyboard.press('Escape');
  await closed;
  await assertFocus(page, '#customConnectionButton', 'Escape gives the focus back to the opener');

  await page.keyboard.press('Enter');
  for (const [field, text] of [['#customAccessKeyId', values.accessKeyId], ['#customSecretAccessKey', values.secretAccessKey],
    ['#customBucket', values.bucket], ['#customRegion', values.region], ['#customEndpoint', values.endpoint]]) {
    await tabTo(page, field);
    await page.keyboard.press('ControlOrMeta+A');
    await page.keyboard.type(text);
  }
  await page.keyboard.press('Tab');
  await assertFocus(page, '#allowCustomEndpoint', 'the trust box follows the endpoint');
  await page.keyboard.press('Space');
  await tabTo(page, '#generateKeyButton');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('generatedKeyResult').classList.contains('hidden'));
  await assertFocus(page, '#copyGeneratedKey', 'after the key is generated');

  const answers = answerDialogs(page, 'accept');
  await page.keyboard.press('Enter');
  await waitForToast(page, 'Client key copied. Clear your clipboard after use.');
  answers.stop();
  assert.equal(await readClipboard(page), fixture.clientKey());
  await assertFocus(page, '#copyGeneratedKey', 'after copying');

  await tabTo(page, '#useGeneratedKey');
  await page.keyboard.press('Enter');
  await page.waitForFunction((name) => document.title === `${name} | pemtrix` && !state.busy, BUCKET);
  await assertFocus(page, '#searchInput', 'after opening the bucket');
  await page.close();
});

test('search, prefix and refresh', async () => {
  const { page } = await fixture.openPage();
  await connectByKeyboard(page);
  await page.keyboard.type('Q');
  assert.equal(await page.textContent('#statusText'), '2 of 4 objects');
  await assertFocus(page, '#searchInput', 'while searching');

  await page.keyboard.press('Tab');
  await assertFocus(page, '#prefixInput');
  await page.keyboard.type('reports/');
  await page.keyboard.press('Enter');
  await idle(page);
  assert.equal(await page.textContent('#statusText'), '2 objects');
  await assertFocus(page, '#prefixInput', 'after the prefix listing');

  await page.keyboard.press('Tab');
  await assertFocus(page, '#refreshButton');
  const release = fixture.s3.holdNext();
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => state.busy), true);
  release();
  await idle(page);
  await assertFocus(page, '#refreshButton', 'the refresh gives the focus back when it ends');
  await page.close();
});

test('upload with the file chooser from the empty bucket', async () => {
  const { page } = await fixture.openPage();
  await connectByKeyboard(page, UPLOADS);
  await tabTo(page, '#emptyUploadButton');
  await page.keyboard.press('Enter');
  assert.ok(await dialogHoldsFocus(page, 'uploadDialog'), 'the dialog takes the focus');

  await tabTo(page, '#uploadFile');
  const chooser = page.waitForEvent('filechooser');
  await page.keyboard.press('Space');
  await (await chooser).setFiles([{ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('notes') }]);
  assert.equal(await page.textContent('#uploadSummary'), '1 file \u00b7 5 B');
  await tabTo(page, '#uploadSubmit');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !state.busy && document.querySelectorAll('#objectRows tr').length === 1);
  assert.equal((await toastOf(page)).text, 'Uploaded 1 file');
  await assertFocus(page, '#uploadButton', 'after the upload, where the next one starts');
  assert.deepEqual(await fixture.s3.read(UPLOADS, 'notes.txt'), Buffer.from('notes'));
  await page.close();
});

test('preview an object and copy its link', async () => {
  const { page } = await fixture.openPage();
  await connectByKeyboard(page);
  const name = '.object-name[data-key="README.txt"]';
  await tabTo(page, name);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('previewDialog').open && !state.busy);
  assert.ok(await dialogHoldsFocus(page, 'previewDialog'), 'the preview takes the focus');
  await tabTo(page, '#previewContent', { limit: 3 });
  await page.keyboard.press('Escape');
  await assertFocus(page, name, 'the preview gives the focus back to its row');

  const link = '[data-action="link"][data-key="README.txt"]';
  await tabTo(page, link);
  await page.keyboard.press('Enter');
  await waitForToast(page, '10-minute link copied');
  const copied = new URL(await readClipboard(page));
  assert.equal(copied.pathname, `/${BUCKET}/README.txt`);
  assert.equal(copied.searchParams.get('X-Amz-Expires'), '600');
  await assertFocus(page, link, 'after copying the link');
  await page.close();
});

test('delete with the typed key: the focus moves to the row that takes its place', async () => {
  const { page } = await fixture.openPage();
  await connectByKeyboard(page, DELETIONS);
  await tabTo(page, '#deleteToggle', { backwards: true });
  await page.keyboard.press('Space');
  await waitForToast(page, 'Delete enabled for this session');
  await assertFocus(page, '#deleteToggle', 'after allowing delete');

  // The middle row, then the last, then the only one left.
  for (const [key, next] of [['b.txt', '.object-name[data-key="c.txt"]'], ['c.txt', '.object-name[data-key="a.txt"]'], ['a.txt', '#searchInput']]) {
    await tabTo(page, `[data-action="delete"][data-key="${key}"]`);
    page.once('dialog', (dialog) => dialog.accept(key));
    await page.keyboard.press('Enter');
    await page.waitForFunction((gone) => !state.busy && !state.objects.some((entry) => entry.key === gone), key);
    await assertFocus(page, next, `after deleting ${key}`);
  }
  assert.equal(await page.textContent('#emptyTitle'), 'This bucket is empty');
  await page.close();
});

test('a failed first listing, tried again: the focus follows the vanished button to the search box', async () => {
  const { page } = await fixture.openPage();
  await tabTo(page, '#clientKey');
  await page.keyboard.insertText(fixture.clientKey());
  fixture.s3.failNext({ status: 503, code: 'SlowDown', message: 'Please reduce your request rate.' });
  const answers = answerDialogs(page, 'accept');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !state.busy && !document.getElementById('emptyRetryButton').classList.contains('hidden'));
  answers.stop();
  await tabTo(page, '#emptyRetryButton');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !state.busy && state.objects.length === 4);
  await assertFocus(page, '#searchInput', 'after the listing worked');
  await page.close();
});

test('disconnect', async () => {
  const { page } = await fixture.openPage();
  await connectByKeyboard(page);
  await tabTo(page, '#disconnectButton', { backwards: true });
  await page.keyboard.press('Enter');
  await waitForToast(page, 'Disconnected and cleared credentials');
  assert.deepEqual(await visibleView(page), ['connectionView']);
  await assertFocus(page, '#clientKey', 'after disconnecting');
  await page.close();
});

test('the guide and back, from both views; its code blocks take the focus', async () => {
  const { page } = await fixture.openPage();
  const visit = async (view) => {
    const guideButton = `#${view} [data-open-help]`;
    await tabTo(page, guideButton, { backwards: view === 'browserView' });
    await page.keyboard.press('Enter');
    assert.deepEqual(await visibleView(page), ['helpView']);
    await assertFocus(page, '#closeHelpButton', 'on opening the guide');
    await tabTo(page, '.help-section pre');
    await page.keyboard.press('Tab');
    await assertFocus(page, '.help-section:nth-of-type(2) pre', 'the second code block is next');
    await tabTo(page, '#closeHelpButton', { backwards: true });
    await page.keyboard.press('Enter');
    await page.waitForFunction((id) => !document.getElementById(id).classList.contains('hidden'), view);
    await assertFocus(page, guideButton, 'back from the guide');
  };
  await visit('connectionView');
  await connectByKeyboard(page);
  await visit('browserView');
  await page.close();
});

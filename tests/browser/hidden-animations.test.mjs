// Busy animations the user cannot see hold still: the refresh icon keeps
// turning while the page is busy, except while a modal dialog's backdrop
// covers it (where each of its frames would redraw the blurred window).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { BUCKET, connectWithKey, startWorkspace } from '../support/workspace-fixture.mjs';

let fixture;

before(async () => {
  fixture = await startWorkspace();
});

after(async () => {
  await fixture?.stop();
});

const refreshIcon = (page) => page.evaluate(() => {
  const icon = document.querySelector('#refreshButton svg');
  return { busy: state.busy, spinning: document.getElementById('refreshButton').classList.contains('is-spinning'),
    playState: getComputedStyle(icon).animationPlayState, animation: getComputedStyle(icon).animationName };
});

test('the refresh icon pauses under the upload dialog and turns again once the dialog closes', async () => {
  const { page } = await fixture.openPage();
  await connectWithKey(page, fixture.clientKey());
  await page.click('#uploadButton');
  await page.setInputFiles('#uploadFile', [{ name: 'held.txt', mimeType: 'text/plain', buffer: Buffer.from('held') }]);
  const release = fixture.s3.holdNext();
  await page.click('#uploadSubmit');
  await page.waitForFunction(() => document.getElementById('statusText').textContent === 'Uploading 0 of 1');

  assert.deepEqual(await refreshIcon(page), { busy: true, spinning: true, playState: 'paused', animation: 'spin' },
    'covered by the modal backdrop');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('#uploadDialog').open);
  assert.deepEqual(await refreshIcon(page), { busy: true, spinning: true, playState: 'running', animation: 'spin' },
    'visible again while the upload goes on');

  release();
  await page.waitForFunction(() => !state.busy && document.getElementById('toast').textContent === 'Uploaded 1 file');
  assert.deepEqual(await fixture.s3.read(BUCKET, 'held.txt'), Buffer.from('held'));
});

// Every view, dialog and state the workspace reaches, checked by axe-core at
// the designed window sizes, and for reflow: nothing may scroll sideways at
// 360 and 320 pixels. Then what no rule engine sees: the announcements, and
// the page under a request for reduced motion.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { axeViolations } from '../support/axe.mjs';
import { answerDialogs, generateKeyInDialog, waitForToast } from '../support/page-probes.mjs';
import { BUCKET, connectWithKey, startWorkspace } from '../support/workspace-fixture.mjs';

const EMPTY_BUCKET = 'empty-bucket';
// The four designed widths, and 320 for reflow on the narrowest phones.
const SIZES = [
  { width: 1280, height: 800 }, { width: 800, height: 900 }, { width: 480, height: 800 },
  { width: 360, height: 640 }, { width: 320, height: 640 },
];
// Wide enough to push the upload queue past a narrow dialog, were it to widen.
const LONG_FILE_NAME = `${'quarterly-report-'.repeat(6)}final.csv`;

let fixture;

before(async () => {
  fixture = await startWorkspace({ buckets: [BUCKET, EMPTY_BUCKET] });
  await fixture.s3.seed(BUCKET, 'README.txt', 'hello\n'.repeat(40), 'text/plain');
  await fixture.s3.seed(BUCKET, `reports/${'long-segment-'.repeat(8)}.csv`, 'a,b\n', 'text/csv');
});

after(async () => {
  await fixture?.stop();
});

/** What sticks out sideways: the document, or an open dialog's own box. */
const sidewaysScroll = (page) => page.evaluate(() => {
  const wide = [];
  const root = document.documentElement;
  if (root.scrollWidth > root.clientWidth) wide.push(`document ${root.scrollWidth} > ${root.clientWidth}`);
  for (const dialog of document.querySelectorAll('dialog[open]')) {
    if (dialog.scrollWidth > dialog.clientWidth) wide.push(`#${dialog.id} ${dialog.scrollWidth} > ${dialog.clientWidth}`);
    const box = dialog.getBoundingClientRect();
    if (box.left < 0 || box.right > root.clientWidth) wide.push(`#${dialog.id} outside the window`);
  }
  return wide;
});

/**
 * Walks one page through every state, calling `check(name)` in each. Pointer
 * and fills are fine here: the keyboard has its own scenarios.
 */
async function visitEveryState(page, check) {
  const { s3 } = fixture;
  await check('connection view');

  await generateKeyInDialog(page, fixture.connection());
  await check('custom connection dialog with a ready key');
  await page.keyboard.press('Escape');

  await page.click('.connection-header [data-open-help]');
  await check('guide');
  await page.click('#closeHelpButton');

  await connectWithKey(page, fixture.clientKey({ bucket: EMPTY_BUCKET }), EMPTY_BUCKET);
  await check('empty bucket');
  await page.click('#disconnectButton');

  await connectWithKey(page, fixture.clientKey());
  await page.check('#deleteToggle');
  await waitForToast(page, 'Delete enabled for this session');
  await check('bucket with rows and a success toast');

  const answers = answerDialogs(page, 'accept');
  await page.click('#objectRows tr:first-child [data-action="delete"]');
  answers.stop();
  await waitForToast(page, 'Object key did not match. Nothing was deleted.');
  await check('error toast');

  await page.click('#uploadButton');
  await page.setInputFiles('#uploadFile', [
    { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('notes') },
    { name: LONG_FILE_NAME, mimeType: 'text/csv', buffer: Buffer.alloc(2048) },
  ]);
  const release = s3.holdNext();
  await page.click('#uploadSubmit');
  await page.waitForFunction(() => document.getElementById('statusText').textContent === 'Uploading 0 of 2');
  await check('upload dialog mid-upload');
  release();
  await page.waitForFunction(() => !state.busy && !document.getElementById('uploadDialog').open);

  await page.click('.object-name[data-key="README.txt"]');
  await page.waitForFunction(() => document.getElementById('previewDialog').open && !state.busy);
  await check('preview');
  await page.keyboard.press('Escape');
}

describe('axe-core finds nothing, and nothing scrolls sideways', () => {
  for (const size of SIZES) {
    test(`every state at ${size.width}x${size.height}`, async () => {
      const { page, problems } = await fixture.openPage({ viewport: size });
      const found = [];
      await page.evaluate(() => document.fonts.ready);
      await visitEveryState(page, async (state) => {
        // Fades and slides end first, so contrast is measured on the final colours.
        await page.waitForTimeout(250);
        for (const violation of await axeViolations(page)) {
          found.push(`${state}: ${violation.impact} ${violation.id} (${violation.help}) at ${violation.targets.join(', ')}`);
        }
        if (size.width <= 360) {
          for (const wide of await sidewaysScroll(page)) found.push(`${state}: scrolls sideways, ${wide}`);
        }
      });
      assert.deepEqual(found, []);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});

describe('what is announced', () => {
  test('errors interrupt, other messages wait; the refresh button says when it is busy', async () => {
    const { page } = await fixture.openPage();
    await connectWithKey(page, fixture.clientKey());
    const toastLive = () => page.$eval('#toast', (element) => [element.getAttribute('role'), element.getAttribute('aria-live')]);
    const refreshBusy = () => page.$eval('#refreshButton', (element) => element.getAttribute('aria-busy'));

    await page.evaluate(() => toast('Object key did not match. Nothing was deleted.', 'error'));
    assert.deepEqual(await toastLive(), ['status', 'assertive']);
    await page.evaluate(() => toast('10-minute link copied'));
    assert.deepEqual(await toastLive(), ['status', 'polite']);

    assert.equal(await refreshBusy(), 'false');
    const release = fixture.s3.holdNext();
    await page.click('#refreshButton');
    await page.waitForFunction(() => state.busy);
    assert.equal(await refreshBusy(), 'true');
    release();
    await page.waitForFunction(() => !state.busy);
    assert.equal(await refreshBusy(), 'false');
    await page.close();
  });
});

describe('reduced motion', () => {
  test('nothing turns or slides, and the busy refresh button still looks busy', async () => {
    const { page } = await fixture.openPage();
    await connectWithKey(page, fixture.clientKey());
    const refresh = () => page.evaluate(() => {
      const button = document.getElementById('refreshButton');
      const icon = button.querySelector('svg');
      return { turning: icon.getAnimations().length > 0, frame: getComputedStyle(button).borderColor, icon: getComputedStyle(icon).opacity };
    });
    const idle = await refresh();

    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.evaluate(() => setBusy(true, 'Loading objects'));
    const busy = await refresh();
    assert.equal(busy.turning, false);
    assert.notEqual(busy.frame, idle.frame, 'the frame changes colour while busy');
    assert.notEqual(busy.icon, idle.icon, 'the icon dims while busy');

    // The toast and the drop overlay fade in place instead of sliding or growing.
    const moves = await page.evaluate(() => ['toast', 'dropOverlay'].map((id) => {
      const element = document.getElementById(id);
      return [id, getComputedStyle(element).transform, getComputedStyle(element).transitionProperty];
    }));
    assert.deepEqual(moves, [['toast', 'none', 'opacity'], ['dropOverlay', 'none', 'opacity']]);

    await page.emulateMedia({ reducedMotion: 'no-preference' });
    assert.equal((await refresh()).turning, true, 'without the request the icon turns again');
    await page.evaluate(() => setBusy(false));
    await page.close();
  });
});

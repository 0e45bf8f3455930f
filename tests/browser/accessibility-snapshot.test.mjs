// What a screen reader is given for the bucket view and the upload dialog,
// as Playwright's accessibility snapshot, against small expected files: a
// control that loses its name, a header cell that stops being one or a
// dialog without a title shows up as a diff. After a deliberate change of
// the page, PEMTRIX_UPDATE_ARIA=1 rewrites the expected files.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { BUCKET, connectWithKey, startWorkspace } from '../support/workspace-fixture.mjs';

const FIXTURES = new URL('./fixtures/', import.meta.url);

let fixture;
let page;

before(async () => {
  fixture = await startWorkspace();
  await fixture.s3.seed(BUCKET, 'README.txt', 'hello');
  await fixture.s3.seed(BUCKET, 'reports/q1.csv', 'a,b');
  ({ page } = await fixture.openPage({ viewport: { width: 1280, height: 800 } }));
  await connectWithKey(page, fixture.clientKey());
  await page.check('#deleteToggle');
});

after(async () => {
  await fixture?.stop();
});

/** Compares the snapshot with the expected file, or rewrites the file when asked to. */
function assertMatchesFixture(snapshot, name) {
  const file = new URL(name, FIXTURES);
  if (process.env.PEMTRIX_UPDATE_ARIA === '1') writeFileSync(file, `${snapshot}\n`);
  assert.equal(`${snapshot}\n`, readFileSync(file, 'utf8'), `the accessibility tree differs from ${name}`);
}

test('the bucket view with rows and delete allowed', async () => {
  // Dates are shown in the machine's locale and time; the rest is fixed.
  const dates = await page.evaluate(() => state.objects.map((entry) => formatDate(entry.modified)));
  let snapshot = await page.locator('#browserView').ariaSnapshot();
  for (const date of new Set(dates)) snapshot = snapshot.replaceAll(date, '{modified}');
  assertMatchesFixture(snapshot, 'bucket-view.aria.yml');
});

test('the upload dialog with a file gathered', async () => {
  await page.click('#uploadButton');
  await page.setInputFiles('#uploadFile', [{ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('notes') }]);
  assertMatchesFixture(await page.locator('#uploadDialog').ariaSnapshot(), 'upload-dialog.aria.yml');
});

test('upload progress reaches assistive technology as progress bars with their values', async () => {
  fixture.s3.failNext({ status: 500, code: 'InternalError', message: 'Try again' });
  await page.click('#uploadSubmit');
  await page.waitForFunction(() => !state.busy && document.getElementById('toast').textContent === '1 upload failed');
  const shown = await page.$$eval('#uploadDialog progress', (bars) => bars.map((bar) => bar.value));
  const session = await page.context().newCDPSession(page);
  const { nodes } = await session.send('Accessibility.getFullAXTree');
  const exposed = nodes.filter((node) => node.role?.value === 'progressbar' && !node.ignored).map((node) => ({
    name: node.name?.value,
    value: node.value?.value,
    max: node.properties?.find((property) => property.name === 'valuemax')?.value.value,
  }));
  assert.deepEqual(exposed, [
    { name: 'Overall progress', value: shown[0], max: 100 },
    { name: 'notes.txt upload progress', value: 100, max: 100 },
  ]);
  await session.detach();
});

// Writes PNGs of every view, dialog and overlay at the window sizes the
// layout is designed for, for a person to review (nothing compares them).
// The page comes live from dist/, so a stylesheet edit shows without a
// rebuild. Usage: node scripts/screenshots.mjs [output folder]
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchBrowser } from '../tests/support/browser.mjs';
import { startS3Server } from '../tests/support/s3-server.mjs';
import { ROOT, startWorkspaceServer } from '../tests/support/workspace-server.mjs';
import { BUCKET, connectWithKey, LONG_TERM, makeClientKey, REGION } from '../tests/support/workspace-fixture.mjs';

const OUT = resolve(process.argv[2] ?? join(ROOT, 'build', 'screenshots'));
const SIZES = [
  { width: 1280, height: 800 },
  { width: 800, height: 900 },
  { width: 480, height: 800 },
  { width: 360, height: 640 },
];
const EMPTY_BUCKET = 'empty-bucket';
const KEYS = [
  'README.txt',
  'reports/2024/quarterly-summary.csv',
  'reports/2024/a-very-long-object-key-that-does-not-fit-in-the-name-column-of-the-table.json',
  'images/logo.svg',
  'backups/2024-11-30/database-dump.sql',
];

mkdirSync(OUT, { recursive: true });
const workspace = await startWorkspaceServer({ dev: join(ROOT, 'dist') });
const s3 = await startS3Server({
  origin: new URL(workspace.url).origin, credentials: [LONG_TERM], region: REGION, buckets: [BUCKET, EMPTY_BUCKET],
});
const browser = await launchBrowser({ args: [`--ignore-certificate-errors-spki-list=${s3.spki}`] });
const keyFor = (bucket) => makeClientKey({ ...LONG_TERM, bucket, region: REGION, endpoint: s3.endpoint });
let written = 0;

try {
  for (const key of KEYS) await s3.seed(BUCKET, key, `Contents of ${key}\n`.repeat(8), 'text/plain');
  for (const size of SIZES) {
    const page = await browser.context.newPage();
    await page.setViewportSize(size);
    const shoot = async (name) => {
      await page.waitForTimeout(250); // let fades and transitions finish
      await page.screenshot({ path: join(OUT, `${name}-${size.width}x${size.height}.png`) });
      written += 1;
    };
    const closeDialogs = () => page.evaluate(() => document.querySelectorAll('dialog[open]').forEach((d) => d.close()));

    await page.goto(workspace.url);
    await page.evaluate(() => document.fonts.ready);
    await shoot('connection');

    await page.click('#customConnectionButton');
    await page.fill('#customEndpoint', 'storage.example.test');
    await page.dispatchEvent('#customEndpoint', 'input');
    await shoot('dialog-custom-connection');
    await closeDialogs();

    await page.click('.connection-header-actions [data-open-help]');
    await shoot('guide');
    await page.click('#closeHelpButton');

    await connectWithKey(page, keyFor(EMPTY_BUCKET), EMPTY_BUCKET);
    await shoot('browser-empty');
    await page.click('#disconnectButton');

    await connectWithKey(page, keyFor(BUCKET), BUCKET);
    await shoot('browser-objects');
    await page.check('#deleteToggle');
    await shoot('browser-delete-enabled');
    await shoot('toast-success');
    await page.evaluate(() => toast('Object key did not match. Nothing was deleted.', 'error'));
    await shoot('toast-error');
    await page.evaluate(() => document.querySelector('#toast').classList.remove('visible'));

    await page.click('#uploadButton');
    await page.setInputFiles('#uploadFile', [
      { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') },
      { name: 'a-file-with-a-name-long-enough-to-be-cut-short-in-the-queue.csv', mimeType: 'text/csv', buffer: Buffer.alloc(4096) },
    ]);
    await shoot('dialog-upload');
    await closeDialogs();

    await page.click(`.object-name[data-key="${KEYS[2]}"]`);
    await page.waitForSelector('#previewDialog[open]');
    await page.waitForFunction(() => !state.busy);
    await shoot('dialog-preview');
    await closeDialogs();

    await page.evaluate(() => document.querySelector('#dropOverlay').classList.add('visible'));
    await shoot('drop-overlay');
    await page.close();
  }
  console.log(`wrote ${written} screenshots to ${OUT}`);
} finally {
  await browser.close();
  await s3.stop();
  await workspace.stop();
}

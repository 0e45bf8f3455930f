// The stylesheet rules that carry behaviour or break without anyone
// noticing, read from computed styles and boxes at the window sizes where
// they switch, on the page as the host serves it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { BUCKET, connectWithKey, startWorkspace } from '../support/workspace-fixture.mjs';

const LONG_KEY = `reports/${'quarterly-summary-'.repeat(8)}final.csv`;
const UNBROKEN = 'x'.repeat(160);
const FOREST = 'rgb(22, 63, 53)';
const MINT = 'rgb(189, 232, 214)';
const INK = 'rgb(23, 32, 30)';
const TRANSPARENT = 'rgba(0, 0, 0, 0)';

let fixture;
let page;

before(async () => {
  fixture = await startWorkspace();
  await fixture.s3.seed(BUCKET, 'README.txt', 'hello');
  await fixture.s3.seed(BUCKET, LONG_KEY, 'a long key');
  ({ page } = await fixture.openPage({ viewport: { width: 1280, height: 800 } }));
  await connectWithKey(page, fixture.clientKey());
  // Delete buttons make the fullest row, so every row rule is in play.
  await page.check('#deleteToggle');
});

after(async () => {
  await fixture?.stop();
});

const resize = (width, height = 800) => page.setViewportSize({ width, height });
const style = (selector, property) => page.$eval(selector, (element, name) => getComputedStyle(element)[name], property);
const showView = (id) => page.evaluate((view) => {
  for (const other of ['connectionView', 'browserView', 'helpView']) {
    document.getElementById(other).classList.toggle('hidden', other !== view);
  }
}, id);

describe('behaviour switches', () => {
  test('"hidden" takes every element of the page out of the layout, at every breakpoint', async () => {
    for (const width of [1280, 800, 480, 360]) {
      await resize(width);
      const shown = await page.evaluate(() => {
        const found = [];
        for (const element of document.querySelectorAll('body *')) {
          if (element.classList.contains('hidden')) continue;
          element.classList.add('hidden');
          const display = getComputedStyle(element).display;
          element.classList.remove('hidden');
          if (display !== 'none') found.push(`${element.localName}.${element.className?.baseVal ?? element.className}: ${display}`);
        }
        return found;
      });
      assert.deepEqual(shown, [], `at ${width} pixels`);
    }
    await resize(1280);
  });

  test('the caret shows in every text field and nowhere else', async () => {
    await page.focus('#refreshButton');
    assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).caretColor), TRANSPARENT);
    assert.equal(await style('body', 'caretColor'), TRANSPARENT);
    assert.equal(await style('#objectRows .object-name', 'caretColor'), TRANSPARENT);
    const fields = await page.$$eval('input, textarea', (inputs) =>
      inputs.map((input) => [input.id || input.type, getComputedStyle(input).caretColor]));
    assert.ok(fields.length >= 10, `only ${fields.length} fields found`);
    for (const [field, caret] of fields) assert.equal(caret, INK, `caret of ${field}`);
  });

  test('the refresh icon turns once every 0.8 s, endlessly, only while the page is busy', async () => {
    const animations = () => page.$eval('#refreshButton svg', (icon) => icon.getAnimations().map((running) => {
      const timing = running.effect.getComputedTiming();
      return { duration: timing.duration, iterations: timing.iterations, easing: timing.easing };
    }));
    assert.deepEqual(await animations(), []);
    await page.evaluate(() => setBusy(true, 'Loading objects'));
    try {
      assert.deepEqual(await animations(), [{ duration: 800, iterations: Infinity, easing: 'linear' }]);
      const turned = await page.$eval('#refreshButton svg', async (icon) => {
        const before = getComputedStyle(icon).transform;
        await new Promise((resolve) => setTimeout(resolve, 150));
        return before !== getComputedStyle(icon).transform;
      });
      assert.ok(turned, 'the icon turns while busy');
    } finally {
      await page.evaluate(() => setBusy(false));
    }
    assert.deepEqual(await animations(), []);
  });

  test('an error toast is dark red; success and any other type keep the forest look', async () => {
    const looks = {};
    for (const type of ['error', 'success', 'info']) {
      await page.evaluate((kind) => toast(`a ${kind} message`, kind), type);
      looks[type] = [await style('#toast', 'backgroundColor'), await style('#toast', 'borderLeftColor')];
    }
    assert.deepEqual(looks, {
      error: ['rgb(107, 37, 32)', 'rgb(241, 155, 146)'],
      success: [FOREST, MINT],
      info: [FOREST, MINT],
    });
    assert.equal(await style('#toast', 'pointerEvents'), 'none');
  });
});

describe('breakpoints', () => {
  const visibleHeaderCells = () => page.$$eval('#objectTable thead th',
    (cells) => cells.filter((cell) => getComputedStyle(cell).display !== 'none').length);

  test('801 pixels keeps both connection panels and four table columns; 800 drops to one panel and two', async () => {
    const cases = [
      { width: 801, art: 'grid', columns: 2, tableColumns: 4, rowColumns: 4 },
      { width: 800, art: 'none', columns: 1, tableColumns: 2, rowColumns: 2 },
    ];
    for (const expected of cases) {
      await resize(expected.width);
      await showView('connectionView');
      const connection = await page.evaluate(() => ({
        art: getComputedStyle(document.querySelector('.connection-art')).display,
        columns: getComputedStyle(document.querySelector('#connectionView')).gridTemplateColumns.split(' ').length,
      }));
      await showView('browserView');
      const rowColumns = await page.$eval('#objectRows tr', (row) =>
        Array.from(row.cells).filter((cell) => cell.getBoundingClientRect().width > 0).length);
      assert.deepEqual(
        { width: expected.width, ...connection, tableColumns: await visibleHeaderCells(), rowColumns },
        expected,
      );
    }
    await resize(1280);
  });

  test('at 480 pixels the texture goes and the guide\'s step numbers stand above their text', async () => {
    await showView('helpView');
    const layout = () => page.evaluate(() => {
      const step = document.querySelector('.help-section .help-step').getBoundingClientRect();
      const body = document.querySelector('.help-section .help-body').getBoundingClientRect();
      return {
        texture: getComputedStyle(document.querySelector('.texture')).display,
        stepAbove: step.bottom <= body.top,
        stepBeside: step.right <= body.left,
        overflows: document.documentElement.scrollWidth > innerWidth,
      };
    });
    try {
      await resize(481);
      assert.deepEqual(await layout(), { texture: 'block', stepAbove: false, stepBeside: true, overflows: false });
      await resize(480);
      assert.deepEqual(await layout(), { texture: 'none', stepAbove: true, stepBeside: false, overflows: false });
    } finally {
      await resize(1280);
      await showView('browserView');
    }
  });
});

describe('long names', () => {
  test('a long key stays on one line in the table and ends in an ellipsis', async () => {
    for (const width of [1280, 800, 360]) {
      await resize(width);
      const name = await page.$eval(`#objectRows .object-name[data-key="${LONG_KEY}"]`, (button) => ({
        clipped: button.scrollWidth > button.clientWidth,
        ellipsis: getComputedStyle(button).textOverflow,
        oneLine: button.getBoundingClientRect().height < 2 * parseFloat(getComputedStyle(button).fontSize),
        insideRow: button.getBoundingClientRect().right <= button.closest('td').getBoundingClientRect().right,
      }));
      assert.deepEqual(name, { clipped: true, ellipsis: 'ellipsis', oneLine: true, insideRow: true }, `at ${width} pixels`);
    }
    await resize(1280);
  });

  test('the bucket name and the preview title wrap anywhere instead of overflowing', async () => {
    await resize(800);
    const wraps = (selector) => page.$eval(selector, (element) => ({
      fits: element.scrollWidth <= element.clientWidth && element.getBoundingClientRect().right <= innerWidth,
      tall: element.getBoundingClientRect().height > 2 * parseFloat(getComputedStyle(element).fontSize),
    }));
    await page.$eval('#bucketName', (heading, text) => { heading.textContent = text; }, UNBROKEN);
    const bucket = await wraps('#bucketName');
    assert.ok(bucket.fits && bucket.tall, `bucket name: ${JSON.stringify(bucket)}`);

    await page.evaluate((text) => {
      document.querySelector('#previewTitle').textContent = text;
      document.querySelector('#previewDialog').showModal();
    }, UNBROKEN);
    const title = await wraps('#previewTitle');
    await page.evaluate(() => document.querySelector('#previewDialog').close());
    assert.ok(title.fits && title.tall, `preview title: ${JSON.stringify(title)}`);
    await resize(1280);
  });
});

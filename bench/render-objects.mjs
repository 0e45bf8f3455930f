// Prints what one search keystroke costs when it shows all 1,000 listed
// objects, from the input event to the next drawn frame (rows off screen skip
// layout until they scroll into view, so a forced layout alone would miss
// work), in headless Chromium. Three kinds of keystroke, alternating so all
// see the same machine:
// - the page as it is, rows with their icons;
// - the same rows without icons (the icon library taken away, so the rows keep
//   bare placeholders);
// - the floor: the same entries filtered the same way and drawn as the
//   plainest table there is, one text cell per row, in place of the page's
//   table.
// Each measured keystroke follows an unmeasured one of its own kind, so it
// replaces rows like its own, as a user's next keystroke would. For scale it
// also prints the naive way: the icon library run over every placeholder
// after each render.
//
// Goals: with icons within 2x of the floor, and icons adding at most 10%.
import { connectWithKey, startWorkspace } from '../tests/support/workspace-fixture.mjs';
import { loadAverage, median, verdict } from './support/goal.mjs';

const RUNS = Number(process.env.RUNS ?? 20);
const WARM_UP_RUNS = 3;
const OBJECT_COUNT = 1000;
const BUCKET = 'render-bench';
const FLOOR_RATIO = 2;
const ICON_SHARE = 0.1;

const fixture = await startWorkspace({ buckets: [BUCKET] });
try {
  const keys = Array.from({ length: OBJECT_COUNT }, (_, i) => `reports/2024/object-${String(i).padStart(4, '0')}.txt`);
  for (let i = 0; i < keys.length; i += 100) {
    await Promise.all(keys.slice(i, i + 100).map((key) => fixture.s3.seed(BUCKET, key, key, 'text/plain')));
  }
  const { page } = await fixture.openPage();
  await connectWithKey(page, fixture.clientKey({ bucket: BUCKET }), BUCKET);
  const rows = await page.$$eval('#objectRows tr', (found) => found.length);
  if (rows !== OBJECT_COUNT) throw new Error(`expected ${OBJECT_COUNT} rows after connecting, found ${rows}`);

  const loadBefore = loadAverage();
  const samples = await page.evaluate(async ({ runs, warmUp }) => {
    const search = document.querySelector('#searchInput');
    const tableWrap = document.querySelector('.table-wrap');
    const library = window.lucide;
    let flip = false;
    const nextFrame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    // One keystroke: "object" and "objec" both match every key, so each shows all rows.
    async function keystroke(type) {
      flip = !flip;
      await nextFrame();
      const start = performance.now();
      type(flip ? 'object' : 'objec');
      await nextFrame();
      return performance.now() - start;
    }
    const typeIntoPage = (text) => {
      search.value = text;
      search.dispatchEvent(new Event('input', { bubbles: true }));
    };

    // The floor's table stands where the page's table does, outside the page's table styles.
    const plainTable = document.createElement('table');
    const plainBody = plainTable.createTBody();
    const typeIntoFloor = (text) => {
      search.value = text;
      const query = text.toLowerCase();
      plainBody.innerHTML = state.objects
        .filter((entry) => entry.key.toLowerCase().includes(query))
        .map((entry) => `<tr><td>${escapeHtml(entry.key)}</td></tr>`)
        .join('');
    };

    const kinds = {
      icons: { type: typeIntoPage },
      bare: { type: typeIntoPage, before: () => { window.lucide = undefined; }, after: () => { window.lucide = library; } },
      floor: {
        type: typeIntoFloor,
        before: () => { tableWrap.style.display = 'none'; tableWrap.after(plainTable); },
        after: () => { plainTable.remove(); plainBody.textContent = ''; tableWrap.style.display = ''; },
      },
      naive: {
        type: (text) => {
          window.lucide = undefined;
          try { typeIntoPage(text); } finally { window.lucide = library; }
          library.createIcons({ attrs: { 'stroke-width': 1.8 } });
        },
      },
    };
    const result = { icons: [], bare: [], floor: [], naive: [], drawn: {} };
    for (let run = 0; run < warmUp + runs; run += 1) {
      for (const [name, kind] of Object.entries(kinds)) {
        kind.before?.();
        try {
          await keystroke(kind.type); // leaves rows of this kind for the measured one to replace
          const ms = await keystroke(kind.type);
          if (run >= warmUp) result[name].push(ms);
          if (run === 0) {
            const body = name === 'floor' ? plainBody : document.querySelector('#objectRows');
            result.drawn[name] = {
              rows: body.querySelectorAll('tr').length,
              icons: body.querySelectorAll('svg').length,
              elements: body.getElementsByTagName('*').length,
            };
          }
        } finally {
          kind.after?.();
        }
      }
    }
    typeIntoPage('');
    return result;
  }, { runs: RUNS, warmUp: WARM_UP_RUNS });

  // Otherwise the comparison would be meaningless.
  for (const [name, { rows: shown }] of Object.entries(samples.drawn)) {
    if (shown !== OBJECT_COUNT) throw new Error(`a ${name} keystroke showed ${shown} rows, not ${OBJECT_COUNT}`);
  }
  if (samples.drawn.icons.icons === 0) throw new Error('the rows carried no drawn icons');
  if (samples.drawn.bare.icons !== 0) throw new Error('the rows drew icons without the icon library');
  const [icons, bare, floor, naive] = ['icons', 'bare', 'floor', 'naive'].map((name) => median(samples[name]));
  console.log(`search keystroke showing ${OBJECT_COUNT} objects, input to next frame, headless Chromium (${RUNS} alternating runs of each; load average ${loadBefore} before, ${loadAverage()} after)`);
  const elements = (name) => `${samples.drawn[name].elements} elements`;
  console.log(`  with row icons (${samples.drawn.icons.icons} drawn)       median ${icons.toFixed(1).padStart(7)} ms  (${elements('icons')})`);
  console.log(`  same rows without icons          median ${bare.toFixed(1).padStart(7)} ms  (${elements('bare')})`);
  console.log(`  floor: one text cell per row     median ${floor.toFixed(1).padStart(7)} ms  (${elements('floor')})`);
  console.log(`  goal: with icons within ${FLOOR_RATIO}x of the floor: ${(icons / floor).toFixed(2)}x, ${verdict(icons, FLOOR_RATIO * floor)}`);
  console.log(`  goal: icons add at most ${ICON_SHARE * 100}%: ${icons >= bare ? '+' : ''}${((icons / bare - 1) * 100).toFixed(1)}%, ${verdict(icons, (1 + ICON_SHARE) * bare)}`);
  console.log(`  for scale, icon library over every placeholder: median ${naive.toFixed(1)} ms (${(naive / bare).toFixed(2)}x the bare rows)`);
} finally {
  await fixture.stop();
}

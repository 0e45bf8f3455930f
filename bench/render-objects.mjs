// Prints what one search keystroke costs when it shows all 1,000 listed
// objects: renderObjects from the input event to the next drawn frame (rows
// off screen skip layout until they scroll into view, so a forced layout
// alone would miss work), in headless Chromium, with the row icons and without any (the icon
// library taken away, so the rows keep bare placeholders). The two kinds of
// run alternate, so both see the same machine. For scale it also prints the
// naive way: the icon library run over every placeholder after each render.
import { connectWithKey, startWorkspace } from '../tests/support/workspace-fixture.mjs';

const RUNS = Number(process.env.RUNS ?? 30);
const WARM_UP_RUNS = 5;
const OBJECT_COUNT = 1000;
const BUCKET = 'render-bench';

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

  const samples = await page.evaluate(async ({ runs, warmUp }) => {
    const search = document.querySelector('#searchInput');
    const library = window.lucide;
    let flip = false;
    // One keystroke: "object" and "objec" both match every key, so each shows all rows.
    const nextFrame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    async function keystroke(afterRender = () => {}) {
      flip = !flip;
      await nextFrame();
      const start = performance.now();
      search.value = flip ? 'object' : 'objec';
      search.dispatchEvent(new Event('input', { bubbles: true }));
      afterRender();
      await nextFrame();
      return performance.now() - start;
    }
    const withoutLibrary = async (measure) => {
      window.lucide = undefined;
      try { return await measure(); } finally { window.lucide = library; }
    };
    const naive = () => library.createIcons({ attrs: { 'stroke-width': 1.8 } });

    const result = { icons: [], bare: [], naive: [], iconsInRows: 0, iconsInBareRows: 0, rows: 0 };
    for (let run = 0; run < warmUp + runs; run += 1) {
      const icons = await keystroke();
      if (run === 0) result.iconsInRows = document.querySelectorAll('#objectRows svg').length;
      const bare = await withoutLibrary(() => keystroke());
      if (run === 0) {
        result.iconsInBareRows = document.querySelectorAll('#objectRows svg').length;
        result.rows = document.querySelectorAll('#objectRows tr').length;
      }
      const naiveRun = await withoutLibrary(() => keystroke(() => { window.lucide = library; naive(); }));
      if (run >= warmUp) {
        result.icons.push(icons);
        result.bare.push(bare);
        result.naive.push(naiveRun);
      }
    }
    search.value = '';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    return result;
  }, { runs: RUNS, warmUp: WARM_UP_RUNS });

  // Otherwise the comparison would be meaningless.
  if (samples.rows !== OBJECT_COUNT) throw new Error(`a keystroke showed ${samples.rows} rows, not ${OBJECT_COUNT}`);
  if (samples.iconsInRows === 0) throw new Error('the rows carried no drawn icons');
  if (samples.iconsInBareRows !== 0) throw new Error('the rows drew icons without the icon library');
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const icons = median(samples.icons);
  const bare = median(samples.bare);
  const naive = median(samples.naive);
  console.log(`search keystroke showing ${OBJECT_COUNT} objects, render + layout, headless Chromium (${RUNS} runs each, alternating)`);
  console.log(`  with row icons (${samples.iconsInRows} drawn)  median ${icons.toFixed(1)} ms`);
  console.log(`  without icons               median ${bare.toFixed(1)} ms`);
  console.log(`  icons add                   ${((icons / bare - 1) * 100).toFixed(1)}% (goal: at most 10%)`);
  console.log(`  for scale, icon library over every placeholder: median ${naive.toFixed(1)} ms (${(naive / bare).toFixed(2)}x)`);
} finally {
  await fixture.stop();
}

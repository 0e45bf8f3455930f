// Prints how long the workspace page takes to reach DOMContentLoaded in
// headless Chromium, served by the local workspace server from the embedded
// set. The first load fills the cache; the figures are for cold profiles
// (each run in a fresh page with the cache disabled).
import { launchBrowser } from '../tests/support/browser.mjs';
import { startWorkspaceServer } from '../tests/support/workspace-server.mjs';

const RUNS = Number(process.env.RUNS ?? 25);

const server = await startWorkspaceServer();
const browser = await launchBrowser();
try {
  const samples = { domContentLoaded: [], load: [] };
  for (let run = 0; run < RUNS + 1; run += 1) {
    const page = await browser.context.newPage();
    const session = await browser.context.newCDPSession(page);
    await session.send('Network.setCacheDisabled', { cacheDisabled: true });
    await page.goto(server.url, { waitUntil: 'load' });
    const timing = await page.evaluate(() => performance.getEntriesByType('navigation')[0].toJSON());
    if (run > 0) { // the first run warms the server and the browser
      samples.domContentLoaded.push(timing.domContentLoadedEventEnd);
      samples.load.push(timing.loadEventEnd);
    }
    await page.close();
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const min = (list) => Math.min(...list);
  console.log(`page load in headless Chromium from ${server.url} (${RUNS} runs, cache disabled)`);
  console.log(`  DOMContentLoaded  median ${median(samples.domContentLoaded).toFixed(1)} ms  min ${min(samples.domContentLoaded).toFixed(1)} ms`);
  console.log(`  load              median ${median(samples.load).toFixed(1)} ms  min ${min(samples.load).toFixed(1)} ms`);
} finally {
  await browser.close();
  await server.stop();
}

// The workspace page in Chromium, served by the local workspace server from
// the embedded asset set with the host's headers.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, watchForErrors } from '../support/browser.mjs';
import { startWorkspaceServer } from '../support/workspace-server.mjs';

let server;
let browser;

before(async () => {
  server = await startWorkspaceServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function openPage() {
  const page = await browser.context.newPage();
  const problems = watchForErrors(page);
  const response = await page.goto(server.url);
  return { page, problems, response };
}

const visibleView = (page) => page.evaluate(() =>
  ['connectionView', 'browserView', 'helpView'].filter((id) => !document.getElementById(id).classList.contains('hidden')));

// Stands in for a live session until connecting exists: the navigation rules
// only look at whether a client is set.
const fakeSession = (page, bucket) => page.evaluate((name) => {
  state.client = {};
  state.bucket = name;
  showAppView('browserView');
  history.replaceState({ pemtrixView: 'browserView' }, '');
}, bucket);

describe('loading under the served policy', () => {
  test('the page loads with its policy, no violation, no error, and every icon drawn', async () => {
    const { page, problems, response } = await openPage();
    const policy = response.headers()['content-security-policy'];
    assert.match(policy, /script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}='){3}(;|$)/);
    assert.match(response.headers()['content-type'], /^text\/html/);
    await page.waitForFunction(() => document.readyState === 'complete');
    assert.equal(await page.title(), 'Connect | pemtrix');
    assert.deepEqual(await visibleView(page), ['connectionView']);
    const icons = await page.evaluate(() => ({
      placeholders: document.querySelectorAll('i[data-lucide], span[data-lucide]').length,
      drawn: document.querySelectorAll('svg[data-lucide], svg.lucide').length,
    }));
    assert.equal(icons.placeholders, 0, 'every icon placeholder is replaced');
    assert.ok(icons.drawn > 10, `icons drawn: ${icons.drawn}`);
    assert.deepEqual(await page.evaluate(() => history.state), { pemtrixView: 'connectionView' });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the policy refuses what the page must never do', async () => {
    const { page, problems } = await openPage();
    const outcome = await page.evaluate(async () => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (event) => violations.push(event.violatedDirective));
      const script = document.createElement('script');
      script.textContent = 'window.inlineRan = true';
      document.body.append(script);
      const plainHttp = await fetch('http://127.0.0.1:9/').then(() => 'sent', () => 'refused');
      await new Promise((resolve) => setTimeout(resolve, 50));
      return { inlineRan: window.inlineRan === true, plainHttp, violations };
    });
    assert.equal(outcome.inlineRan, false);
    assert.equal(outcome.plainHttp, 'refused');
    assert.ok(outcome.violations.includes('script-src-elem'), outcome.violations.join());
    assert.ok(outcome.violations.includes('connect-src'), outcome.violations.join());
    assert.ok(problems.length > 0, 'the refusals are reported');
    await page.close();
  });
});

describe('the guide and the history', () => {
  test('opening, reloading, Back and Forward from the connection view', async () => {
    const { page, problems } = await openPage();
    await page.click('#connectionView [data-open-help]');
    assert.deepEqual(await visibleView(page), ['helpView']);
    assert.equal(await page.title(), 'Guide | pemtrix');
    assert.deepEqual(await page.evaluate(() => history.state), { pemtrixView: 'guide', returnView: 'connectionView' });

    await page.reload();
    assert.deepEqual(await visibleView(page), ['helpView'], 'a reload keeps the guide');
    assert.equal(await page.title(), 'Guide | pemtrix');

    await page.click('#closeHelpButton');
    await page.waitForFunction(() => document.title === 'Connect | pemtrix');
    assert.deepEqual(await visibleView(page), ['connectionView']);

    await page.goForward();
    await page.waitForFunction(() => document.title === 'Guide | pemtrix');
    assert.deepEqual(await visibleView(page), ['helpView']);

    await page.goBack();
    await page.waitForFunction(() => document.title === 'Connect | pemtrix');
    assert.deepEqual(await visibleView(page), ['connectionView']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('from a live session Back returns to the bucket, and after it ends to the connection view', async () => {
    const { page } = await openPage();
    await fakeSession(page, 'photos');
    assert.equal(await page.title(), 'photos | pemtrix');
    await page.click('#browserView [data-open-help]');
    assert.deepEqual(await page.evaluate(() => history.state), { pemtrixView: 'guide', returnView: 'browserView' });

    await page.goBack();
    await page.waitForFunction(() => document.title === 'photos | pemtrix');
    assert.deepEqual(await visibleView(page), ['browserView']);

    await page.goForward();
    await page.waitForFunction(() => document.title === 'Guide | pemtrix');
    await page.evaluate(() => { state.client = null; });
    await page.click('#closeHelpButton');
    await page.waitForFunction(() => document.title === 'Connect | pemtrix');
    assert.deepEqual(await visibleView(page), ['connectionView']);
    await page.close();
  });

  test('a history entry without a record shows the connection view', async () => {
    const { page } = await openPage();
    await fakeSession(page, 'photos');
    await page.evaluate(() => history.pushState(null, ''));
    await page.click('#browserView [data-open-help]');
    await page.goBack();
    await page.waitForFunction(() => document.title === 'Connect | pemtrix');
    assert.deepEqual(await visibleView(page), ['connectionView']);
    await page.close();
  });

  test('a guide scrolled down opens the app view at the top', async () => {
    const { page } = await openPage();
    await page.setViewportSize({ width: 800, height: 300 });
    await page.click('#connectionView [data-open-help]');
    await page.evaluate(() => window.scrollTo(0, 400));
    assert.ok(await page.evaluate(() => window.scrollY) > 0);
    await page.click('#closeHelpButton');
    await page.waitForFunction(() => document.title === 'Connect | pemtrix');
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    await page.close();
  });
});

describe('dialogs', () => {
  test('a close button and Escape both close a dialog', async () => {
    const { page } = await openPage();
    for (const close of [() => page.click('#previewDialog [data-close]'), () => page.keyboard.press('Escape')]) {
      await page.evaluate(() => {
        document.getElementById('previewContent').textContent = 'secret text';
        document.getElementById('previewDialog').showModal();
      });
      await close();
      // The close event comes as a task of its own after the dialog shuts.
      await page.waitForFunction(() => !document.getElementById('previewDialog').open
        && document.getElementById('previewContent').textContent === '');
    }
    await page.close();
  });
});

describe('toast', () => {
  test('a second toast replaces the first and shows 3.2 s from its own start', async () => {
    const page = await browser.context.newPage();
    await page.clock.install();
    await page.goto(server.url);
    // Paused, so time passes only by runFor: a loaded machine must not move the timers.
    await page.clock.pauseAt(await page.evaluate(() => Date.now()) + 1000);
    await page.evaluate(() => toast('First'));
    await page.clock.runFor(2000);
    await page.evaluate(() => toast('<b>Second</b>', 'error'));
    const shown = () => page.evaluate(() => {
      const element = document.getElementById('toast');
      return { text: element.textContent, html: element.innerHTML, type: element.dataset.type, visible: element.classList.contains('visible') };
    });
    assert.deepEqual(await shown(), { text: '<b>Second</b>', html: '&lt;b&gt;Second&lt;/b&gt;', type: 'error', visible: true });
    await page.clock.runFor(3100);
    assert.equal((await shown()).visible, true, 'the first timer no longer hides it');
    await page.clock.runFor(200);
    assert.deepEqual(await shown(), { text: '<b>Second</b>', html: '&lt;b&gt;Second&lt;/b&gt;', type: 'error', visible: false });
    await page.close();
  });
});

describe('page helpers in the browser', () => {
  test('formatBytes', async () => {
    const { page } = await openPage();
    const cases = [
      [0, '0 B'], [undefined, '0 B'], ['abc', '0 B'], [NaN, '0 B'], [1, '1 B'], [1023, '1023 B'],
      [1024, '1.0 KB'], [1280, '1.3 KB'], [1536, '1.5 KB'], [1075, '1.0 KB'], [1076, '1.1 KB'],
      [2 ** 20, '1.0 MB'], [2 ** 30 * 5.25, '5.3 GB'],
      [2 ** 40, '1.0 TB'], [2 ** 50, '1024.0 TB'],
    ];
    const results = await page.evaluate((list) => list.map(([bytes]) => formatBytes(bytes)), cases);
    assert.deepEqual(results, cases.map(([, expected]) => expected));
    await page.close();
  });

  test('escapeHtml', async () => {
    const { page } = await openPage();
    const cases = [
      ['plain', 'plain'],
      [`<img src=x onerror="a('b')">&`, '&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;'],
      ['&amp;', '&amp;amp;'],
      ['päth/ünïcode 文件 ✓', 'päth/ünïcode 文件 ✓'],
      [42, '42'],
      [null, 'null'],
    ];
    const results = await page.evaluate((list) => list.map(([value]) => escapeHtml(value)), cases);
    assert.deepEqual(results, cases.map(([, expected]) => expected));
    await page.close();
  });
});

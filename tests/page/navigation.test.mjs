import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './support/load-page.mjs';

const shownView = (page) => ['connectionView', 'browserView', 'helpView'].filter(page.isShown);
const record = (value) => JSON.parse(JSON.stringify(value ?? null));

// A started page with a live session in the browser view, as connecting leaves it.
function connectedPage() {
  const page = loadPage();
  page.start();
  page.run('state.client = {}; state.bucket = "photos"; history.replaceState({ pemtrixView: "browserView" }, ""); showAppView("browserView")');
  return page;
}

describe('start-up', () => {
  test('records the connection view and binds nothing before the document is ready', () => {
    const page = loadPage({ lucide: true });
    assert.equal(page.history.calls.length, 0);
    assert.equal(page.$('#closeHelpButton').listeners.length, 0);
    assert.equal(page.iconCalls.length, 0);
    page.start();
    assert.deepEqual(page.history.calls.map(({ method, state, title, argumentCount }) => [method, record(state), title, argumentCount]),
      [['replaceState', { pemtrixView: 'connectionView' }, '', 2]]);
    assert.deepEqual(shownView(page), ['connectionView']);
    assert.equal(page.document.title, 'Connect | pemtrix');
    assert.equal(page.iconCalls.length, 1, 'icons are drawn once, after binding');
  });

  test('a reload on a guide entry opens the guide and keeps the entry', () => {
    const page = loadPage({
      earlierStates: [{ pemtrixView: 'browserView' }],
      historyState: { pemtrixView: 'guide', returnView: 'browserView' },
    });
    page.start();
    assert.deepEqual(shownView(page), ['helpView']);
    assert.equal(page.document.title, 'Guide | pemtrix');
    assert.equal(page.history.calls.length, 0);
    // No session survives a reload, so Back leads to the connection view.
    page.$('#closeHelpButton').click();
    assert.deepEqual(shownView(page), ['connectionView']);
    assert.equal(page.document.title, 'Connect | pemtrix');
  });

  test('binds the guide buttons, dialog closers, popstate and the preview clean-up', () => {
    const page = loadPage();
    page.start();
    const clicks = (selector) => page.document.querySelectorAll(selector).map((element) => element.listenersFor('click').length);
    assert.deepEqual(clicks('[data-open-help]'), [1, 1]);
    assert.deepEqual(clicks('#closeHelpButton'), [1]);
    assert.deepEqual(clicks('[data-close]'), [1, 1, 1, 1, 1]);
    assert.equal(page.windowListeners.listenersFor('popstate').length, 1);
    assert.equal(page.$('#previewDialog').listenersFor('close').length, 1);
  });
});

describe('guide navigation', () => {
  test('opening from the connection view pushes a guide record, titles and scrolls to the top', () => {
    const page = loadPage();
    page.start();
    page.document.querySelectorAll('[data-open-help]')[0].click();
    assert.deepEqual(shownView(page), ['helpView']);
    assert.equal(page.document.title, 'Guide | pemtrix');
    const push = page.history.calls.at(-1);
    assert.deepEqual([push.method, record(push.state), push.title, push.url], ['pushState', { pemtrixView: 'guide', returnView: 'connectionView' }, '', undefined]);
    assert.deepEqual(record(page.scrolls.at(-1)), [{ top: 0, left: 0, behavior: 'instant' }]);
    page.$('#closeHelpButton').click();
    assert.deepEqual(shownView(page), ['connectionView']);
    assert.equal(page.history.index, 0, 'Back went over the guide entry instead of adding one');
  });

  test('from a live session, Back returns to the bucket and Forward reopens the guide', () => {
    const page = connectedPage();
    page.document.querySelectorAll('[data-open-help]')[1].click();
    assert.deepEqual(record(page.history.state), { pemtrixView: 'guide', returnView: 'browserView' });
    page.history.back();
    assert.deepEqual(shownView(page), ['browserView']);
    assert.equal(page.document.title, 'photos | pemtrix');
    page.history.forward();
    assert.deepEqual(shownView(page), ['helpView']);
    assert.equal(page.document.title, 'Guide | pemtrix');
  });

  test('returning to the bucket after the session ended shows the connection view', () => {
    const page = connectedPage();
    page.document.querySelectorAll('[data-open-help]')[1].click();
    page.run('state.client = null');
    page.$('#closeHelpButton').click();
    assert.deepEqual(shownView(page), ['connectionView']);
    assert.equal(page.document.title, 'Connect | pemtrix');
  });

  test('Back from a guide whose entry was replaced falls back to the remembered view', () => {
    const page = connectedPage();
    page.document.querySelectorAll('[data-open-help]')[1].click();
    page.run('history.replaceState({ pemtrixView: "connectionView" }, "")');
    page.$('#closeHelpButton').click();
    assert.equal(page.history.index, 1, 'no history move without a guide entry');
    assert.deepEqual(shownView(page), ['browserView']);
  });

  const popstates = [
    [null, ['connectionView'], 'Connect | pemtrix'],
    [{ pemtrixView: 'connectionView' }, ['connectionView'], 'Connect | pemtrix'],
    [{ pemtrixView: 'browserView' }, ['browserView'], 'photos | pemtrix'],
    [{ pemtrixView: 'guide', returnView: 'browserView' }, ['helpView'], 'Guide | pemtrix'],
  ];
  for (const [state, shown, title] of popstates) {
    test(`popstate with ${JSON.stringify(state)} shows ${shown}`, () => {
      const page = connectedPage();
      page.run(`handleHistoryNavigation({ state: ${JSON.stringify(state)} })`);
      assert.deepEqual(shownView(page), shown);
      assert.equal(page.document.title, title);
    });
  }
});

describe('dialogs', () => {
  test('a close button closes its own dialog, and closing the preview empties it', () => {
    const page = loadPage();
    page.start();
    const preview = page.$('#previewDialog');
    const upload = page.$('#uploadDialog');
    preview.showModal();
    upload.showModal();
    page.$('#previewContent').textContent = 'secret report';
    preview.querySelector('[data-close]').click();
    assert.equal(preview.open, false);
    assert.equal(upload.open, true, 'other dialogs stay open');
    assert.equal(page.$('#previewContent').textContent, '');
  });

  test('the preview is emptied whatever closes it (Escape included)', () => {
    const page = loadPage();
    page.start();
    page.$('#previewDialog').showModal();
    page.$('#previewContent').textContent = 'secret report';
    page.$('#previewDialog').close();
    assert.equal(page.$('#previewContent').textContent, '');
  });
});

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './support/load-page.mjs';

describe('formatBytes', () => {
  const { run } = loadPage();
  const formatBytes = run('formatBytes');
  const cases = [
    [0, '0 B'],
    [undefined, '0 B'],
    [null, '0 B'],
    ['1024', '0 B'],
    [NaN, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1280, '1.3 KB'], // 1.25 KB: halfway rounds up
    [1075, '1.0 KB'], // 1.0498 KB stays below the half
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [2 ** 20, '1.0 MB'],
    [2.25 * 2 ** 20, '2.3 MB'],
    [26214400, '25.0 MB'],
    [2 ** 30, '1.0 GB'],
    [2 ** 40, '1.0 TB'],
    [2 ** 50, '1024.0 TB'],
  ];
  for (const [bytes, expected] of cases) {
    test(`${String(bytes)} -> ${expected}`, () => assert.equal(formatBytes(bytes), expected));
  }

  test('every whole byte count that lies exactly halfway rounds up', () => {
    // (tenths + 0.5) / 10 MB is a whole byte count for 1.25, 1.75, 2.25, ... MB.
    let checked = 0;
    for (let tenths = 10; tenths < 100; tenths += 1) {
      const bytes = ((tenths + 0.5) * 1024 * 1024) / 10;
      if (!Number.isInteger(bytes)) continue;
      assert.equal(formatBytes(bytes), `${((tenths + 1) / 10).toFixed(1)} MB`, `bytes ${bytes}`);
      checked += 1;
    }
    assert.equal(checked, 18);
  });
});

describe('escapeHtml', () => {
  const escapeHtml = loadPage().run('escapeHtml');
  const cases = [
    ['&', '&amp;'],
    ['<', '&lt;'],
    ['>', '&gt;'],
    ["'", '&#39;'],
    ['"', '&quot;'],
    ['<a href="x">Tom & Jerry\'s</a>', '&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;'],
    ['&amp;', '&amp;amp;'], // one pass: an entity in the input is escaped again, not kept
    ['reports/2024 Q1 — Übersicht ✓.txt', 'reports/2024 Q1 — Übersicht ✓.txt'],
    ['`back` /slash\\ =tab\t', '`back` /slash\\ =tab\t'],
    [42, '42'],
    [null, 'null'],
  ];
  for (const [input, expected] of cases) {
    test(`${JSON.stringify(input)}`, () => assert.equal(escapeHtml(input), expected));
  }
});

describe('toast', () => {
  test('shows plain text with its type and hides after 3200 ms', () => {
    const page = loadPage();
    const element = page.$('#toast');
    page.run('toast("<b>Deleted</b> a&b.txt", "error")');
    assert.equal(element.textContent, '<b>Deleted</b> a&b.txt');
    assert.equal(element.getAttribute('data-type'), 'error');
    assert.ok(element.classList.contains('visible'));
    page.clock.advance(3199);
    assert.ok(element.classList.contains('visible'));
    page.clock.advance(1);
    assert.ok(!element.classList.contains('visible'));
    assert.equal(element.textContent, '<b>Deleted</b> a&b.txt', 'the text stays after fading out');
  });

  test('type defaults to success', () => {
    const page = loadPage();
    page.run('toast("Done")');
    assert.equal(page.$('#toast').getAttribute('data-type'), 'success');
  });

  test('a second message replaces the first and gets its own 3200 ms', () => {
    const page = loadPage();
    const element = page.$('#toast');
    page.run('toast("First", "error")');
    page.clock.advance(2000);
    page.run('toast("Second")');
    assert.equal(element.textContent, 'Second');
    assert.equal(element.getAttribute('data-type'), 'success');
    assert.deepEqual(page.clock.pending(), [3200], 'the first hide timer is cancelled');
    page.clock.advance(1300); // past the first message's end
    assert.ok(element.classList.contains('visible'));
    page.clock.advance(1900);
    assert.ok(!element.classList.contains('visible'));
  });
});

describe('setBusy', () => {
  test('busy disables refresh and upload, spins the refresh icon and shows the label', () => {
    const page = loadPage();
    page.run('setBusy(true, "Loading objects")');
    assert.equal(page.run('state.busy'), true);
    assert.equal(page.$('#refreshButton').disabled, true);
    assert.equal(page.$('#uploadButton').disabled, true);
    assert.ok(page.$('#refreshButton').classList.contains('is-spinning'));
    assert.equal(page.$('#statusText').textContent, 'Loading objects');
    assert.equal(page.$('#emptyUploadButton').disabled, false, 'no other control changes');
  });

  test('the label defaults to "Working"', () => {
    const page = loadPage();
    page.run('setBusy(true)');
    assert.equal(page.$('#statusText').textContent, 'Working');
  });

  const counts = [
    [0, '0 objects'],
    [1, '1 object'],
    [2, '2 objects'],
    [12, '12 objects'],
  ];
  for (const [count, expected] of counts) {
    test(`not busy with ${count} listed shows "${expected}" and re-enables the buttons`, () => {
      const page = loadPage();
      page.run(`setBusy(true, "Deleting"); state.objects = Array.from({ length: ${count} }, (_, i) => ({ key: "k" + i })); setBusy(false)`);
      assert.equal(page.run('state.busy'), false);
      assert.equal(page.$('#statusText').textContent, expected);
      assert.equal(page.$('#refreshButton').disabled, false);
      assert.equal(page.$('#uploadButton').disabled, false);
      assert.ok(!page.$('#refreshButton').classList.contains('is-spinning'));
    });
  }

  test('counts the whole listing, not the search result', () => {
    const page = loadPage();
    page.run('state.objects = [{ key: "a" }, { key: "b" }, { key: "c" }]; state.filter = "a"; setBusy(false)');
    assert.equal(page.$('#statusText').textContent, '3 objects');
  });
});

describe('renderIcons', () => {
  test('asks the icon library for stroke width 1.8', () => {
    const page = loadPage({ lucide: true });
    page.run('renderIcons()');
    // The options come from the page's realm, so compare their JSON form.
    assert.deepEqual(JSON.parse(JSON.stringify(page.iconCalls)), [{ attrs: { 'stroke-width': 1.8 } }]);
  });

  test('does nothing when the library did not load', () => {
    const page = loadPage();
    assert.doesNotThrow(() => page.run('renderIcons()'));
  });
});

describe('address from the local file system', () => {
  test('a file: page goes to the local development server, replacing the entry', () => {
    const page = loadPage({ url: 'file:///home/me/pemtrix/dist/index.html' });
    assert.deepEqual(page.replacedWith, ['http://127.0.0.1:4780/']);
  });

  for (const url of ['https://pemtrix.app/', 'http://pemtrix.localhost/index.html', 'http://127.0.0.1:4780/']) {
    test(`${url} stays put`, () => assert.deepEqual(loadPage({ url }).replacedWith, []));
  }
});

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { INDEX_HTML, buildTree, scanTags, descendants, classesOf, textOf } from './support/markup.mjs';
import { loadPage } from './support/load-page.mjs';

const WORKSPACE_ORIGIN = 'https://pemtrix.app';
const tags = scanTags();
const tree = buildTree();
const byId = (id) => [...descendants(tree)].find((node) => node.attributes.id === id);

describe('document head', () => {
  test('holds its eight entries in order', () => {
    const head = tags.slice(tags.findIndex((t) => t.tag === 'head') + 1, tags.findIndex((t) => t.tag === 'body'));
    const summary = head.map(({ tag, attributes: a }) => [tag, a.charset ?? a.name ?? a.rel ?? a.src ?? '']);
    assert.deepEqual(summary, [
      ['meta', 'UTF-8'],
      ['meta', 'viewport'],
      ['meta', 'theme-color'],
      ['title', ''],
      ['link', 'icon'],
      ['link', 'stylesheet'],
      ['script', 'assets/lucide-1.49.0.min.js?v=1.49.0'],
      ['script', 'app.js?v=20260929-security1'],
    ]);
    const [, viewport, theme, , icon, stylesheet, lucide, app] = head;
    assert.equal(viewport.attributes.content, 'width=device-width, initial-scale=1.0');
    assert.equal(theme.attributes.content, '#16302b');
    assert.deepEqual([icon.attributes.type, icon.attributes.href], ['image/svg+xml', 'favicon.svg']);
    assert.equal(stylesheet.attributes.href, 'app.css?v=20260929-security1');
    assert.ok('defer' in lucide.attributes && 'defer' in app.attributes, 'both scripts are deferred');
    assert.match(lucide.attributes.integrity, /^sha384-[A-Za-z0-9+/]{64}$/);
    assert.ok(!('crossorigin' in lucide.attributes), 'same-origin script needs no CORS mode');
    assert.equal(textOf(byTag('title')), 'Connect | pemtrix');
    assert.equal(byTag('html').attributes.lang, 'en');
  });
});

function byTag(tag) {
  return [...descendants(tree)].find((node) => node.tag === tag);
}

describe('content security', () => {
  test('no inline script, inline style or inline event handler', () => {
    for (const script of [...descendants(tree)].filter((node) => node.tag === 'script')) {
      assert.ok(script.attributes.src, `script without src: ${JSON.stringify(script.attributes)}`);
      assert.equal(textOf(script).trim(), '', `script ${script.attributes.src} has inline text`);
    }
    assert.ok(!tags.some((t) => t.tag === 'style'), 'no <style> element');
    for (const { raw, attributes } of tags) {
      assert.ok(!('style' in attributes), `style attribute in ${raw}`);
      const handlers = Object.keys(attributes).filter((name) => name.startsWith('on'));
      assert.deepEqual(handlers, [], `event handler attribute in ${raw}`);
      assert.ok(!/javascript:/i.test(attributes.href ?? ''), `script address in ${raw}`);
    }
  });
});

describe('element ids', () => {
  const ids = [
    'connectionView', 'browserView', 'helpView',
    'connectForm', 'clientKey', 'connectButton', 'customConnectionButton',
    'disconnectButton', 'bucketName', 'deleteToggle', 'uploadButton',
    'searchInput', 'prefixInput', 'refreshButton', 'statusText',
    'objectTable', 'objectRows', 'emptyState', 'emptyTitle', 'emptyCopy', 'emptyUploadButton',
    'closeHelpButton',
    'uploadDialog', 'uploadForm', 'uploadFile', 'uploadKey', 'uploadSummary',
    'uploadProgress', 'overallProgressText', 'overallProgress', 'uploadQueue', 'uploadSubmit',
    'customConnectionDialog', 'customConnectionForm',
    'customAccessKeyId', 'customSecretAccessKey', 'customSessionToken', 'customBucket', 'customRegion', 'customEndpoint',
    'customEndpointConsent', 'allowCustomEndpoint', 'generatedKeyResult', 'copyGeneratedKey',
    'generateKeyButton', 'useGeneratedKey',
    'previewDialog', 'previewTitle', 'previewContent',
    'dropOverlay', 'toast',
  ];
  const counts = new Map();
  for (const { attributes } of tags) {
    if (attributes.id !== undefined) counts.set(attributes.id, (counts.get(attributes.id) ?? 0) + 1);
  }
  test('every id the page relies on exists exactly once', () => {
    assert.deepEqual(ids.filter((id) => counts.get(id) !== 1).map((id) => [id, counts.get(id) ?? 0]), []);
  });
  test('no id is used twice', () => {
    assert.deepEqual([...counts].filter(([, count]) => count > 1), []);
  });
});

describe('state at load', () => {
  const hiddenAtLoad = ['browserView', 'helpView', 'objectTable', 'uploadProgress', 'uploadQueue',
    'customEndpointConsent', 'generatedKeyResult', 'useGeneratedKey', 'emptyRetryButton'];
  const shownAtLoad = ['connectionView', 'emptyState', 'generateKeyButton', 'dropOverlay', 'toast'];
  test('exactly the elements hidden at load carry the hidden class', () => {
    const hidden = (id) => classesOf(byId(id)).includes('hidden');
    assert.deepEqual(hiddenAtLoad.filter((id) => !hidden(id)), [], 'should be hidden');
    assert.deepEqual(shownAtLoad.filter(hidden), [], 'should be shown');
  });

  test('the body holds texture, the three views, the three dialogs, overlay and toast in order', () => {
    const body = byTag('body').children.filter((child) => typeof child !== 'string');
    assert.deepEqual(body.map((node) => node.attributes.id ?? classesOf(node).join(' ')), [
      'texture', 'connectionView', 'browserView', 'helpView',
      'uploadDialog', 'customConnectionDialog', 'previewDialog', 'dropOverlay', 'toast',
    ]);
    assert.deepEqual(body.slice(1, 4).map((node) => node.tag), ['main', 'main', 'main']);
    assert.deepEqual(body.slice(4, 7).map((node) => [node.tag, 'open' in node.attributes]), [['dialog', false], ['dialog', false], ['dialog', false]]);
  });

  test('decorative layers are hidden from assistive technology; the toast is a polite status', () => {
    for (const node of [byTag('body').children.find((c) => typeof c !== 'string'), byId('dropOverlay')]) {
      assert.equal(node.attributes['aria-hidden'], 'true');
    }
    assert.equal([...descendants(tree)].find((n) => classesOf(n).includes('connection-art')).attributes['aria-hidden'], 'true');
    assert.deepEqual([byId('toast').attributes.role, byId('toast').attributes['aria-live']], ['status', 'polite']);
  });

  test('every dialog has a header close button; Cancel closes the two forms', () => {
    for (const id of ['uploadDialog', 'customConnectionDialog', 'previewDialog']) {
      const closers = [...descendants(byId(id))].filter((node) => 'data-close' in node.attributes);
      const header = closers.find((node) => classesOf(node).includes('icon-button'));
      assert.ok(header, `${id} has no close icon button`);
      assert.deepEqual([header.tag, header.attributes.type, header.attributes.title], ['button', 'button', 'Close']);
      const cancel = closers.filter((node) => textOf(node).trim() === 'Cancel');
      assert.equal(cancel.length, id === 'previewDialog' ? 0 : 1, `${id} Cancel buttons`);
      cancel.forEach((node) => assert.equal(node.attributes.type, 'button', 'Cancel must not submit'));
    }
  });

  test('the custom connection defaults match the page settings', () => {
    const page = loadPage();
    assert.equal(byId('customEndpoint').attributes.value, page.run('AWS_DEFAULT_ENDPOINT'));
    assert.equal(byId('customRegion').attributes.value, 'us-east-1');
    const required = ['customAccessKeyId', 'customSecretAccessKey', 'customSessionToken', 'customBucket', 'customRegion', 'customEndpoint']
      .map((id) => 'required' in byId(id).attributes);
    assert.deepEqual(required, [true, true, false, true, true, true]);
  });
});

describe('guide', () => {
  const sections = [...descendants(byTag('article'))].filter((node) => classesOf(node).includes('help-section'));

  test(`names ${WORKSPACE_ORIGIN} in exactly the three guide places`, () => {
    assert.equal(INDEX_HTML.split(WORKSPACE_ORIGIN).length - 1, 3, 'occurrences in the whole document');
    const strongOf = (section) => [...descendants(section)].filter((n) => n.tag === 'strong').map(textOf);
    const codeOf = (section) => [...descendants(section)].filter((n) => n.tag === 'code').map(textOf).join('');
    assert.ok(strongOf(sections[1]).includes(WORKSPACE_ORIGIN), 'section 02 paragraph');
    assert.ok(codeOf(sections[1]).includes(`"AllowedOrigins": ["${WORKSPACE_ORIGIN}"],`), 'section 02 CORS rule');
    assert.ok(strongOf(sections[4]).includes(WORKSPACE_ORIGIN), 'section 05 paragraph');
  });

  test('has six numbered sections with their extras', () => {
    const shape = sections.map((section) => {
      const nodes = [...descendants(section)];
      const callout = nodes.find((n) => classesOf(n).includes('help-callout'));
      return [
        textOf(nodes.find((n) => classesOf(n).includes('help-step'))),
        textOf(nodes.find((n) => n.tag === 'h2')),
        nodes.some((n) => n.tag === 'pre'),
        callout ? [...descendants(callout)].find((n) => n.attributes['data-lucide']).attributes['data-lucide'] : null,
      ];
    });
    assert.deepEqual(shape, [
      ['01', 'Create an IAM user or access key', true, null],
      ['02', 'Allow browser requests with bucket CORS', true, null],
      ['03', 'Create and use a client key', false, 'shield-alert'],
      ['04', 'Connect', false, null],
      ['05', 'Use a dedicated browser profile', false, 'shield-check'],
      ['06', 'Host your own copy', false, null],
    ]);
  });

  test('code blocks are valid JSON with two-space indentation and no padding lines', () => {
    for (const code of [...descendants(byTag('article'))].filter((n) => n.tag === 'code')) {
      const text = textOf(code);
      assert.doesNotThrow(() => JSON.parse(text));
      assert.ok(!/^\s|\s$/.test(text), 'no blank line before or after');
      for (const line of text.split('\n')) assert.equal(line.match(/^ */)[0].length % 2, 0, line);
    }
  });
});

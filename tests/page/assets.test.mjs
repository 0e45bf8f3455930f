// The third-party files in dist/assets are committed copies of pinned npm
// packages; the page trusts the icon library only through its integrity hash.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { PAGE_ASSETS } from '../../scripts/page-assets.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const read = (path) => readFileSync(`${root}${path}`);

test('each committed asset equals its pinned package file', () => {
  for (const { from, to } of PAGE_ASSETS) {
    assert.ok(read(`dist/assets/${to}`).equals(read(`node_modules/${from}`)), `dist/assets/${to} differs from ${from}: run npm run copy-assets`);
  }
});

test('the pinned versions are the ones the page names', () => {
  const lock = JSON.parse(read('package-lock.json'));
  assert.equal(lock.packages['node_modules/lucide'].version, '1.49.0');
  assert.match(read('dist/index.html').toString(), /src="assets\/lucide-1\.49\.0\.min\.js\?v=1\.49\.0"/);
});

test('the integrity attribute is the SHA-384 of the served icon library', () => {
  const html = read('dist/index.html').toString();
  const tag = html.match(/<script[^>]*lucide[^>]*>/)?.[0];
  assert.ok(tag, 'index.html loads the icon library');
  const digest = createHash('sha384').update(read('dist/assets/lucide-1.49.0.min.js')).digest('base64');
  assert.match(tag, new RegExp(`integrity="sha384-${digest.replace(/[+/]/g, '\\$&')}"`));
});

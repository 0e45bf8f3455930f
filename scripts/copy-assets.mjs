// Copies the pinned npm files into dist/assets byte for byte. The page is
// published as it stands in dist/, so this runs by hand after a version bump
// and its output is committed; tests fail when the two drift apart.
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PAGE_ASSETS } from './page-assets.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const target = join(root, 'dist', 'assets');
mkdirSync(target, { recursive: true });
for (const { from, to } of PAGE_ASSETS) {
  copyFileSync(join(root, 'node_modules', from), join(target, to));
  console.log(`dist/assets/${to} <- node_modules/${from}`);
}

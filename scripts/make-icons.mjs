#!/usr/bin/env node
// Makes icons/ from the page's icon design (dist/favicon.svg): the PNG sizes,
// the Windows icon (six images: 16 to 256 pixels) and the Apple icon file.
// ImageMagick renders; the .icns container is written here, as ImageMagick
// cannot write one. Run it after changing the design: node scripts/make-icons.mjs
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = fileURLToPath(new URL('..', import.meta.url));
const DESIGN = join(ROOT, 'dist/favicon.svg');
const ICONS = join(ROOT, 'icons');
const DESIGN_SIZE = 64; // the SVG's own width and height, at ImageMagick's 72 dpi

export const ICO_SIZES = [16, 24, 32, 48, 64, 256];

// Apple icon types whose data is a PNG of the given pixel size.
const ICNS_TYPES = [
  ['icp4', 16], ['icp5', 32], ['ic11', 32], ['ic12', 64], ['ic07', 128],
  ['ic13', 256], ['ic08', 256], ['ic14', 512], ['ic09', 512], ['ic10', 1024],
];

// No time stamps in the files, so an unchanged design gives unchanged bytes.
const REPRODUCIBLE = ['-strip', '-define', 'png:exclude-chunks=date,time'];

function render(size, output) {
  // Rasterise large enough for the size, then scale down with a good filter.
  const density = String(Math.ceil((72 * Math.max(size, 256) * 2) / DESIGN_SIZE));
  execFileSync('convert', [
    '-background', 'none', '-density', density, DESIGN,
    '-filter', 'Lanczos', '-resize', `${size}x${size}`, ...REPRODUCIBLE, `png32:${output}`,
  ]);
}

function icns(pngBySize) {
  const entries = ICNS_TYPES.map(([type, size]) => {
    const data = pngBySize.get(size);
    const header = Buffer.alloc(8);
    header.write(type, 0, 'latin1');
    header.writeUInt32BE(data.length + 8, 4);
    return Buffer.concat([header, data]);
  });
  const body = Buffer.concat(entries);
  const header = Buffer.alloc(8);
  header.write('icns', 0, 'latin1');
  header.writeUInt32BE(body.length + 8, 4);
  return Buffer.concat([header, body]);
}

function main() {
  const work = mkdtempSync(join(tmpdir(), 'pemtrix-icons-'));
  try {
    const sizes = new Set([...ICO_SIZES, ...ICNS_TYPES.map(([, size]) => size)]);
    const pngBySize = new Map();
    for (const size of sizes) {
      const file = join(work, `${size}.png`);
      render(size, file);
      pngBySize.set(size, readFileSync(file));
    }
    writeFileSync(join(ICONS, '32x32.png'), pngBySize.get(32));
    writeFileSync(join(ICONS, '128x128.png'), pngBySize.get(128));
    writeFileSync(join(ICONS, '128x128@2x.png'), pngBySize.get(256));
    writeFileSync(join(ICONS, 'icon.icns'), icns(pngBySize));
    execFileSync('convert', [...ICO_SIZES.map((size) => join(work, `${size}.png`)), join(ICONS, 'icon.ico')]);
    console.log(`icons/: 32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico from ${DESIGN}`);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

main();

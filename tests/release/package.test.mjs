// The Debian package of the desktop host as a user's system meets it: what
// lintian and the freedesktop validators say, the files it installs, the
// Depends line, and the packaged program opening its window.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDisplay } from '../desktop/support/display.mjs';
import { launchHost } from '../desktop/support/host.mjs';
import { childProcesses } from '../desktop/support/processes.mjs';
import { x11 } from '../desktop/support/x11.mjs';
import { ROOT, debPath, packageSettings, run } from './support/release.mjs';

const APP_ID = 'app.pemtrix.desktop';
const DESKTOP_ENTRY = `usr/share/applications/${APP_ID}`;
const METAINFO = `usr/share/metainfo/${APP_ID}.metainfo.xml`;
const FILES = [
  'usr/bin/pemtrix',
  DESKTOP_ENTRY,
  METAINFO,
  `usr/share/icons/hicolor/32x32/apps/${APP_ID}.png`,
  `usr/share/icons/hicolor/128x128/apps/${APP_ID}.png`,
  `usr/share/icons/hicolor/256x256/apps/${APP_ID}.png`,
  'usr/share/man/man1/pemtrix.1.gz',
  'usr/share/doc/pemtrix/copyright',
  'usr/share/doc/pemtrix/changelog.gz',
].sort();

// The package that owns a library, whichever of its merged-/usr names dpkg knows it by.
function ownerOf(path) {
  const real = realpathSync(path);
  for (const candidate of new Set([path, real, real.replace(/^\/usr/, ''), path.replace(/^\/usr/, '')])) {
    const { status, stdout } = run('dpkg', ['-S', candidate]);
    if (status === 0) return stdout.split(':')[0];
  }
  throw new Error(`no package owns ${path}`);
}

const field = (deb, name) => execFileSync('dpkg-deb', ['-f', deb, name], { encoding: 'utf8' }).trim();

describe('the Debian package', () => {
  const deb = debPath();
  let root;

  before(() => {
    root = mkdtempSync(join(tmpdir(), 'pemtrix-deb-'));
    execFileSync('dpkg', ['-x', deb, root]);
  });

  after(() => rmSync(root, { recursive: true, force: true }));

  test('lintian reports no errors', () => {
    const { status, stdout, stderr } = run('lintian', ['--fail-on', 'error', deb]);
    assert.equal(status, 0, `lintian:\n${stdout}${stderr}`);
    assert.doesNotMatch(stdout, /^E: /m);
  });

  test('holds the release host, its desktop entry, metainfo, icons, manual and copyright', () => {
    const listing = execFileSync('dpkg-deb', ['--contents', deb], { encoding: 'utf8' });
    const files = listing.split('\n').filter((line) => line.startsWith('-'))
      .map((line) => line.split(/\s+/).pop().replace(/^\.\//, '')).sort();
    assert.deepEqual(files, FILES);
    assert.match(listing, /^-rwxr-xr-x root\/root .* \.\/usr\/bin\/pemtrix$/m);
    const sizes = ['32x32', '128x128', '256x256'].map((size) => execFileSync('identify',
      ['-format', '%wx%h', join(root, `usr/share/icons/hicolor/${size}/apps/${APP_ID}.png`)], { encoding: 'utf8' }));
    assert.deepEqual(sizes, ['32x32', '128x128', '256x256']);
  });

  test('the desktop entry and the AppStream metainfo validate', () => {
    const desktop = run('desktop-file-validate', [join(root, DESKTOP_ENTRY)]);
    assert.equal(desktop.status, 0, desktop.stdout + desktop.stderr);
    assert.equal(desktop.stdout.trim(), '', 'desktop-file-validate has remarks');
    const metainfo = run('appstreamcli', ['validate', '--no-net', join(root, METAINFO)]);
    assert.equal(metainfo.status, 0, metainfo.stdout + metainfo.stderr);
  });

  test('one version everywhere: the build, the package, its metainfo, package.json, the Windows version block and the host', () => {
    const { PEMTRIX_VERSION: version } = packageSettings();
    assert.equal(field(deb, 'Version'), version);
    assert.match(readFileSync(join(root, METAINFO), 'utf8'), new RegExp(`<release version="${version.replace(/\./g, '\\.')}"`));
    assert.equal(JSON.parse(readFileSync(join(ROOT, 'package.json'), 'utf8')).version, version);
    // The copies that cannot read the build's version: the Windows version
    // block and the package information compiled into the host.
    const rc = readFileSync(join(ROOT, 'src/windows/pemtrix.rc'), 'utf8');
    const fixed = version.split('.').concat('0').join(', ');
    assert.match(rc, new RegExp(`^FILEVERSION ${fixed}$`, 'm'));
    assert.match(rc, new RegExp(`^PRODUCTVERSION ${fixed}$`, 'm'));
    assert.deepEqual([...rc.matchAll(/VALUE "(?:File|Product)Version", "([^"]*)"/g)].map((match) => match[1]), [version, version]);
    assert.match(readFileSync(join(ROOT, 'src/core/config.cpp'), 'utf8'), new RegExp(`identity = \\{"pemtrix", "pemtrix", "${version.replace(/\./g, '\\.')}"`));
  });

  test('Depends names the package of every library the executable links', () => {
    const depends = field(deb, 'Depends').split(/,\s*/).map((entry) => entry.split(/[\s(]/)[0]);
    const needed = execFileSync('objdump', ['-p', join(root, 'usr/bin/pemtrix')], { encoding: 'utf8' })
      .split('\n').map((line) => /^\s*NEEDED\s+(\S+)/.exec(line)?.[1]).filter(Boolean);
    const cache = execFileSync('ldconfig', ['-p'], { encoding: 'utf8' });
    const owners = needed.map((soname) => {
      const path = new RegExp(`^\\s*${soname.replace(/[.+]/g, '\\$&')} \\(libc6,x86-64[^)]*\\) => (\\S+)$`, 'm').exec(cache)?.[1];
      assert.ok(path, `${soname} is not in the library cache`);
      return ownerOf(path);
    });
    for (const owner of new Set(owners)) assert.ok(depends.includes(owner), `Depends lacks ${owner}: ${depends.join(', ')}`);
    assert.ok(depends.includes('libwebkit2gtk-4.1-0'));
  });

  test('the packaged pemtrix opens its window "pemtrix" on the published page, sandboxed as its Depends says', async () => {
    const display = await startDisplay();
    const host = launchHost(display, { command: [join(root, 'usr/bin/pemtrix')] });
    try {
      await x11(display.env).waitForWindow('^pemtrix$', 30_000);
      // No network here: the page's address shows in the load, or in its failure.
      await host.waitForLine(/^.*window 'main' (finished loading|could not load) https:\/\/pemtrix\.app\//, 30_000);
      // The engine starts its web process through bubblewrap when the sandbox
      // is on: what the package depends on must match what the program does.
      const sandboxed = childProcesses(host.child.pid).some(({ name }) => name === 'bwrap');
      assert.equal(/\bbubblewrap\b/.test(field(deb, 'Depends')), sandboxed, `bubblewrap in Depends, web process sandboxed: ${sandboxed}`);
    } finally {
      await host.stop();
      await display.stop();
    }
  });
});

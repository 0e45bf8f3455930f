// make site's script run in a throwaway repository holding this working tree
// (so the archive holds what the next commit will): the site is dist/ plus
// the downloads, pemtrix.exe only from a build with its web view, and the
// source archive unpacks to a tree that builds and carries both publishing
// scripts.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { ROOT, run } from './support/release.mjs';

const NO_SDK_MESSAGE = 'this pemtrix.exe was built without the WebView2 SDK, so it cannot show the window';

function filesUnder(dir) {
  return readdirSync(dir, { recursive: true })
    .filter((name) => statSync(join(dir, name)).isFile())
    .map((name) => name.split('\\').join('/')).sort();
}

// The working tree's files that git would commit, copied with their modes and committed.
function snapshotRepository(into) {
  const listed = execFileSync('git', ['ls-files', '-z', '--cached', '--others', '--exclude-standard'], { cwd: ROOT, encoding: 'utf8' });
  for (const name of new Set(listed.split('\0').filter(Boolean))) {
    const source = join(ROOT, name);
    if (!existsSync(source)) continue; // deleted in the working tree
    const target = join(into, name);
    mkdirSync(dirname(target), { recursive: true });
    copyFileSync(source, target);
    chmodSync(target, statSync(source).mode & 0o777);
  }
  const git = (...args) => execFileSync('git', ['-c', 'user.name=release test', '-c', 'user.email=test@localhost', ...args], { cwd: into });
  git('init', '-q');
  git('add', '-A');
  git('commit', '-q', '-m', 'snapshot');
  return execFileSync('git', ['rev-parse', 'HEAD'], { cwd: into, encoding: 'utf8' }).trim();
}

// A Windows build folder as the site script finds it: its CMake cache and pemtrix.exe.
function fakeWindowsBuild(dir, { sdkFound, exe }) {
  mkdirSync(dir, { recursive: true });
  const found = (name, value) => `${name}=${sdkFound ? value : `${name.split(':')[0]}-NOTFOUND`}`;
  writeFileSync(join(dir, 'CMakeCache.txt'), [
    found('PEMTRIX_WEBVIEW2_INCLUDE_DIR:PATH', '/sdk/build/native/include'),
    found('PEMTRIX_WEBVIEW2_LOADER:FILEPATH', '/sdk/build/native/x64/WebView2LoaderStatic.lib'),
    found('PEMTRIX_WEBVIEW2_GUIDS:FILEPATH', '/sdk/build/native/x64/WebView2Guid.lib'),
  ].join('\n') + '\n');
  if (exe) writeFileSync(join(dir, 'pemtrix.exe'), exe);
}

describe('the site', () => {
  let folder; let repo; let commit;

  before(() => {
    folder = mkdtempSync(join(tmpdir(), 'pemtrix-site-'));
    repo = join(folder, 'repo');
    mkdirSync(repo);
    commit = snapshotRepository(repo);
  });

  after(() => rmSync(folder, { recursive: true, force: true }));

  const makeSite = (site, windows) => run(join(repo, 'scripts/make-site.sh'), [site, windows], { cwd: repo });

  test('is dist/ as it is, with the source archive', () => {
    const site = join(folder, 'site');
    const { status, stdout, stderr } = makeSite(site, join(folder, 'no-windows-build'));
    assert.equal(status, 0, stderr);
    const page = filesUnder(join(repo, 'dist'));
    assert.deepEqual(filesUnder(site), [...page, 'downloads/pemtrix-source.zip'].sort());
    for (const name of page) assert.ok(readFileSync(join(site, name)).equals(readFileSync(join(repo, 'dist', name))), name);
    assert.match(stdout, new RegExp(`pemtrix-source.zip holds commit ${commit}`));
  });

  const exeCases = [
    { name: 'no Windows build', windows: null, shipped: false, says: /has not been built/ },
    { name: 'a build without the SDK', windows: { sdkFound: false, exe: `MZ ${NO_SDK_MESSAGE}` }, shipped: false, says: /built without the WebView2 SDK/ },
    { name: 'an SDK-less pemtrix.exe left behind in a build that now finds the SDK', windows: { sdkFound: true, exe: `MZ ${NO_SDK_MESSAGE}` }, shipped: false, says: /built without the WebView2 SDK/ },
    { name: 'a build with the SDK', windows: { sdkFound: true, exe: 'MZ with its web view' }, shipped: true, says: /downloads\/pemtrix\.exe from / },
  ];
  for (const { name, windows, shipped, says } of exeCases) {
    test(`pemtrix.exe from ${name}: ${shipped ? 'shipped' : 'left out, and make site says so'}`, () => {
      const site = join(folder, 'exe-site');
      const windowsDir = join(folder, 'windows-build');
      rmSync(windowsDir, { recursive: true, force: true });
      if (windows) fakeWindowsBuild(windowsDir, windows);
      const { status, stdout, stderr } = makeSite(site, windowsDir);
      assert.equal(status, 0, stderr);
      assert.match(stdout, says);
      const exe = join(site, 'downloads', 'pemtrix.exe');
      assert.equal(existsSync(exe), shipped);
      if (shipped) assert.equal(readFileSync(exe, 'utf8'), windows.exe);
    });
  }

  test('the source archive unpacks to a tree that holds both publishing scripts and builds with make build', { timeout: 20 * 60_000 }, () => {
    const site = join(folder, 'site');
    const unpacked = join(folder, 'unpacked');
    execFileSync('unzip', ['-q', join(site, 'downloads', 'pemtrix-source.zip'), '-d', unpacked]);
    const [top, ...others] = readdirSync(unpacked);
    assert.deepEqual(others, [], 'the archive has one top folder');
    assert.match(top, new RegExp(`^pemtrix-\\d+\\.\\d+\\.\\d+-${commit.slice(0, 12)}$`));
    const tree = join(unpacked, top);
    assert.ok(statSync(join(tree, 'publish.sh')).mode & 0o100, 'publish.sh is executable');
    assert.ok(statSync(join(tree, 'publish.ps1')).isFile());
    assert.ok(!existsSync(join(tree, '.git')) && !existsSync(join(tree, 'node_modules')));

    // The host and the server only: the tests' programs are not what a user builds.
    const build = join(tree, 'build-test');
    execFileSync('cmake', ['-S', tree, '-B', build, '-DPEMTRIX_BUILD_TESTS=OFF', '-DPEMTRIX_BUILD_BENCH=OFF'], { stdio: 'ignore' });
    const make = run('make', ['-C', tree, 'build', `BUILD_DIR=${relative(tree, build)}`]);
    assert.equal(make.status, 0, `make build in the unpacked tree:\n${make.stdout.slice(-3000)}${make.stderr.slice(-3000)}`);
    for (const program of ['pemtrix', 'pemtrix-workspace-server']) assert.ok(existsSync(join(build, program)), program);
  });
});

// What Windows reads from pemtrix.exe before running a line of it: the
// subsystem, the DLLs it needs, the version block, the icon group and the
// manifest, read back with objdump and icoutils' wrestool.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { HOST_EXE } from './support/wine.mjs';

const objdump = () => execFileSync('x86_64-w64-mingw32-objdump', ['-p', HOST_EXE], { encoding: 'utf8' });
const resource = (...args) => execFileSync('wrestool', ['-x', '--raw', ...args, HOST_EXE], { maxBuffer: 16 << 20 });

// Windows' own libraries; anything else would have to ship beside the exe.
const SYSTEM_DLLS = ['advapi32', 'bcrypt', 'comctl32', 'crypt32', 'kernel32', 'msvcrt', 'ole32', 'shell32', 'user32'];

test('is a GUI-subsystem program that needs no DLL beyond Windows\' own', () => {
  const headers = objdump();
  assert.match(headers, /^Subsystem\s+00000002\s+\(Windows GUI\)$/m);
  const dlls = [...headers.matchAll(/DLL Name: (\S+)/g)].map(([, name]) => name.toLowerCase().replace(/\.dll$/, ''));
  assert.deepEqual(dlls.filter((name) => !SYSTEM_DLLS.includes(name)), []);
  assert.ok(dlls.includes('comctl32'), 'the task dialog comes from comctl32');
});

/** A VS_VERSIONINFO tree: { key, value, children }, value as text or bytes. */
function readVersionNode(bytes, start) {
  const length = bytes.readUInt16LE(start);
  const valueLength = bytes.readUInt16LE(start + 2);
  const isText = bytes.readUInt16LE(start + 4) === 1;
  let at = start + 6;
  let key = '';
  for (let unit = bytes.readUInt16LE(at); unit !== 0; unit = bytes.readUInt16LE(at)) { key += String.fromCharCode(unit); at += 2; }
  at = align4(at + 2);
  const valueBytes = isText ? valueLength * 2 : valueLength;
  const raw = bytes.subarray(at, at + valueBytes);
  const value = isText ? raw.toString('utf16le').replace(/\0+$/, '') : raw;
  at = align4(at + valueBytes);
  const children = [];
  while (at < start + length) {
    const child = readVersionNode(bytes, at);
    children.push(child.node);
    at = align4(child.end);
  }
  return { node: { key, value, children }, end: start + length };
}
const align4 = (offset) => (offset + 3) & ~3;

test('carries the version block: "pemtrix", "1.0.0", fixed 1.0.0.0 and no other strings', () => {
  const { node: root } = readVersionNode(resource('--type=16'), 0);
  assert.equal(root.key, 'VS_VERSION_INFO');
  const fixed = root.value;
  assert.equal(fixed.readUInt32LE(0), 0xfeef04bd);
  const version = (high, low) => [high >>> 16, high & 0xffff, low >>> 16, low & 0xffff].join('.');
  assert.equal(version(fixed.readUInt32LE(8), fixed.readUInt32LE(12)), '1.0.0.0', 'file version');
  assert.equal(version(fixed.readUInt32LE(16), fixed.readUInt32LE(20)), '1.0.0.0', 'product version');

  const stringFileInfo = root.children.find((child) => child.key === 'StringFileInfo');
  const strings = Object.fromEntries(stringFileInfo.children.flatMap((table) => table.children.map((entry) => [entry.key, entry.value])));
  assert.deepEqual(strings, {
    CompanyName: 'pemtrix',
    FileDescription: 'pemtrix',
    FileVersion: '1.0.0',
    ProductName: 'pemtrix',
    ProductVersion: '1.0.0',
  });
});

test('has icon group 32512 with six images, each of them present', () => {
  const group = resource('--type=14', '--name=32512');
  assert.equal(group.readUInt16LE(2), 1, 'an icon group, not a cursor group');
  const count = group.readUInt16LE(4);
  assert.equal(count, 6);
  const listing = execFileSync('wrestool', ['-l', HOST_EXE], { encoding: 'utf8' });
  for (let entry = 0; entry < count; entry += 1) {
    const id = group.readUInt16LE(6 + 14 * entry + 12);
    const size = group.readUInt32LE(6 + 14 * entry + 8);
    assert.match(listing, new RegExp(`--type=3 --name=${id} .*size=${size}\\]`), `icon ${id} of the group`);
  }
  assert.equal([...listing.matchAll(/--type=14 /g)].length, 1, 'one icon group');
});

test('its manifest holds only the Common-Controls 6.0.0.0 dependency', () => {
  const manifest = resource('--type=24').toString('utf8');
  const elements = [...manifest.matchAll(/<([A-Za-z][\w.]*)/g)].map(([, name]) => name);
  assert.deepEqual(elements, ['assembly', 'dependency', 'dependentAssembly', 'assemblyIdentity']);
  const identity = Object.fromEntries([...manifest.matchAll(/(\w+)="([^"]*)"/g)].map(([, name, value]) => [name, value]));
  assert.deepEqual(
    { type: identity.type, name: identity.name, version: identity.version, processorArchitecture: identity.processorArchitecture, publicKeyToken: identity.publicKeyToken, language: identity.language },
    { type: 'win32', name: 'Microsoft.Windows.Common-Controls', version: '6.0.0.0', processorArchitecture: '*', publicKeyToken: '6595b64144ccf1df', language: '*' },
  );
});

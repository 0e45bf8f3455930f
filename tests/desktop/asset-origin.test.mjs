// The embedded page under the host asset origin, seen from outside (what the
// host answers) and from inside (a probe page packed into the test host):
// its policy header and what the policy refuses, the command channel's
// admission, and the sandbox the page's web process runs in.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { request } from 'node:http';
import { connect } from 'node:net';
import { existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDisplay } from './support/display.mjs';
import { startFixtureServer } from './support/fixture-server.mjs';
import { ROOT, launchHost } from './support/host.mjs';
import { descendantProcesses } from './support/processes.mjs';

const DIRECTIVES = [
  'default-src', 'script-src', 'style-src', 'font-src', 'img-src', 'connect-src',
  'base-uri', 'form-action', 'frame-ancestors', 'object-src', 'manifest-src', 'worker-src',
];

/** GET `address` through the host's loopback proxy, as WebKit sends it. */
function getThroughHost(proxy, address) {
  const { hostname, port } = new URL(proxy);
  return new Promise((resolve, reject) => {
    const outgoing = request({ host: hostname, port, path: address, headers: { host: new URL(address).host } }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body }));
    });
    outgoing.on('error', reject);
    outgoing.end();
  });
}

/**
 * Sends `target` byte for byte, as the absolute address a proxy is sent, on
 * a connection of its own; resolves with the status and the body's bytes.
 */
function rawGetThroughHost(proxy, target) {
  const { hostname, port } = new URL(proxy);
  return new Promise((resolve, reject) => {
    const socket = connect({ host: hostname, port: Number(port) }, () => {
      socket.end(`GET http://pemtrix.localhost${target} HTTP/1.1\r\nHost: pemtrix.localhost\r\nConnection: close\r\n\r\n`);
    });
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', reject);
    socket.on('end', () => {
      const bytes = Buffer.concat(chunks);
      const headEnd = bytes.indexOf('\r\n\r\n');
      const status = Number(/^HTTP\/1\.1 (\d{3})/.exec(bytes.subarray(0, headEnd).toString('latin1'))?.[1]);
      resolve({ status, body: bytes.subarray(headEnd + 4) });
    });
  });
}

/** tests/fixtures/asset-addresses.tsv: request targets and the asset each must find. */
function addressTable() {
  return readFileSync(join(ROOT, 'tests/fixtures/asset-addresses.tsv'), 'utf8')
    .split('\n')
    .filter((line) => line && !line.startsWith('#'))
    .map((line) => line.split('\t'))
    .map(([target, key]) => ({ target, key }));
}

function scriptDigest(path) {
  const text = readFileSync(path, 'utf8').replace(/\r\n?/g, '\n');
  return `'sha256-${createHash('sha256').update(text).digest('base64')}'`;
}

function scriptsOf(folder) {
  return readdirSync(folder, { recursive: true })
    .filter((name) => name.endsWith('.js'))
    .map((name) => join(folder, name));
}

describe('host asset origin', () => {
  let display; let fixture; let host; let proxy;

  before(async () => {
    display = await startDisplay();
    fixture = await startFixtureServer();
    fixture.setScenario({ kind: 'probe' });
    host = launchHost(display);
    proxy = await host.assetProxy();
  });

  after(async () => {
    await host?.stop();
    await fixture?.stop();
    await display?.stop();
  });

  test('answers the page document with its policy header, the script digests appended', async () => {
    const page = await getThroughHost(proxy, 'http://pemtrix.localhost/');
    assert.equal(page.status, 200);
    assert.equal(page.headers['content-type'], 'text/html');
    assert.equal(page.body, readFileSync(join(ROOT, 'dist/index.html'), 'utf8'));

    const directives = page.headers['content-security-policy'].split('; ').map((text) => text.split(' '));
    assert.deepEqual(directives.map(([name]) => name).sort(), [...DIRECTIVES].sort());
    const sources = Object.fromEntries(directives.map(([name, ...rest]) => [name, rest]));
    assert.deepEqual(sources['connect-src'], ['https:', 'ipc:', 'http://ipc.localhost']);
    assert.equal(sources['script-src'][0], "'self'");
    const scripts = [...scriptsOf(join(ROOT, 'dist')), join(ROOT, 'tests/desktop/probe-page/probe.js')];
    assert.deepEqual(sources['script-src'].slice(1).sort(), scripts.map(scriptDigest).sort());
    assert.deepEqual(sources['style-src'], ["'self'"]);
  });

  test('answers other assets by path with their media types, and no other plain-http host', async () => {
    const style = await getThroughHost(proxy, 'http://pemtrix.localhost/app.css?v=20260929-security1');
    assert.equal(style.status, 200);
    assert.equal(style.headers['content-type'], 'text/css');
    assert.equal(style.headers['content-security-policy'], undefined);

    const elsewhere = await getThroughHost(proxy, 'http://example.com/');
    assert.equal(elsewhere.status, 502);
    assert.match(elsewhere.body, /loads no plain-http address but its own http:\/\/pemtrix\.localhost/);
  });

  test('finds the same asset as the resolver and the workspace server for every target in the shared table', async () => {
    const table = addressTable();
    assert.ok(table.length > 20);
    for (const { target, key } of table) {
      const { status, body } = await rawGetThroughHost(proxy, target);
      assert.equal(status, 200, target);
      assert.ok(body.equals(readFileSync(join(ROOT, 'dist', key))), `${target} did not answer ${key}`);
    }
  });

  test('a page there runs in a secure context where the policy refuses inline script and plain http', async () => {
    const report = await fixture.waitForRequest('/report');
    const found = JSON.parse(report.searchParams.get('found'));
    assert.equal(found.probeError, undefined);
    assert.equal(found.origin, 'http://pemtrix.localhost');
    assert.equal(found.secureContext, true);
    assert.equal(found.subtleCrypto, true);
    assert.equal(found.inlineScriptRan, false);
    assert.equal(found.plainHttpConnect, 'refused');
  });

  test('the command channel admits what the table grants the window "main" there, and refuses the rest', async () => {
    const { commands } = JSON.parse((await fixture.waitForRequest('/report')).searchParams.get('found'));
    assert.deepEqual(commands['plugin:window|inner_size'], { status: 200, body: { width: 1200, height: 800 } });
    assert.deepEqual(commands['plugin:app|name'], { status: 200, body: 'pemtrix' });
    assert.deepEqual(commands['plugin:app|version'], { status: 200, body: '1.0.0' });
    assert.equal(commands['plugin:window|set_title'].status, 403);
    assert.match(commands['plugin:window|set_title'].body.error, /not in the permission table/);
    assert.equal(commands['plugin:path|join'].status, 404);
  });

  test('the web process runs in namespaces of its own and sees none of the host\'s files', () => {
    const web = descendantProcesses(host.child.pid).find(({ name }) => name === 'WebKitWebProces');
    assert.ok(web, 'the host runs no web process');
    const namespace = (pid, kind) => readlinkSync(`/proc/${pid}/ns/${kind}`);
    for (const kind of ['mnt', 'net', 'pid', 'uts']) {
      assert.notEqual(namespace(web.pid, kind), namespace(host.child.pid, kind), `${kind} namespace shared with the host`);
    }

    const folder = mkdtempSync(join(tmpdir(), 'pemtrix-sandbox-'));
    try {
      writeFileSync(join(folder, 'marker'), 'visible to the host only\n');
      assert.ok(existsSync(`/proc/${host.child.pid}/root${folder}/marker`));
      assert.equal(existsSync(`/proc/${web.pid}/root${folder}/marker`), false, 'the web process sees the host\'s temporary files');
      assert.equal(existsSync(`/proc/${web.pid}/root${ROOT}`), false, 'the web process sees the checkout');
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test('a page from any other origin is refused every command', async () => {
    const reply = JSON.parse((await fixture.waitForRequest('/remote-command')).searchParams.get('reply'));
    assert.equal(reply.status, 403);
    assert.match(reply.body.error, /only allowed for pages served by the host under http:\/\/pemtrix\.localhost, not for 'http:\/\/127\.0\.0\.1:4781'/);
  });
});

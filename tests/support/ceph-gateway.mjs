// A real S3 engine for tests: a single-node Ceph cluster (one monitor, one
// OSD on the in-memory store, one RADOS Gateway serving HTTPS on 127.0.0.1),
// everything under one temporary folder, its daemons stopped by PID.
//
//   cephAvailable() -> { available: true } | { available: false, reason }
//       whether the Debian packages (radosgw, ceph-mon, ceph-osd) are here;
//       `reason` is a sentence to print when a test skips for want of them.
//
//   startCephGateway({ region = 'us-east-1' } = {}) resolves with {
//     endpoint     '127.0.0.1:PORT', as a client key or `host` header names it
//     url          'https://127.0.0.1:PORT'
//     spki         the certificate's pin, for Chromium's --ignore-certificate-errors-spki-list
//     certificate  the certificate (PEM text), for node clients to trust as their CA
//     caFile       the same certificate as a PEM file, for clients such as the AWS CLI
//     region       the region to sign for (the gateway accepts any name)
//     admin        { accessKeyId, secretAccessKey } of a user that may create buckets
//                  and manage users' IAM policies and roles
//     createUser({ uid, caps }) -> { accessKeyId, secretAccessKey }
//                  a fresh gateway user; `caps` like 'user-policy=*' (optional)
//     radosgwAdmin(...args) -> the command's JSON answer (or null when it prints none)
//     startupMs    how long the cluster took to answer HTTPS
//     memory()     resident memory per daemon in KiB: { monitor, osd, gateway }
//     stop()       stops the daemons (by PID) and removes the folder
//   }
//
// The cluster runs without authentication between its daemons: it is reached
// only on loopback, and cephx would add keyrings to every step. S3 requests
// are still checked by the gateway, signature by signature.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { randomBytes, randomUUID } from 'node:crypto';
import { once } from 'node:events';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { makeLoopbackCertificate } from './tls-certificate.mjs';

const run = promisify(execFile);
const PROGRAMS = ['ceph-mon', 'ceph-osd', 'radosgw', 'radosgw-admin', 'ceph', 'monmaptool', 'ceph-authtool'];
const PACKAGES = 'radosgw ceph-mon ceph-osd';
const STARTUP_TIMEOUT_MS = 90_000;
const MEMSTORE_BYTES = 2 * 1024 * 1024 * 1024;

function findProgram(name) {
  for (const dir of (process.env.PATH ?? '').split(':')) {
    if (dir && existsSync(join(dir, name))) return join(dir, name);
  }
  return null;
}

export function cephAvailable() {
  const missing = PROGRAMS.filter((name) => !findProgram(name));
  if (missing.length === 0) return { available: true };
  return {
    available: false,
    reason: `the Ceph gateway is not installed (missing ${missing.join(', ')}); `
      + `scripts/install-deps.sh installs it (apt-get install --no-install-recommends ${PACKAGES})`,
  };
}

// A port nobody listens on now. The daemons take fixed ports from the config,
// so they cannot be asked for port 0.
async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

function configuration({ dir, fsid, monitorPorts, gatewayPort }) {
  return `[global]
fsid = ${fsid}
mon host = [v2:127.0.0.1:${monitorPorts.v2},v1:127.0.0.1:${monitorPorts.v1}]
mon initial members = a
public addr = 127.0.0.1
auth cluster required = none
auth service required = none
auth client required = none
# Without keys there is no "secure" mode; asking for it hangs the gateway at start.
ms mon client mode = crc
run dir = ${dir}/run
crash dir = ${dir}/crash
admin socket = ${dir}/run/$name.asok
pid file = ${dir}/run/$name.pid
log file = ${dir}/log/$name.log
keyring = ${dir}/mon.keyring
osd pool default size = 1
osd pool default min size = 1
osd pool default pg num = 8
osd pool default pgp num = 8
osd pool default pg autoscale mode = off
osd crush chooseleaf type = 0
mon allow pool size one = true
mon warn on pool no redundancy = false
mon data avail warn = 1
mon data avail crit = 0

[mon]
mon data = ${dir}/mon/$cluster-$id

[osd]
osd data = ${dir}/osd/$cluster-$id
osd objectstore = memstore
memstore device bytes = ${MEMSTORE_BYTES}
# The in-memory store's defaults are too short for long S3 keys.
osd max object name len = 460
osd max object namespace len = 64

[client.rgw.a]
rgw frontends = beast ssl_endpoint=127.0.0.1:${gatewayPort} ssl_certificate=${dir}/tls/cert.pem ssl_private_key=${dir}/tls/key.pem
rgw data = ${dir}/rgw
rgw s3 auth use sts = true
rgw sts key = ${randomBytes(8).toString('hex')}
`;
}

/** A daemon in the foreground, in its own session so a Ctrl+C to the tests does not reach it first. */
function startDaemon(program, args, dir, name) {
  const child = spawn(program, args, { detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors = (errors + chunk).slice(-4000); });
  child.on('error', () => {});
  return { name, child, errors: () => errors, log: join(dir, 'log', `${name}.log`) };
}

function lastLines(file, count = 15) {
  try {
    return readFileSync(file, 'utf8').trimEnd().split('\n').slice(-count).join('\n');
  } catch {
    return '(no log)';
  }
}

function gatewayAnswers(url, certificate) {
  return new Promise((resolve) => {
    const request = https.get(url, { ca: certificate, timeout: 2000 }, (response) => {
      response.resume();
      resolve(true);
    });
    request.on('timeout', () => request.destroy());
    request.on('error', () => resolve(false));
  });
}

function residentKib(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((text) => text.startsWith('VmRSS:'));
    return Number(line.split(/\s+/)[1]);
  } catch {
    return 0;
  }
}

export async function startCephGateway({ region = 'us-east-1' } = {}) {
  const availability = cephAvailable();
  if (!availability.available) throw new Error(`cannot start the Ceph gateway: ${availability.reason}`);
  const started = performance.now();
  const dir = mkdtempSync(join(tmpdir(), 'pemtrix-ceph-'));
  for (const sub of ['run', 'crash', 'log', 'mon', 'osd', 'rgw', 'tls']) mkdirSync(join(dir, sub));
  const conf = join(dir, 'ceph.conf');
  const daemons = [];
  let stopped = false;

  // Kills what is left if the test process ends without stop(): the daemons
  // are in their own sessions and would outlive it.
  const killLeftovers = () => {
    for (const { child } of daemons) if (child.exitCode === null) try { process.kill(child.pid, 'SIGKILL'); } catch {}
  };
  process.on('exit', killLeftovers);

  async function stop() {
    if (stopped) return;
    stopped = true;
    // The cluster keeps nothing worth a clean shutdown (the OSD's store is in
    // memory), and the gateway takes seconds to drain on SIGTERM.
    await Promise.all(daemons.reverse().map(async ({ child }) => {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = once(child, 'exit');
      process.kill(child.pid, 'SIGKILL');
      await exited;
    }));
    process.off('exit', killLeftovers);
    rmSync(dir, { recursive: true, force: true });
  }

  const ceph = async (...args) => (await run('ceph', ['-c', conf, ...args], { timeout: 30_000 })).stdout;
  async function radosgwAdmin(...args) {
    const { stdout } = await run('radosgw-admin', ['-c', conf, '-n', 'client.rgw.a', ...args], { timeout: 30_000 });
    return stdout.trim() ? JSON.parse(stdout) : null;
  }

  function failure(what) {
    const details = daemons.map((daemon) => `--- ${daemon.name} (exit ${daemon.child.exitCode ?? 'running'}) ---\n`
      + `${daemon.errors().trim()}\n${lastLines(daemon.log)}`).join('\n');
    return new Error(`the Ceph gateway did not start: ${what}\n${details}`);
  }

  async function waitFor(what, check) {
    const deadline = Date.now() + STARTUP_TIMEOUT_MS;
    for (;;) {
      const ended = daemons.find((daemon) => daemon.child.exitCode !== null);
      if (ended) throw failure(`${ended.name} ended with status ${ended.child.exitCode} while waiting for ${what}`);
      if (await check().catch(() => false)) return;
      if (Date.now() > deadline) throw failure(`timed out waiting for ${what}`);
      await sleep(200);
    }
  }

  try {
    const monitorPorts = { v2: await freePort(), v1: await freePort() };
    const gatewayPort = await freePort();
    const { key, cert, spki } = makeLoopbackCertificate();
    writeFileSync(join(dir, 'tls', 'key.pem'), key, { mode: 0o600 });
    writeFileSync(join(dir, 'tls', 'cert.pem'), cert);
    writeFileSync(conf, configuration({ dir, fsid: randomUUID(), monitorPorts, gatewayPort }));

    // The monitor's store needs a key of its own even with authentication off.
    execFileSync('ceph-authtool', ['--create-keyring', join(dir, 'mon.keyring'), '--gen-key', '-n', 'mon.', '--cap', 'mon', 'allow *'], { stdio: 'ignore' });
    execFileSync('monmaptool', ['-c', conf, '--create', '--fsid', readFileSync(conf, 'utf8').match(/^fsid = (.*)$/m)[1],
      '--addv', 'a', `[v2:127.0.0.1:${monitorPorts.v2},v1:127.0.0.1:${monitorPorts.v1}]`, join(dir, 'monmap')], { stdio: 'ignore' });
    await run('ceph-mon', ['-c', conf, '--mkfs', '-i', 'a', '--monmap', join(dir, 'monmap'), '--keyring', join(dir, 'mon.keyring')]);
    daemons.push(startDaemon('ceph-mon', ['-c', conf, '-i', 'a', '-f'], dir, 'mon.a'));

    const osdUuid = randomUUID();
    const osdId = (await ceph('osd', 'new', osdUuid)).trim();
    mkdirSync(join(dir, 'osd', `ceph-${osdId}`));
    await run('ceph-osd', ['-c', conf, '-i', osdId, '--mkfs', '--osd-uuid', osdUuid]);
    daemons.push(startDaemon('ceph-osd', ['-c', conf, '-i', osdId, '-f'], dir, `osd.${osdId}`));
    await waitFor(`osd.${osdId} to be up and in`, async () => {
      const { osds } = JSON.parse(await ceph('osd', 'dump', '--format', 'json'));
      return osds.some((osd) => String(osd.osd) === osdId && osd.up === 1 && osd.in === 1);
    });

    daemons.push(startDaemon('radosgw', ['-c', conf, '-n', 'client.rgw.a', '-f'], dir, 'client.rgw.a'));
    const url = `https://127.0.0.1:${gatewayPort}`;
    await waitFor(`the gateway to answer on ${url}`, () => gatewayAnswers(url, cert));
    const startupMs = performance.now() - started;

    async function createUser({ uid, caps } = {}) {
      const user = await radosgwAdmin('user', 'create', '--uid', uid, '--display-name', uid);
      if (caps) await radosgwAdmin('caps', 'add', '--uid', uid, '--caps', caps);
      const [keys] = user.keys;
      return { accessKeyId: keys.access_key, secretAccessKey: keys.secret_key };
    }
    const admin = await createUser({ uid: 'pemtrix-admin', caps: 'users=*;user-policy=*;roles=*' });

    return {
      endpoint: `127.0.0.1:${gatewayPort}`,
      url,
      spki,
      certificate: cert,
      caFile: join(dir, 'tls', 'cert.pem'),
      region,
      admin,
      createUser,
      radosgwAdmin,
      startupMs,
      memory() {
        const [monitor, osd, gateway] = daemons.map(({ child }) => residentKib(child.pid));
        return { monitor, osd, gateway };
      },
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}

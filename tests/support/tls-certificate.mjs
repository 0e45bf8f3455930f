// A throwaway self-signed certificate for a loopback HTTPS server, and the
// pin Chromium needs to trust exactly that key and nothing else.
import { execFileSync } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** Returns { key, cert } (PEM texts) and `spki`, the base64 SHA-256 of the SubjectPublicKeyInfo. */
export function makeLoopbackCertificate() {
  const dir = mkdtempSync(join(tmpdir(), 'pemtrix-tls-'));
  try {
    const keyFile = join(dir, 'key.pem');
    const certFile = join(dir, 'cert.pem');
    execFileSync('openssl', [
      'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
      '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
      '-keyout', keyFile, '-out', certFile,
    ], { stdio: ['ignore', 'ignore', 'pipe'] });
    const key = readFileSync(keyFile, 'utf8');
    const cert = readFileSync(certFile, 'utf8');
    return { key, cert, spki: spkiPin(cert) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** What --ignore-certificate-errors-spki-list expects for this certificate. */
export function spkiPin(certPem) {
  const publicKey = new X509Certificate(certPem).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(publicKey).digest('base64');
}

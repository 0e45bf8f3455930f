// curl putting one file to an S3 endpoint with a signature computed before the
// clock starts, so the time is curl's sending alone (process start and TLS
// handshake included): the upload benches' yardstick.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

/**
 * Returns an async function that uploads `file` once to https://{host}{path}
 * and resolves with the milliseconds curl took. `signer` is a SigV4 signer
 * (tests/support/smithy-signer.mjs), `bodyHash` the file's hex SHA-256,
 * `caFile` the PEM file curl trusts.
 */
export function signedCurlUpload({ signer, host, path, file, bodyHash, contentType, caFile }) {
  return async function curlUpload() {
    const headers = await signer.signRequest({
      method: 'PUT', host, path, headers: { 'content-type': contentType, 'x-amz-content-sha256': bodyHash }, date: new Date(),
    });
    const headerArguments = Object.entries(headers)
      .filter(([name]) => name !== 'host')
      .flatMap(([name, value]) => ['--header', `${name}: ${value}`]);
    const start = performance.now();
    const { stdout } = await run('curl', [
      '--silent', '--show-error', '--cacert', caFile, ...headerArguments,
      '--header', 'Expect:', // no wait for "100 Continue" before the body
      '--upload-file', file, '--output', '/dev/null', '--write-out', '%{http_code}',
      `https://${host}${path}`,
    ]);
    const elapsed = performance.now() - start;
    if (stdout !== '200') throw new Error(`curl's upload was answered with status ${stdout}`);
    return elapsed;
  };
}

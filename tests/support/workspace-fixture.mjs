// Everything a workspace scenario needs, started once per test file: the
// local workspace server (the page as the host serves it), the verifying S3
// test server with CORS for that page's origin, and Chromium trusting only
// that server's certificate.
import { launchBrowser, watchForErrors } from './browser.mjs';
import { startS3Server } from './s3-server.mjs';
import { startWorkspaceServer } from './workspace-server.mjs';

export const REGION = 'eu-west-3';
export const BUCKET = 'demo';
export const LONG_TERM = { accessKeyId: 'AKIDWORKSPACETEST', secretAccessKey: 'workspace/secret+key' };
export const TEMPORARY = { accessKeyId: 'ASIAWORKSPACETEST', secretAccessKey: 'temporary/secret', sessionToken: 'FwoGZX+session/token==' };

/** A client key: the fields joined by "|", one byte per character, in Base64. */
export function makeClientKey({ accessKeyId, secretAccessKey, bucket, region, endpoint, sessionToken = '' }) {
  const fields = [accessKeyId, secretAccessKey, bucket, region, endpoint];
  if (sessionToken) fields.push(sessionToken);
  return Buffer.from(fields.join('|'), 'latin1').toString('base64');
}

/**
 * Starts the three servers. Returns { workspace, s3, browser, connection(),
 * clientKey(), openPage(), stop() }. `buckets` and `credentials` go to the S3
 * server as they are.
 */
export async function startWorkspace({ buckets = [BUCKET], credentials = [LONG_TERM, TEMPORARY], backForwardCache = false } = {}) {
  const workspace = await startWorkspaceServer();
  const s3 = await startS3Server({ origin: new URL(workspace.url).origin, credentials, region: REGION, buckets });
  const browser = await launchBrowser({ args: [`--ignore-certificate-errors-spki-list=${s3.spki}`], backForwardCache });
  // Every page of every scenario runs under the page's content security policy;
  // a violation anywhere (the parser's error document has inline styles, say)
  // fails the file that caused it.
  const policyViolations = [];
  browser.context.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) policyViolations.push(`${message.page()?.url()}: ${message.text()}`);
  });

  const connection = (overrides = {}) => ({
    ...LONG_TERM, sessionToken: '', bucket: BUCKET, region: REGION, endpoint: s3.endpoint, ...overrides,
  });

  return {
    workspace,
    s3,
    browser,
    connection,
    clientKey: (overrides) => makeClientKey(connection(overrides)),
    /**
     * A fresh page on the workspace. With `clock: true` Playwright's clock is
     * installed first, so timers run only when the test moves time on.
     * `problems` collects console errors and uncaught exceptions.
     */
    async openPage({ clock = false, viewport } = {}) {
      const page = await browser.context.newPage();
      if (viewport) await page.setViewportSize(viewport);
      if (clock) await page.clock.install();
      const problems = watchForErrors(page);
      await page.goto(workspace.url);
      return { page, problems };
    },
    /** A fresh page connected to `bucket` by its client key, first listing done. */
    async openBucket(bucket = BUCKET, options = {}) {
      const opened = await this.openPage(options);
      await connectWithKey(opened.page, makeClientKey(connection({ bucket })), bucket);
      return opened;
    },
    policyViolations,
    async stop() {
      await browser.close();
      await s3.stop();
      await workspace.stop();
      if (policyViolations.length > 0) {
        throw new Error(`The page broke its content security policy:\n${policyViolations.join('\n')}`);
      }
    },
  };
}

/**
 * Connects the page with a client key through the key field and the Open
 * bucket button, accepting the trust question that a non-provider endpoint
 * (such as the loopback test server) asks, and waits for the first listing.
 */
export async function connectWithKey(page, key, bucket = BUCKET) {
  const accept = (dialog) => dialog.accept();
  page.on('dialog', accept);
  try {
    await page.fill('#clientKey', key);
    await page.click('#connectButton');
    await page.waitForFunction((name) => document.title === `${name} | pemtrix` && !state.busy, bucket);
  } finally {
    page.off('dialog', accept);
  }
}

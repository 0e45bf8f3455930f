// The desktop tests' own server at the test host's start address. What "/"
// answers is the test's choice (a scenario), so one host build serves every
// test; pages report back through plain requests the server records.
import { createServer } from 'node:http';
import { once } from 'node:events';
import { FIXTURE_PORT } from './host.mjs';

const ORIGIN = `http://127.0.0.1:${FIXTURE_PORT}`;
const ASSET_ORIGIN = 'http://pemtrix.localhost';

const html = (body, title = 'fixture') => `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`;

// From a remote origin (this server), ask the host for the window size; the
// answer is reported, then the window moves on to the probe page under the
// host asset origin, which reports to /report.
const PROBE_START = html(`<script>
fetch('ipc://localhost/' + encodeURIComponent('plugin:window|inner_size'), { method: 'POST', body: '{}' })
  .then(async (response) => ({ status: response.status, body: await response.json() }),
        (error) => ({ error: String(error) }))
  .then((reply) => fetch('/remote-command?reply=' + encodeURIComponent(JSON.stringify(reply))))
  .finally(() => { location.href = '${ASSET_ORIGIN}/probe.html?report=${ORIGIN}/report'; });
</script>`);

// One big button that opens a blank window and then navigates it, the way
// the workspace page opens an object; every drag event the page sees is
// reported.
const POPUP_AND_DROP = html(`<button id="open" style="position:fixed;inset:0;font-size:40px">open a window</button>
<script>
document.getElementById('open').addEventListener('click', () => {
  const opened = window.open('about:blank', '_blank');
  fetch('/page-event?type=opened&window=' + (opened !== null));
  if (opened) opened.location.href = '/opened';
});
for (const type of ['dragenter', 'dragover', 'drop']) {
  window.addEventListener(type, (event) => {
    event.preventDefault();
    fetch('/page-event?type=' + type);
  });
}
fetch('/page-event?type=ready');
</script>`);

export async function startFixtureServer() {
  const requests = [];
  const waiters = new Set();
  let scenario = { kind: 'workspace', workspaceUrl: null };

  const server = createServer((request, response) => {
    const url = new URL(request.url, ORIGIN);
    requests.push(url);
    for (const waiter of waiters) waiter();
    const send = (status, body, headers = {}) => {
      response.writeHead(status, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store', ...headers });
      response.end(body);
    };
    if (url.pathname === '/') {
      if (scenario.kind === 'workspace') return send(302, '', { location: scenario.workspaceUrl });
      if (scenario.kind === 'probe') return send(200, PROBE_START);
      if (scenario.kind === 'popup') return send(200, POPUP_AND_DROP);
    }
    if (url.pathname === '/opened') return send(200, html('<h1>opened by the page</h1>', 'opened by the page'));
    return send(200, html('recorded'));
  });
  await new Promise((resolve, reject) => {
    server.once('error', (error) => reject(new Error(
      `cannot listen on ${ORIGIN}, the test host's start address: ${error.message}`)));
    server.listen(FIXTURE_PORT, '127.0.0.1', resolve);
  });

  return {
    origin: ORIGIN,
    requests,
    setScenario(next) { scenario = next; requests.length = 0; },
    /** Resolves with the first request whose path is `pathname` (and that passes `accept`). */
    waitForRequest(pathname, { accept = () => true, timeoutMs = 20_000 } = {}) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const found = requests.find((url) => url.pathname === pathname && accept(url));
          if (found) { done(); resolve(found); }
        };
        const timer = setTimeout(() => {
          done();
          reject(new Error(`no request for ${pathname} within ${timeoutMs} ms (saw ${requests.map((u) => u.pathname + u.search).join(', ')})`));
        }, timeoutMs);
        const done = () => { clearTimeout(timer); waiters.delete(check); };
        waiters.add(check);
        check();
      });
    },
    async stop() {
      server.closeAllConnections();
      server.close();
      await once(server, 'close');
    },
  };
}

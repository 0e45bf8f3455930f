// Small probes and levers for workspace scenarios in Chromium: what the user
// sees (views, toast, focus), the clipboard, confirmation boxes, page
// visibility, held S3 requests and a frozen page clock.
import { setTimeout as sleep } from 'node:timers/promises';

/**
 * Polls `check` (sync or async) until it returns a truthy value and returns
 * that value. Polling from node keeps working while the page's clock is
 * paused, which the page's own waitForFunction polling may not.
 */
export async function until(check, { timeout = 5000, what = 'the condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await sleep(20);
  }
}

/** Ids of the views that do not carry `hidden`. */
export const visibleView = (page) => page.evaluate(() =>
  ['connectionView', 'browserView', 'helpView'].filter((id) => !document.getElementById(id).classList.contains('hidden')));

/** The toast as the user sees it: its text, its type and whether it is shown. */
export const toastOf = (page) => page.evaluate(() => {
  const element = document.getElementById('toast');
  return { text: element.textContent, type: element.dataset.type ?? null, visible: element.classList.contains('visible') };
});

/** Waits until the toast shows `text` and returns the toast. */
export async function waitForToast(page, text) {
  return until(async () => {
    const shown = await toastOf(page);
    return shown.text === text && shown.visible ? shown : null;
  }, { what: `the toast "${text}"` });
}

/** Whether each of the elements with these ids carries `hidden`. */
export const hiddenStates = (page, ids) => page.evaluate((list) =>
  Object.fromEntries(list.map((id) => [id, document.getElementById(id).classList.contains('hidden')])), ids);

/** Lets pages of the workspace read and write the clipboard. */
export async function grantClipboard(context, workspaceUrl) {
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(workspaceUrl).origin });
}

export const writeClipboard = (page, text) => page.evaluate((value) => navigator.clipboard.writeText(value), text);
export const readClipboard = (page) => page.evaluate(() => navigator.clipboard.readText());

/**
 * A real paste into the key field: the text goes to the clipboard and the
 * keyboard's paste shortcut delivers it, so the page gets a trusted paste
 * event whether it reads the event's data or the clipboard.
 */
export async function pasteIntoKeyField(page, text, { focus = true } = {}) {
  await writeClipboard(page, text);
  if (focus) await page.focus('#clientKey');
  await page.keyboard.press('ControlOrMeta+V');
}

/**
 * Answers every confirmation box with `answer` ("accept" or "dismiss") and
 * records the messages. Returns { messages, stop() }.
 */
export function answerDialogs(page, answer) {
  const messages = [];
  const handler = (dialog) => {
    messages.push({ type: dialog.type(), message: dialog.message() });
    return answer === 'accept' ? dialog.accept() : dialog.dismiss();
  };
  page.on('dialog', handler);
  return { messages, stop: () => page.off('dialog', handler) };
}

/**
 * Holds every request to the S3 endpoint for which `matches(url, request)`
 * holds (the signing worker's fetches included) until release(); others go
 * through. Returns
 * { held, release(), stop() }; `held` lists the URLs caught so far.
 */
export async function holdRequests(context, endpoint, matches) {
  const pattern = `https://${endpoint}/**`;
  const routes = [];
  const held = [];
  const handler = (route) => {
    const url = new URL(route.request().url());
    if (!matches(url, route.request())) return route.continue();
    held.push(url.href);
    routes.push(route);
    return undefined;
  };
  await context.route(pattern, handler);
  // A request whose worker was terminated is gone already; releasing it may fail.
  const releaseAll = () => Promise.all(routes.splice(0).map((route) => route.continue().catch(() => {})));
  return {
    held,
    release: releaseAll,
    async stop() {
      await releaseAll();
      await context.unroute(pattern, handler);
    },
  };
}

/**
 * Headless Chromium keeps every page visible, so hiding is emulated: the
 * document reports the new state and gets its visibilitychange event.
 */
export const setVisibility = (page, visibility) => page.evaluate((value) => {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => value });
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => value === 'hidden' });
  document.dispatchEvent(new Event('visibilitychange'));
}, visibility);

/** The window's pagehide, as when the page is left for good. */
export const hidePageForGood = (page) => page.evaluate(() =>
  window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false })));

/**
 * Stops the page's clock (installed with openPage({ clock: true })) one
 * second ahead, so only runFor moves page timers on from here. The second
 * keeps the target ahead of the clock, which goes on running until it stops.
 */
export const FREEZE_AHEAD_MS = 1000;
export async function freezeClock(page) {
  const now = await page.evaluate(() => Date.now());
  await page.clock.pauseAt(now + FREEZE_AHEAD_MS);
}

/** Waits until the page runs no signing worker. */
export const workersGone = (page) => until(() => page.workers().length === 0, { what: 'every signing worker to end' });

/** Requests the S3 server received after `mark` (its log length then), preflights left out. */
export const requestsSince = (s3, mark) => s3.requests.slice(mark).filter((request) => request.method !== 'OPTIONS');

/** Uncaught exceptions and unhandled rejections among the collected problems. */
export const exceptionsIn = (problems) => problems.filter((problem) => problem.startsWith('exception'));

/**
 * Fills the custom connection dialog for a non-provider endpoint, trusts it,
 * generates the key, and waits until the page shows it ready.
 */
export async function generateKeyInDialog(page, { accessKeyId, secretAccessKey, sessionToken = '', bucket, region, endpoint }) {
  await page.click('#customConnectionButton');
  await page.fill('#customAccessKeyId', accessKeyId);
  await page.fill('#customSecretAccessKey', secretAccessKey);
  if (sessionToken) await page.fill('#customSessionToken', sessionToken);
  await page.fill('#customBucket', bucket);
  await page.fill('#customRegion', region);
  await page.fill('#customEndpoint', endpoint);
  await page.check('#allowCustomEndpoint');
  await page.click('#generateKeyButton');
  await until(() => page.evaluate(() => !document.getElementById('generatedKeyResult').classList.contains('hidden')),
    { what: 'the generated key' });
}

// Chromium over a bare DevTools pipe, for uploads of large bodies:
// Playwright's network tracking has Chromium copy every request body into the
// protocol, which for 25 MiB costs several times the upload itself (against
// the Ceph gateway, minutes).
import { spawn } from 'node:child_process';
import { CHROMIUM } from './browser.mjs';

const TOAST_TIMEOUT_MS = 120_000;

/**
 * Chromium with --remote-debugging-pipe: commands go to its fd 3, answers come
 * from its fd 4, each a JSON text ended by a NUL byte. Returns { pid, send, stop }.
 */
export function startChromium(args, profile) {
  const child = spawn(CHROMIUM, [...args, '--remote-debugging-pipe', `--user-data-dir=${profile}`, 'about:blank'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'],
  });
  const [, , , commands, answers] = child.stdio;
  const waiting = new Map();
  let nextId = 1;
  let pending = '';
  answers.on('data', (chunk) => {
    pending += chunk.toString('utf8');
    for (let end = pending.indexOf('\0'); end >= 0; end = pending.indexOf('\0')) {
      const message = JSON.parse(pending.slice(0, end));
      pending = pending.slice(end + 1);
      const call = waiting.get(message.id);
      if (!call) continue; // an event; none is asked for
      waiting.delete(message.id);
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
    }
  });
  const exited = new Promise((resolve) => child.once('exit', (code) => {
    for (const call of waiting.values()) call.reject(new Error(`${call.method}: Chromium ended (exit status ${code})`));
    waiting.clear();
    resolve();
  }));
  return {
    pid: child.pid,
    send(method, params = {}, sessionId = undefined) {
      return new Promise((resolve, reject) => {
        const id = nextId;
        nextId += 1;
        waiting.set(id, { method, resolve, reject });
        commands.write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
      });
    },
    async stop() {
      child.kill();
      await exited;
    },
  };
}

/** A tab on `url`: evaluate(expression) and until(condition), both awaiting promises. */
export async function openTab(browser, url) {
  const { targetId } = await browser.send('Target.createTarget', { url });
  const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
  async function evaluate(expression, returnByValue = true) {
    const answer = await browser.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue }, sessionId);
    if (answer.exceptionDetails) throw new Error(answer.exceptionDetails.exception?.description ?? answer.exceptionDetails.text);
    return answer.result;
  }
  async function until(condition) {
    const poll = `new Promise((resolve) => { const check = () => { try { if (${condition}) return resolve(true); } catch {} setTimeout(check, 10); }; check(); })`;
    for (;;) {
      try {
        return await evaluate(poll);
      } catch (error) {
        // The tab is still leaving about:blank for the workspace.
        if (!/context was destroyed|Cannot find context/.test(error.message)) throw error;
      }
    }
  }
  const setFiles = async (selector, files) => {
    const { objectId } = await evaluate(`document.querySelector(${JSON.stringify(selector)})`, false);
    await browser.send('DOM.setFileInputFiles', { files, objectId }, sessionId);
  };
  return { evaluate, until, setFiles };
}

// Submits the upload dialog and resolves with the milliseconds until the success toast.
export const TIMED_SUBMIT = `new Promise((resolve, reject) => {
  const toastElement = document.querySelector('#toast');
  toastElement.textContent = '';
  const timer = setTimeout(() => reject(new Error('no toast within ${TOAST_TIMEOUT_MS} ms')), ${TOAST_TIMEOUT_MS});
  let start;
  new MutationObserver((_, observer) => {
    if (toastElement.textContent === '') return;
    const end = performance.now();
    observer.disconnect();
    clearTimeout(timer);
    if (toastElement.textContent === 'Uploaded 1 file') resolve(end - start);
    else reject(new Error('the upload ended with "' + toastElement.textContent + '"'));
  }).observe(toastElement, { childList: true, characterData: true, subtree: true });
  start = performance.now();
  document.querySelector('#uploadSubmit').click();
})`;

/**
 * Connects the tab's workspace with a client key, saying yes to the trust
 * question a non-provider endpoint asks, and waits for the first listing.
 */
export async function connectTab(tab, clientKey, bucket) {
  await tab.until(`document.readyState === 'complete' && typeof state === 'object'`);
  await tab.evaluate(`window.confirm = () => true;
    document.querySelector('#clientKey').value = ${JSON.stringify(clientKey)};
    document.querySelector('#connectButton').click();`);
  await tab.until(`document.title === ${JSON.stringify(`${bucket} | pemtrix`)} && !state.busy`);
}

/** Uploads one file (a path) through the upload dialog; resolves with the ms from submit to the success toast. */
export async function uploadFromTab(tab, file) {
  await tab.evaluate(`document.querySelector('#uploadButton').click()`);
  await tab.setFiles('#uploadFile', [file]);
  const { value } = await tab.evaluate(TIMED_SUBMIT);
  await tab.until('!state.busy'); // the list refresh that follows
  return value;
}

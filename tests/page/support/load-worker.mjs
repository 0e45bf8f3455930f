// Loads dist/s3-worker.js into a fresh vm context shaped like a dedicated
// worker's global scope: real Web Crypto, TextEncoder/TextDecoder, btoa/atob
// and URL; a clock the test sets; fetch and XMLHttpRequest that record what
// the worker sends and answer as the test says; postMessage captured.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const WORKER_JS = readFileSync(new URL('../../../dist/s3-worker.js', import.meta.url), 'utf8');

// A Date whose "now" is whatever the test last set.
function makeClockDate(clock) {
  return class ClockDate extends Date {
    constructor(...args) {
      if (args.length === 0) super(clock.now);
      else super(...args);
    }

    static now() {
      return clock.now;
    }
  };
}

class FakeEventTarget {
  #listeners = [];

  addEventListener(type, handler) {
    this.#listeners.push({ type, handler });
  }

  fire(type, event = {}) {
    for (const entry of this.#listeners) if (entry.type === type) entry.handler({ type, ...event });
  }
}

// Records open / setRequestHeader / send; the test fires progress, load and error.
function makeFakeXhr(requests, onSend) {
  return class FakeXMLHttpRequest extends FakeEventTarget {
    constructor() {
      super();
      this.upload = new FakeEventTarget();
      this.headers = [];
      this.status = 0;
      this.response = null;
      this.responseType = '';
      requests.push(this);
    }

    open(method, url, async) {
      this.opened = { method, url, async };
    }

    setRequestHeader(name, value) {
      this.headers.push([name, value]);
    }

    send(body) {
      this.sentBody = body;
      onSend(this);
    }

    progress(loaded, total) {
      this.upload.fire('progress', { loaded, total, lengthComputable: total > 0 });
    }

    // The worker asks for an arraybuffer response, so the body arrives as bytes.
    respond(status, body = '') {
      this.status = status;
      const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : body;
      this.response = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
      this.fire('load');
    }

    failNetwork() {
      this.fire('error');
    }
  };
}

// A crypto whose subtle methods record their arguments before calling the real ones.
export function recordingCrypto() {
  const calls = { digest: [], importKey: [], sign: [], exportKey: [] };
  const subtle = {};
  for (const name of ['digest', 'importKey', 'sign', 'exportKey']) {
    subtle[name] = (...args) => {
      calls[name].push(args);
      return globalThis.crypto.subtle[name](...args);
    };
  }
  return { crypto: { subtle }, calls };
}

/**
 * Options: now (ms since the epoch the worker's clock reads), crypto (the
 * worker's crypto global; the real one by default).
 * respond(url, init) is the fetch answer; set harness.respond to change it
 * (default: 200 with an empty body).
 */
export function loadWorker({ now = Date.UTC(2024, 1, 29, 13, 5, 9, 123), crypto = globalThis.crypto } = {}) {
  const clock = { now };
  const posted = [];
  const waiters = [];
  const listeners = [];
  const fetchCalls = [];
  const uploads = [];
  const uploadWaiters = [];

  const harness = {
    clock,
    posted,
    fetchCalls,
    uploads,
    respond: () => new Response(null, { status: 200 }),
  };

  const onSend = (xhr) => {
    uploadWaiters.splice(0).forEach((resolve) => resolve(xhr));
  };

  const context = vm.createContext({
    console,
    crypto,
    CryptoKey: globalThis.CryptoKey,
    TextEncoder,
    TextDecoder,
    Blob,
    URL,
    Headers,
    btoa,
    atob,
    Date: makeClockDate(clock),
    fetch: async (url, init) => {
      fetchCalls.push({ url, init });
      return harness.respond(url, init);
    },
    XMLHttpRequest: makeFakeXhr(uploads, onSend),
    // Replies are structured-copied, as the platform does.
    postMessage: (message) => {
      const copy = structuredClone(message);
      posted.push(copy);
      for (const waiter of waiters.filter((entry) => entry.matches(copy))) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve(copy);
      }
    },
    addEventListener: (type, handler) => listeners.push({ type, handler }),
  });
  context.self = context;
  vm.runInContext(WORKER_JS, context, { filename: 'dist/s3-worker.js' });

  let nextId = 1;

  // Delivers one message to the worker as the page would (payload objects are
  // handed over as they are, like a transferred buffer).
  harness.deliver = (data) => {
    for (const { type, handler } of listeners) if (type === 'message') handler({ data });
  };

  // Delivers raw message data and resolves with the result or error reply
  // that carries the same id.
  harness.send = (data) => {
    const id = data?.id;
    const reply = new Promise((resolve) => {
      waiters.push({ matches: (message) => message.id === id && message.type !== 'progress', resolve });
    });
    harness.deliver(data);
    return reply;
  };

  // Sends a numbered request and resolves with its result or error reply.
  harness.call = (action, payload = {}, id = nextId++) => harness.send({ id, action, payload });

  // Like call, but yields the result and throws the error text.
  harness.request = async (action, payload) => {
    const reply = await harness.call(action, payload);
    if (reply.type === 'error') throw new Error(reply.error);
    return reply.result;
  };

  harness.nextUpload = () => new Promise((resolve) => uploadWaiters.push(resolve));

  harness.listenerCount = () => listeners.filter(({ type }) => type === 'message').length;

  // Evaluates code inside the worker, where its top-level names live.
  harness.run = (code) => vm.runInContext(code, context);

  harness.setNow = (ms) => {
    clock.now = ms;
  };

  return harness;
}

// A connection record as the page posts it.
export const CONNECTION = Object.freeze({
  accessKeyId: 'AKIAIOSFODNN7EXAMPLE',
  secretAccessKey: 'wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY',
  bucket: 'my-bucket',
  region: 'us-east-1',
  endpoint: 's3.amazonaws.com',
  sessionToken: '',
});

// A worker already holding CONNECTION merged with `connection`.
export async function initializedWorker(connection = {}, options) {
  const worker = loadWorker(options);
  await worker.request('initialize', { connection: { ...CONNECTION, ...connection } });
  return worker;
}

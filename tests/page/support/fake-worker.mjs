// A stand-in for the platform's Worker: it records what the page posts and lets
// a test answer with replies or fire the error event. Posting goes through
// structuredClone with the transfer list, as the platform does, so a payload
// that cannot be copied fails and a transferred buffer is left detached.

function isDetached(buffer) {
  try {
    new Uint8Array(buffer);
    return false;
  } catch {
    return true;
  }
}

/** Returns a Worker class whose instances are collected in `workers`. */
export function fakeWorkerClass() {
  const workers = [];

  class FakeWorker {
    constructor(url) {
      this.url = url;
      this.posted = [];
      this.terminated = false;
      this.listeners = { message: [], error: [] };
      workers.push(this);
    }

    addEventListener(type, handler) {
      this.listeners[type]?.push(handler);
    }

    postMessage(data, transfer = []) {
      if (this.terminated) throw new Error('postMessage on a terminated worker');
      // Browsers refuse to move a buffer twice; node's structuredClone lets it pass.
      if (transfer.some(isDetached)) throw new DOMException('An ArrayBuffer is detached and could not be cloned.', 'DataCloneError');
      const received = structuredClone(data, { transfer });
      this.posted.push({ data: received, transfer });
    }

    terminate() {
      this.terminated = true;
    }

    // What the worker script would post back.
    reply(data) {
      for (const handler of this.listeners.message) handler({ data });
    }

    // The script could not be loaded or started.
    fail() {
      for (const handler of this.listeners.error) handler({ message: 'script error' });
    }

    get actions() {
      return this.posted.map(({ data }) => data.action);
    }

    get lastId() {
      return this.posted.at(-1)?.data.id;
    }
  }

  return { FakeWorker, workers };
}

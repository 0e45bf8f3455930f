// Loads dist/app.js into a fresh vm context whose document is built from the
// real dist/index.html, so a missing id or class in the markup shows up as a
// failing page test. Timers run on a manual clock; history, location and
// scrolling are recorded for assertions.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { DIST, buildTree, classesOf, textOf } from './markup.mjs';

const APP_JS = readFileSync(new URL('app.js', DIST), 'utf8');

class FakeEvent {
  constructor(type, init = {}) {
    Object.assign(this, init);
    this.type = type;
    this.defaultPrevented = false;
  }

  preventDefault() {
    this.defaultPrevented = true;
  }
}

class FakeEventTarget {
  listeners = [];

  addEventListener(type, handler, options) {
    this.listeners.push({ type, handler, options });
  }

  removeEventListener(type, handler) {
    this.listeners = this.listeners.filter((entry) => entry.type !== type || entry.handler !== handler);
  }

  listenersFor(type) {
    return this.listeners.filter((entry) => entry.type === type);
  }

  // Bubbles through parentNode up to the document.
  dispatchEvent(event) {
    event.target ??= this;
    for (let node = this; node; node = node.parentNode) {
      for (const { handler } of node.listenersFor(event.type)) {
        event.currentTarget = node;
        handler.call(node, event);
      }
      if (event.bubbles === false) break;
    }
    return !event.defaultPrevented;
  }
}

// Compound selectors only: tag, #id, .class and [attr] / [attr="value"] parts.
const SIMPLE_SELECTOR = /^([a-z][a-z0-9]*)?((?:#[\w-]+|\.[\w-]+|\[[\w-]+(?:="[^"]*")?\])*)$/i;
const SELECTOR_PART = /#([\w-]+)|\.([\w-]+)|\[([\w-]+)(?:="([^"]*)")?\]/g;

function compileSelector(selector) {
  const match = SIMPLE_SELECTOR.exec(selector.trim());
  if (!match) throw new Error(`The fake document does not understand the selector ${JSON.stringify(selector)}`);
  const tag = match[1]?.toLowerCase();
  const parts = [...match[2].matchAll(SELECTOR_PART)];
  return (element) => {
    if (!(element instanceof FakeElement)) return false;
    if (tag && element.localName !== tag) return false;
    return parts.every(([, id, className, attribute, value]) => {
      if (id) return element.id === id;
      if (className) return element.classList.contains(className);
      if (value !== undefined) return element.getAttribute(attribute) === value;
      return element.hasAttribute(attribute);
    });
  };
}

class FakeClassList {
  #names;

  constructor(names) {
    this.#names = new Set(names);
  }

  add(...names) {
    names.forEach((name) => this.#names.add(name));
  }

  remove(...names) {
    names.forEach((name) => this.#names.delete(name));
  }

  contains(name) {
    return this.#names.has(name);
  }

  toggle(name, force = !this.#names.has(name)) {
    if (force) this.#names.add(name);
    else this.#names.delete(name);
    return Boolean(force);
  }

  toString() {
    return [...this.#names].join(' ');
  }
}

class FakeElement extends FakeEventTarget {
  constructor(node, parentNode) {
    super();
    const { class: _class, ...attributes } = node.attributes;
    this.localName = node.tag;
    this.tagName = node.tag.toUpperCase();
    this.parentNode = parentNode;
    this.attributes = new Map(Object.entries(attributes));
    this.classList = new FakeClassList(classesOf(node));
    this.textContent = textOf(node);
    this.value = attributes.value ?? '';
    this.disabled = 'disabled' in attributes;
    this.checked = 'checked' in attributes;
    this.open = 'open' in attributes;
    this.children = node.children.filter((child) => typeof child !== 'string').map((child) => new FakeElement(child, this));
  }

  get id() {
    return this.attributes.get('id') ?? '';
  }

  getAttribute(name) {
    if (name === 'class') return this.classList.toString();
    return this.attributes.has(name) ? this.attributes.get(name) : null;
  }

  setAttribute(name, value) {
    if (name === 'class') throw new Error('Use classList on the fake document');
    this.attributes.set(name, String(value));
  }

  hasAttribute(name) {
    return name === 'class' ? this.classList.toString() !== '' : this.attributes.has(name);
  }

  removeAttribute(name) {
    this.attributes.delete(name);
  }

  matches(selector) {
    return compileSelector(selector)(this);
  }

  closest(selector) {
    const matches = compileSelector(selector);
    for (let node = this; node; node = node.parentNode) if (matches(node)) return node;
    return null;
  }

  querySelectorAll(selector) {
    const matches = compileSelector(selector);
    const found = [];
    const walk = (element) => {
      for (const child of element.children) {
        if (matches(child)) found.push(child);
        walk(child);
      }
    };
    walk(this);
    return found;
  }

  querySelector(selector) {
    return this.querySelectorAll(selector)[0] ?? null;
  }

  click() {
    if (this.disabled) return;
    this.dispatchEvent(new FakeEvent('click', { bubbles: true }));
  }

  focus() {
    this.ownerDocument.activeElement = this;
  }

  // Dialogs: closing fires "close" whatever closed it, as the platform does.
  showModal() {
    this.open = true;
  }

  close() {
    if (!this.open) return;
    this.open = false;
    this.dispatchEvent(new FakeEvent('close', { bubbles: false }));
  }
}

class FakeDocument extends FakeEventTarget {
  constructor(tree) {
    super();
    this.parentNode = null;
    this.title = '';
    this.visibilityState = 'visible';
    this.activeElement = null;
    this.children = tree.children.filter((child) => typeof child !== 'string').map((child) => new FakeElement(child, this));
    for (const element of this.querySelectorAll('*')) element.ownerDocument = this;
    this.title = this.querySelector('title')?.textContent ?? '';
  }

  get hidden() {
    return this.visibilityState === 'hidden';
  }

  querySelectorAll(selector) {
    if (selector === '*') {
      const all = [];
      const walk = (element) => element.children.forEach((child) => { all.push(child); walk(child); });
      walk(this);
      return all;
    }
    return FakeElement.prototype.querySelectorAll.call(this, selector);
  }

  querySelector(selector) {
    return this.querySelectorAll(selector)[0] ?? null;
  }

  getElementById(id) {
    return this.querySelector(`#${id}`);
  }
}

// One-shot timers on a clock that only moves when a test advances it.
class ManualClock {
  now = 0;
  #nextId = 1;
  #timers = new Map();

  setTimeout = (callback, delay = 0, ...args) => {
    const id = this.#nextId++;
    this.#timers.set(id, { due: this.now + Math.max(0, Number(delay) || 0), callback, args });
    return id;
  };

  clearTimeout = (id) => {
    this.#timers.delete(id);
  };

  pending() {
    return [...this.#timers.values()].map(({ due }) => due - this.now);
  }

  advance(ms) {
    const end = this.now + ms;
    for (;;) {
      const next = [...this.#timers.entries()].filter(([, timer]) => timer.due <= end).sort(([, a], [, b]) => a.due - b.due)[0];
      if (!next) break;
      const [id, timer] = next;
      this.#timers.delete(id);
      this.now = timer.due;
      timer.callback(...timer.args);
    }
    this.now = end;
  }
}

// Session history: a list of entries with a cursor; back and forward fire popstate.
class FakeHistory {
  constructor(window, states) {
    this.window = window;
    this.entries = states.map((state) => ({ state: structuredClone(state) }));
    this.index = this.entries.length - 1;
    this.calls = [];
  }

  get state() {
    return structuredClone(this.entries[this.index].state);
  }

  get length() {
    return this.entries.length;
  }

  pushState(state, title, url) {
    this.calls.push({ method: 'pushState', state, title, url, argumentCount: arguments.length });
    this.entries.splice(this.index + 1, Infinity, { state: structuredClone(state) });
    this.index += 1;
  }

  replaceState(state, title, url) {
    this.calls.push({ method: 'replaceState', state, title, url, argumentCount: arguments.length });
    this.entries[this.index] = { state: structuredClone(state) };
  }

  go(delta) {
    const target = this.index + delta;
    if (delta === 0 || target < 0 || target >= this.entries.length) return;
    this.index = target;
    this.window.dispatchEvent(new FakeEvent('popstate', { state: this.state, bubbles: false }));
  }

  back() {
    this.go(-1);
  }

  forward() {
    this.go(1);
  }
}

/**
 * Options: url (the page's address), historyState (the record of the entry the
 * page loads into), earlierStates (records of the entries before it, oldest
 * first), lucide (true to provide a recording icon library), globals (further
 * platform objects for the page, such as a fake Worker or DOMParser).
 */
export function loadPage({ url = 'https://pemtrix.app/', historyState = null, earlierStates = [], lucide = false, globals = {} } = {}) {
  const clock = new ManualClock();
  const document = new FakeDocument(buildTree());
  const address = new URL(url);
  const replacedWith = [];
  const scrolls = [];
  const iconCalls = [];

  const windowEvents = new FakeEventTarget();
  windowEvents.parentNode = null;
  const window = {
    document,
    console,
    structuredClone,
    // Node's atob is the same forgiving Base64 decoder the browsers have.
    atob,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    addEventListener: windowEvents.addEventListener.bind(windowEvents),
    removeEventListener: windowEvents.removeEventListener.bind(windowEvents),
    dispatchEvent: windowEvents.dispatchEvent.bind(windowEvents),
    scrollTo: (...args) => scrolls.push(args),
    location: {
      href: address.href,
      protocol: address.protocol,
      origin: address.origin,
      replace: (target) => replacedWith.push(String(target)),
    },
  };
  window.window = window;
  window.self = window;
  window.history = new FakeHistory(windowEvents, [...earlierStates, historyState]);
  Object.assign(window, globals);
  if (lucide) window.lucide = { createIcons: (options) => iconCalls.push(options) };

  const context = vm.createContext(window);
  vm.runInContext(APP_JS, context, { filename: 'dist/app.js' });

  return {
    window,
    document,
    clock,
    history: window.history,
    windowListeners: windowEvents,
    replacedWith,
    scrolls,
    iconCalls,
    $: (selector) => document.querySelector(selector),
    // Evaluates code inside the page, where its top-level names live.
    run: (code) => vm.runInContext(code, context),
    start: () => document.dispatchEvent(new FakeEvent('DOMContentLoaded', { bubbles: false })),
    isShown: (id) => !document.getElementById(id).classList.contains('hidden'),
  };
}

export { FakeEvent };

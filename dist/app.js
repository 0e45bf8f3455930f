"use strict";

// The provider's global S3 host; also the Endpoint default of the custom connection dialog.
const AWS_DEFAULT_ENDPOINT = "s3.amazonaws.com";
// Hosts under this suffix are the provider's own and need no trust confirmation.
const AWS_DOMAIN_SUFFIX = ".amazonaws.com";
// The provider's China regions live under their own suffix.
const AWS_CHINA_DOMAIN_SUFFIX = ".amazonaws.com.cn";
// Where a copy opened from disk is sent: workers and Web Crypto need a real origin.
const LOCAL_DEV_SERVER_URL = "http://127.0.0.1:4780/";

const TOAST_DURATION_MS = 3200;
const INACTIVITY_TIMEOUT_MS = 15 * 60 * 1000;
const HIDDEN_TIMEOUT_MS = 5 * 60 * 1000;
const GENERATED_KEY_TIMEOUT_MS = 60 * 1000;

// The worker answers list requests with at most this many keys.
const DEFAULT_MAX_KEYS = 1000;
// Lifetime of a presigned link when the caller names none; the worker caps links at this too.
const DEFAULT_PRESIGN_EXPIRY_S = 600;

// A region is a plain name such as "eu-central-1"; anything else would break the credential scope.
const REGION_PATTERN = /^[A-Za-z0-9-]+$/;
// A host name or address with an optional port, nothing more: requests always go to https://{endpoint}.
const ENDPOINT_PATTERN = /^[A-Za-z0-9.-]+(?::[0-9]+)?$/;
// Only these two prefixes are dropped; the page always talks HTTPS whatever was typed.
const ENDPOINT_SCHEME_PREFIX = /^https?:\/\//i;
const CONNECTION_FIELDS = ["accessKeyId", "secretAccessKey", "bucket", "region", "endpoint"];

const HTML_ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", "'": "&#39;", '"': "&quot;" };
const BYTE_UNITS = ["B", "KB", "MB", "GB", "TB"];

const state = {
  client: null,
  pendingClient: null,
  bucket: "",
  objects: [],
  filter: "",
  busy: false,
  uploadFiles: [],
  deleteEnabled: false,
  inactivityTimer: null,
  hiddenTimer: null,
  generatedKeyTimer: null,
};

// The view the guide's Back button returns to when there is no guide entry to go back over.
let helpReturnView = "connectionView";
let toastTimer = null;
// dragenter/dragleave fire for every element crossed, so the overlay follows a depth count.
let dragDepth = 0;

function $(selector) {
  return document.querySelector(selector);
}

function escapeHtml(value) {
  return String(value).replace(/[&<>'"]/g, (character) => HTML_ESCAPES[character]);
}

function formatBytes(bytes) {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return "0 B";
  const index = Math.min(Math.floor(Math.log(bytes) / Math.log(1024)), BYTE_UNITS.length - 1);
  const value = bytes / 1024 ** index;
  if (index === 0) return `${value} ${BYTE_UNITS[0]}`;
  // toFixed rounds the binary value (1.05 is stored just below), so round the decimal first.
  return `${(Math.round(value * 10) / 10).toFixed(1)} ${BYTE_UNITS[index]}`;
}

function toast(message, type = "success") {
  const element = $("#toast");
  element.textContent = message;
  element.setAttribute("data-type", type);
  element.classList.add("visible");
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    toastTimer = null;
    element.classList.remove("visible");
  }, TOAST_DURATION_MS);
}

function setBusy(busy, label = "Working") {
  state.busy = busy;
  const refreshButton = $("#refreshButton");
  refreshButton.disabled = busy;
  $("#uploadButton").disabled = busy;
  refreshButton.classList.toggle("is-spinning", busy);
  const count = state.objects.length;
  $("#statusText").textContent = busy ? label : `${count} ${count === 1 ? "object" : "objects"}`;
}

function renderIcons() {
  if (!window.lucide) return;
  window.lucide.createIcons({ attrs: { "stroke-width": 1.8 } });
}

// Client keys: Base64 of "accessKeyId|secretAccessKey|bucket|region|endpoint[|sessionToken]",
// one byte per character. String.prototype.trim removes exactly the white space a key may
// carry around it (Unicode spaces, line breaks and the byte-order mark).

function decodeClientKey(value) {
  let text;
  try {
    // atob is the browsers' forgiving Base64: inner white space and missing "=" are accepted,
    // the URL-safe alphabet is not. Each decoded byte becomes one character.
    text = atob(String(value ?? "").trim());
  } catch {
    throw new Error("Invalid Client Key");
  }
  // "|" cannot be escaped, so a field holding one shows up as too many pieces.
  const pieces = text.split("|");
  if (pieces.length !== 5 && pieces.length !== 6) throw new Error("Invalid Client Key");
  if (pieces.slice(0, 5).some((piece) => piece.trim() === "")) throw new Error("Invalid Client Key");
  const endpoint = normalizeEndpoint(pieces[4]);
  const region = pieces[3].trim();
  if (!REGION_PATTERN.test(region)) throw new Error("Invalid region in Client Key");
  return {
    accessKeyId: pieces[0].trim(),
    secretAccessKey: pieces[1].trim(),
    bucket: pieces[2].trim(),
    region,
    endpoint,
    sessionToken: (pieces[5] ?? "").trim(),
  };
}

// Letter case and port stay as typed; the worker signs the host the way the browser sends it.
function normalizeEndpoint(value) {
  const endpoint = String(value ?? "").trim().replace(ENDPOINT_SCHEME_PREFIX, "").replace(/\/$/, "");
  if (!ENDPOINT_PATTERN.test(endpoint)) throw new Error("Invalid endpoint in Client Key");
  return endpoint;
}

// Exact, case-sensitive and port-sensitive on purpose: anything that is not plainly the
// provider's own host must be trusted by the user before credentials are used with it.
// The suffixes start with "." so "evil-amazonaws.com" is not mistaken for the provider.
function isAwsEndpoint(endpoint) {
  if (typeof endpoint !== "string") return false;
  return endpoint === AWS_DEFAULT_ENDPOINT
    || endpoint.endsWith(AWS_DOMAIN_SUFFIX)
    || endpoint.endsWith(AWS_CHINA_DOMAIN_SUFFIX);
}

// One message for every gap: the custom connection dialog highlights nothing per field.
function validateConnection(values) {
  const [accessKeyId, secretAccessKey, bucket, region, endpoint] =
    CONNECTION_FIELDS.map((name) => String(values?.[name] ?? "").trim());
  const complete = accessKeyId && secretAccessKey && bucket && region && endpoint;
  if (!complete || !REGION_PATTERN.test(region)) throw new Error("Complete all connection fields");
}

// Turns an S3 XML error document into "Code: Message"; anything else (the worker's own
// messages, network errors) is not XML and comes back unchanged.
function readAwsError(value) {
  if (typeof value !== "string" || value === "") return value;
  const xml = new DOMParser().parseFromString(value, "application/xml");
  const parts = [firstElementText(xml, "Code"), firstElementText(xml, "Message")].filter(Boolean);
  return parts.join(": ") || value;
}

// Services differ in the namespace of their error documents, so match the local name only.
function firstElementText(xml, localName) {
  const element = xml.getElementsByTagNameNS("*", localName)[0];
  return element ? element.textContent : "";
}

// The page's handle on one signing worker. The worker alone holds the credentials; the page
// sends numbered requests and matches each reply to its call by id.
class S3WorkerClient {
  constructor(connection) {
    // Resolved against the page, so the worker comes from the page's own origin as the
    // content security policy demands.
    this.worker = new Worker("s3-worker.js");
    this.pending = new Map();
    this.nextId = 1;
    this.worker.addEventListener("message", (event) => this.handleMessage(event.data));
    // Fires when the script cannot be loaded or started; the worker is left as it is.
    this.worker.addEventListener("error", () => this.failAll("The secure signing worker stopped unexpectedly"));
    // Posted before the constructor returns, so the caller may blank its copy of the secrets.
    this.ready = this.call("initialize", { connection });
    // Every method awaits ready and reports its failure; a client dropped before anyone
    // asked must not raise an unhandled rejection.
    this.ready.catch(() => {});
  }

  call(action, payload = {}, transfer = [], onProgress = undefined) {
    if (!this.worker) return Promise.reject(new Error("S3 session is disconnected"));
    const id = this.nextId;
    this.nextId += 1;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onProgress });
      try {
        this.worker.postMessage({ id, action, payload }, transfer);
      } catch (error) {
        // Nothing was sent (say, a buffer that was already moved): no reply will come.
        this.pending.delete(id);
        reject(error);
      }
    });
  }

  async listObjects(prefix = "", maxKeys = DEFAULT_MAX_KEYS) {
    await this.ready;
    return this.call("list", { prefix, maxKeys });
  }

  // The content moves to the worker instead of being copied; the page's buffer is empty after.
  async putObject(key, content, contentType, onProgress) {
    await this.ready;
    return this.call("put", { key, content, contentType }, [content], onProgress);
  }

  async getObject(key) {
    await this.ready;
    return this.call("get", { key });
  }

  async deleteObject(key) {
    await this.ready;
    return this.call("delete", { key });
  }

  async getPresignedUrl(key, expiresIn = DEFAULT_PRESIGN_EXPIRY_S, inline = false) {
    await this.ready;
    return this.call("presign", { key, expiresIn, inline });
  }

  async exportClientKey() {
    await this.ready;
    return this.call("exportKey");
  }

  async lockExport() {
    await this.ready;
    return this.call("lockExport");
  }

  failAll(message) {
    const calls = [...this.pending.values()];
    this.pending.clear();
    for (const call of calls) call.reject(new Error(message));
  }

  // Stopping the worker discards the credentials with it; the page never asks it to clear.
  clear() {
    if (!this.worker) return;
    this.worker.terminate();
    this.worker = null;
    this.failAll("S3 session was disconnected");
  }

  handleMessage(message) {
    const call = this.pending.get(message?.id);
    // A late reply after clear or a worker failure has nobody waiting for it.
    if (!call) return;
    if (message.type === "progress") {
      if (call.onProgress) call.onProgress(message.loaded, message.total);
      return;
    }
    this.pending.delete(message.id);
    if (message.type === "error") {
      call.reject(new Error(readAwsError(message.error) || message.error));
    } else {
      call.resolve(message.result);
    }
  }
}

function scrollToTop() {
  window.scrollTo({ top: 0, left: 0, behavior: "instant" });
}

function isGuideRecord(record) {
  return Boolean(record) && record.pemtrixView === "guide";
}

function showHelp(returnView) {
  helpReturnView = returnView === "browserView" && state.client ? "browserView" : "connectionView";
  $("#connectionView").classList.add("hidden");
  $("#browserView").classList.add("hidden");
  $("#helpView").classList.remove("hidden");
  document.title = "Guide | pemtrix";
  scrollToTop();
}

function showAppView(view) {
  const showBrowser = view === "browserView" && Boolean(state.client);
  $("#helpView").classList.add("hidden");
  $("#browserView").classList.toggle("hidden", !showBrowser);
  $("#connectionView").classList.toggle("hidden", showBrowser);
  document.title = showBrowser ? `${state.bucket} | pemtrix` : "Connect | pemtrix";
  scrollToTop();
}

function openHelp() {
  const returnView = $("#browserView").classList.contains("hidden") ? "connectionView" : "browserView";
  history.pushState({ pemtrixView: "guide", returnView }, "");
  showHelp(returnView);
}

function closeHelp() {
  // Going back over the guide's own entry keeps Back and Forward in step with the button.
  if (isGuideRecord(history.state)) {
    history.back();
    return;
  }
  showAppView(helpReturnView);
}

function handleHistoryNavigation(event) {
  const record = event.state;
  if (isGuideRecord(record)) {
    showHelp(record.returnView);
    return;
  }
  showAppView(record ? record.pemtrixView : "connectionView");
}

function closeContainingDialog(event) {
  const dialog = event.currentTarget.closest("dialog");
  if (dialog) dialog.close();
}

function clearPreviewContent() {
  $("#previewContent").textContent = "";
}

// A page opened from disk has no origin that workers, Web Crypto and S3 CORS accept.
if (location.protocol === "file:") {
  location.replace(LOCAL_DEV_SERVER_URL);
}

// Bound once at start-up, top to bottom. A target is a selector (every match is bound),
// or "document" / "window".
const LISTENERS = [
  { target: "[data-open-help]", event: "click", handler: openHelp },
  { target: "#closeHelpButton", event: "click", handler: closeHelp },
  { target: "[data-close]", event: "click", handler: closeContainingDialog },
  { target: "window", event: "popstate", handler: handleHistoryNavigation },
  { target: "#previewDialog", event: "close", handler: clearPreviewContent },
];

function listenerTargets(target) {
  if (target === "document") return [document];
  if (target === "window") return [window];
  return Array.from(document.querySelectorAll(target));
}

function bindListeners() {
  for (const { target, event, handler, options } of LISTENERS) {
    for (const element of listenerTargets(target)) {
      element.addEventListener(event, handler, options);
    }
  }
}

function restoreView() {
  const record = history.state;
  if (isGuideRecord(record)) {
    showHelp(record.returnView);
  } else {
    history.replaceState({ pemtrixView: "connectionView" }, "");
  }
}

function startPage() {
  restoreView();
  bindListeners();
  renderIcons();
}

document.addEventListener("DOMContentLoaded", startPage);

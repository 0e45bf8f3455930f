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
// An opened object only needs its link long enough for the new tab to load it.
const OPEN_LINK_EXPIRY_S = 300;
// A copied link is pasted somewhere else first, so it gets the longest life the worker allows.
const COPY_LINK_EXPIRY_S = 600;

// The custom connection dialog's defaults when it opens.
const DEFAULT_REGION = "us-east-1";

// Each file is read whole into memory before it is sent; this bounds that memory.
const MAX_UPLOAD_BYTES = 25 * 1024 * 1024;
const DEFAULT_CONTENT_TYPE = "application/octet-stream";
const SUMMARY_SEPARATOR = " \u00b7 ";

const DISCONNECT_MESSAGE = "Disconnected and cleared credentials";
const INACTIVITY_MESSAGE = "Disconnected after 15 minutes of inactivity";
const BACKGROUND_MESSAGE = "Disconnected while the page was in the background";
const UNREADABLE_LIST_MESSAGE = "S3 returned an unreadable object list.";
// Until a listing of the session has succeeded, an empty list means nothing
// is known yet: a refusal without CORS headers reaches the page only as the
// browser's own network error, never as an empty bucket.
const LIST_FAILED_TITLE = "Objects could not be listed";
const LIST_FAILURE_CAUSES = "The usual causes are the bucket's CORS rule (guide step 02), the credentials or the network.";
const LIST_LOADING_TITLE = "Loading objects";
const LIST_LOADING_COPY = "The first listing of this bucket is under way.";
const EMPTY_BUCKET_TITLE = "This bucket is empty";
const EMPTY_BUCKET_COPY = "Upload a file to place the first object in this bucket.";
// A listing shows at most this many entries, however many the server sends.
const MAX_LISTED_OBJECTS = DEFAULT_MAX_KEYS;
// A preview holds the whole body in the worker and then in the page; larger
// objects are better opened in a tab, where the browser streams them.
const MAX_PREVIEW_BYTES = 5 * 1024 * 1024;
// A NUL among the first characters marks a body that is not text.
const TEXT_SNIFF_LENGTH = 8 * 1024;
const PREVIEW_TITLE = "Object";
const NOT_TEXT_MESSAGE = "This object is not text, so it cannot be previewed here.";
// A listing without a Key element gives an entry whose requests would address the bucket itself.
const EMPTY_KEY_MESSAGE = "This object has no key in the listing, so nothing was sent.";
// What S3 sends as LastModified; anything else is shown as it came.
const ISO_TIMESTAMP_PATTERN = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:\d{2})$/;
const XML_DECLARATION_PATTERN = /^\s*<\?xml\s[\s\S]*?\?>/;
const DECIMAL_PATTERN = /^\s*\d+\s*$/;

// A region is a plain name such as "eu-central-1"; anything else would break the credential scope.
const REGION_PATTERN = /^[A-Za-z0-9-]+$/;
// A host name or address with an optional port, nothing more: requests always go to https://{endpoint}.
const ENDPOINT_PATTERN = /^[A-Za-z0-9.-]+(?::[0-9]+)?$/;
// Only these two prefixes are dropped; the page always talks HTTPS whatever was typed.
const ENDPOINT_SCHEME_PREFIX = /^https?:\/\//i;
const CONNECTION_FIELDS = ["accessKeyId", "secretAccessKey", "bucket", "region", "endpoint"];

// Every icon, in the document and in the rows, is drawn with this slightly lighter stroke.
const ICON_ATTRIBUTES = { "stroke-width": 1.8 };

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
// Operations under way, oldest first. The page is busy while any runs and the
// status line shows the newest one's label. The end of a session forgets them
// all, so what is left of an ended session neither keeps the next one busy
// nor ends its busy state.
const runningOperations = [];
// The button the busy state took the keyboard focus from.
let focusAfterBusy = null;
// What had the focus when each dialog opened, to go back to when it closes.
const dialogOpeners = new WeakMap();
// Each listing gets a number; only the latest one's answer is applied.
let listingGeneration = 0;
// What the session's listings have shown so far: a success, or the text of
// the failure while none has succeeded.
let listingSucceeded = false;
let listingError = "";
// The entries behind the rows on screen, in row order.
let shownEntries = [];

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
  // Set before the text, so a screen reader hears an error at once and any
  // other message when it is done speaking.
  element.setAttribute("aria-live", type === "error" ? "assertive" : "polite");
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
  const uploadButton = $("#uploadButton");
  if (busy && [refreshButton, uploadButton].includes(document.activeElement)) focusAfterBusy = document.activeElement;
  refreshButton.disabled = busy;
  uploadButton.disabled = busy;
  refreshButton.classList.toggle("is-spinning", busy);
  refreshButton.setAttribute("aria-busy", String(busy));
  const count = state.objects.length;
  $("#statusText").textContent = busy ? label : `${count} ${count === 1 ? "object" : "objects"}`;
  if (!busy) returnFocusAfterBusy();
}

// Disabling the focused button drops the keyboard focus on the page's body;
// once the page is idle it goes back to that button, unless the user has
// moved on meanwhile.
function returnFocusAfterBusy() {
  const control = focusAfterBusy;
  focusAfterBusy = null;
  if (control) focusIfLost(control);
}

// ---------------------------------------------------------------------------
// Keyboard focus. Hiding, disabling or redrawing the focused control leaves
// the focus on the page's body, where the next Tab starts from the top; the
// flows put it on the control the user needs next instead.

function isShown(element) {
  return Boolean(element) && element.isConnected && element.getClientRects().length > 0;
}

function focusIsLost() {
  const active = document.activeElement;
  return !active || active === document.body || !isShown(active);
}

// A control that is disabled while busy takes the focus when the page is idle.
function focusControl(element) {
  if (element.disabled && state.busy) {
    focusAfterBusy = element;
    return;
  }
  element.focus();
}

function focusIfLost(element) {
  if (focusIsLost() && isShown(element)) focusControl(element);
}

function startOperation(label) {
  const operation = { label };
  runningOperations.push(operation);
  setBusy(true, label);
  return operation;
}

function relabelOperation(operation, label) {
  operation.label = label;
  if (runningOperations.at(-1) === operation) setBusy(true, label);
}

// Ending an operation the session's end has already forgotten changes nothing.
function endOperation(operation) {
  const index = runningOperations.indexOf(operation);
  if (index === -1) return;
  runningOperations.splice(index, 1);
  const newest = runningOperations.at(-1);
  if (newest) setBusy(true, newest.label);
  else setBusy(false);
}

function forgetOperations() {
  runningOperations.length = 0;
  setBusy(false);
}

function renderIcons() {
  if (!window.lucide) return;
  window.lucide.createIcons({ attrs: ICON_ATTRIBUTES });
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
  if (!value.trimStart().startsWith("<")) return value;
  // Malformed XML yields no document at all, and so passes unchanged.
  const root = parseXmlRoot(value);
  if (!root) return value;
  const parts = [firstElementText(root, "Code"), firstElementText(root, "Message")].filter(Boolean);
  return parts.join(": ") || value;
}

// Services differ in the namespace of their error documents, so match the
// local name only. The root itself counts: a document may be a lone <Code>.
function firstElementText(root, localName) {
  if (root.localName === localName) return root.textContent;
  const element = root.getElementsByTagNameNS("*", localName)[0];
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
  focusIfLost($("#closeHelpButton"));
  scrollToTop();
}

function showAppView(view) {
  const showBrowser = view === "browserView" && Boolean(state.client);
  $("#helpView").classList.add("hidden");
  $("#browserView").classList.toggle("hidden", !showBrowser);
  $("#connectionView").classList.toggle("hidden", showBrowser);
  document.title = showBrowser ? `${state.bucket} | pemtrix` : "Connect | pemtrix";
  focusIfLost($(showBrowser ? "#browserView" : "#connectionView").querySelector("[data-open-help]"));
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

// ---------------------------------------------------------------------------
// Shared by the flows below

function errorMessage(error) {
  return typeof error?.message === "string" ? error.message : String(error);
}

function countText(count, word) {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

// Halves go up: 62.5 % shows as 63 %. One division of whole numbers keeps an
// exact half exact, which percent * 100 / total in two steps would not.
function roundedPercent(part, whole) {
  return Math.min(100, Math.max(0, Math.round((part * 100) / whole)));
}

// The page's copy of a record loses its credentials once the worker has its own.
function blankCredentials(connection) {
  connection.accessKeyId = "";
  connection.secretAccessKey = "";
  connection.sessionToken = "";
}

function requireClient() {
  if (!state.client) throw new Error("S3 session is disconnected");
  return state.client;
}

// A call that failed because its session ended says nothing: the session's
// end has already told the user, and that message stays.
function reportFailure(client, error) {
  if (client === state.client) toast(errorMessage(error), "error");
}

function showDialog(id) {
  const dialog = $(id);
  if (dialog.open) return;
  dialogOpeners.set(dialog, document.activeElement);
  dialog.showModal();
}

// The platform gives the focus back to the dialog's opener; when that is
// gone (a redrawn row) or hidden, it goes to the first control of the view.
function returnFocusFromDialog(event) {
  const dialog = event.target;
  if (dialog?.localName !== "dialog") return;
  const opener = dialogOpeners.get(dialog);
  dialogOpeners.delete(dialog);
  // A button the busy state disabled takes it back once the page is idle.
  if (!focusIsLost() || focusAfterBusy) return;
  if (opener && opener !== document.body && isShown(opener) && !opener.disabled) {
    opener.focus();
    return;
  }
  const view = ["#browserView", "#connectionView", "#helpView"].map($).find((element) => !element.classList.contains("hidden"));
  const first = { browserView: "#searchInput", connectionView: "#clientKey", helpView: "#closeHelpButton" }[view?.id];
  if (first) focusIfLost($(first));
}

// ---------------------------------------------------------------------------
// Connecting with a client key

function connect(event) {
  event.preventDefault();
  const input = $("#clientKey");
  const text = input.value;
  input.value = "";
  return submitClientKey(text);
}

// The pasted text never reaches the field: every paste is an attempt of its own.
function pasteClientKey(event) {
  event.preventDefault();
  const text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
  $("#clientKey").value = "";
  return submitClientKey(text);
}

async function submitClientKey(text) {
  const button = $("#connectButton");
  button.disabled = true;
  button.textContent = "Connecting...";
  try {
    // The attempt decodes the key before its first wait; nothing here keeps the text after that.
    const attempt = connectWithClientKey(text);
    text = "";
    await attempt;
  } catch (error) {
    toast(errorMessage(error), "error");
  } finally {
    button.disabled = false;
    button.textContent = "Open bucket";
  }
}

async function connectWithClientKey(text) {
  const connection = decodeClientKey(text);
  text = "";
  // Signed requests prove the credentials to whoever receives them; only the provider is trusted unasked.
  if (!isAwsEndpoint(connection.endpoint)
    && !window.confirm(`This key will send signed requests to https://${connection.endpoint}. Continue only if you trust this endpoint.`)) {
    return;
  }
  const bucket = connection.bucket;
  const client = new S3WorkerClient(connection);
  blankCredentials(connection);
  try {
    await client.ready;
  } catch (error) {
    client.clear();
    throw error;
  }
  await startSession(client, bucket);
}

// A ready client becomes the session: whatever session was current ends here.
async function startSession(client, bucket) {
  if (state.client && state.client !== client) {
    state.client.clear();
    forgetOperations();
    clearSessionScreen();
  }
  state.client = client;
  state.bucket = bucket;
  // Setting the box from code fires no change event, so no toast follows.
  state.deleteEnabled = false;
  $("#deleteToggle").checked = false;
  $("#bucketName").textContent = bucket;
  document.title = `${bucket} | pemtrix`;
  $("#connectionView").classList.add("hidden");
  $("#browserView").classList.remove("hidden");
  history.replaceState({ pemtrixView: "browserView" }, "");
  // Ready for the first thing one does with a listing: finding an object.
  $("#searchInput").focus();
  resetListing();
  renderObjects();
  resetInactivityTimer();
  await refreshObjects();
}

// ---------------------------------------------------------------------------
// The custom connection dialog: typed credentials become a client key that
// lives only in a worker until it is copied, used or cleared.

function openCustomConnection() {
  resetCustomConnectionForm();
  $("#customRegion").value = DEFAULT_REGION;
  $("#customEndpoint").value = AWS_DEFAULT_ENDPOINT;
  showDialog("#customConnectionDialog");
}

function resetCustomConnectionForm() {
  $("#customConnectionForm").reset();
  $("#customEndpointConsent").classList.add("hidden");
  showKeyReady(false);
}

// "Copy client key" and "Open bucket" only while a ready key waits in its worker.
function showKeyReady(ready) {
  $("#generatedKeyResult").classList.toggle("hidden", !ready);
  $("#useGeneratedKey").classList.toggle("hidden", !ready);
  $("#generateKeyButton").classList.toggle("hidden", ready);
}

// An endpoint that is not yet valid asks for nothing now; submitting reports it.
function updateEndpointConsent() {
  let endpoint = "";
  try {
    endpoint = normalizeEndpoint($("#customEndpoint").value);
  } catch {
    endpoint = "";
  }
  const needed = endpoint !== "" && !isAwsEndpoint(endpoint);
  $("#customEndpointConsent").classList.toggle("hidden", !needed);
  if (!needed) $("#allowCustomEndpoint").checked = false;
}

async function generateClientKey(event) {
  event.preventDefault();
  let client;
  try {
    client = startPendingClient();
    await client.ready;
  } catch (error) {
    // A newer submission or a clean-up has replaced this client; its failure is nobody's news.
    if (client && state.pendingClient !== client) return;
    if (client) {
      // The worker refused the values and the key that was ready before is gone with its worker.
      discardPendingClient();
      showKeyReady(false);
    }
    toast(errorMessage(error), "error");
    return;
  }
  if (state.pendingClient !== client) return;
  showKeyReady(true);
  // The button that had the focus has just hidden itself.
  $("#copyGeneratedKey").focus();
  clearTimeout(state.generatedKeyTimer);
  state.generatedKeyTimer = setTimeout(expireGeneratedKey, GENERATED_KEY_TIMEOUT_MS);
}

// Checks the typed values, then hands them to a new worker and empties the credential inputs.
function startPendingClient() {
  const endpoint = normalizeEndpoint($("#customEndpoint").value);
  if (!isAwsEndpoint(endpoint) && !$("#allowCustomEndpoint").checked) {
    throw new Error("Confirm that you trust the custom endpoint");
  }
  // Untrimmed on purpose: the worker trims, and exports exactly what it holds.
  const connection = {
    accessKeyId: $("#customAccessKeyId").value,
    secretAccessKey: $("#customSecretAccessKey").value,
    bucket: $("#customBucket").value,
    region: $("#customRegion").value,
    endpoint,
    sessionToken: $("#customSessionToken").value,
    allowExport: true,
  };
  validateConnection(connection);
  for (const id of ["#customAccessKeyId", "#customSecretAccessKey", "#customSessionToken"]) $(id).value = "";
  if (state.pendingClient) state.pendingClient.clear();
  state.pendingClient = new S3WorkerClient(connection);
  blankCredentials(connection);
  return state.pendingClient;
}

function discardPendingClient() {
  if (state.pendingClient) state.pendingClient.clear();
  state.pendingClient = null;
}

function expireGeneratedKey() {
  state.generatedKeyTimer = null;
  if (!state.pendingClient) return;
  clearCustomConnection();
  // "Copy client key" and "Open bucket" are gone; the credentials are typed again from the top.
  if ($("#customConnectionDialog").open) focusIfLost($("#customAccessKeyId"));
  toast("Generated client key cleared");
}

async function copyGeneratedKey() {
  if (!window.confirm("Copy this client key to the system clipboard? It contains usable credentials.")) return;
  try {
    const client = state.pendingClient;
    if (!client) throw new Error("Generate a client key first");
    // The key passes through the page only on its way to the clipboard.
    await navigator.clipboard.writeText(await client.exportClientKey());
    toast("Client key copied. Clear your clipboard after use.");
  } catch (error) {
    toast(errorMessage(error), "error");
  }
}

async function useGeneratedKey() {
  const client = state.pendingClient;
  if (!client) return;
  let bucket;
  try {
    ({ bucket } = await client.ready);
    // From here on the worker no longer holds the secret as text and refuses to export it.
    await client.lockExport();
  } catch (error) {
    // Cleared meanwhile (the one-minute timer, the dialog's close): that has been said.
    if (state.pendingClient === client) toast(errorMessage(error), "error");
    return;
  }
  // A second click, or a clean-up during the lock, has already taken the client.
  if (state.pendingClient !== client) return;
  // Taken before the dialog closes, so the close clean-up cannot end this client.
  state.pendingClient = null;
  $("#customConnectionDialog").close();
  await startSession(client, bucket);
}

// Does not close the dialog: it runs on the dialog's close, on the 60 s timer and on page hide.
function clearCustomConnection() {
  clearTimeout(state.generatedKeyTimer);
  state.generatedKeyTimer = null;
  discardPendingClient();
  resetCustomConnectionForm();
}

// ---------------------------------------------------------------------------
// Session lifecycle: a session ends by terminating its worker.

function resetInactivityTimer() {
  if (!state.client) return;
  clearTimeout(state.inactivityTimer);
  state.inactivityTimer = setTimeout(() => disconnect(INACTIVITY_MESSAGE), INACTIVITY_TIMEOUT_MS);
}

function handleVisibilityChange() {
  clearTimeout(state.hiddenTimer);
  state.hiddenTimer = null;
  if (!state.client) return;
  if (document.hidden) {
    state.hiddenTimer = setTimeout(() => disconnect(BACKGROUND_MESSAGE), HIDDEN_TIMEOUT_MS);
  } else {
    resetInactivityTimer();
  }
}

function disconnect(message = DISCONNECT_MESSAGE) {
  clearSensitiveState();
  clearSessionScreen();
  showConnectionView();
  toast(message);
}

// Nothing the ended session showed stays on screen: no dialog with an object
// key, a queue or a ready key in it, no rows in the hidden browser view.
function clearSessionScreen() {
  for (const id of ["#previewDialog", "#uploadDialog", "#customConnectionDialog"]) {
    const dialog = $(id);
    if (dialog.open) dialog.close();
  }
  $("#previewTitle").textContent = PREVIEW_TITLE;
  $("#previewContent").textContent = "";
  // The upload dialog's close handler runs a task later and keeps its queue
  // while an upload is busy, so empty it here.
  state.uploadFiles = [];
  $("#uploadFile").value = "";
  renderUploadQueue();
  $("#uploadSubmit").disabled = false;
  clearCustomConnection();
  $("#searchInput").value = "";
  $("#prefixInput").value = "";
  state.filter = "";
  state.objects = [];
  resetListing();
  renderObjects();
}

// Closing the dialogs first gives the focus back to the page, so it can land in the key field.
function showConnectionView() {
  $("#helpView").classList.add("hidden");
  $("#browserView").classList.add("hidden");
  $("#connectionView").classList.remove("hidden");
  history.replaceState({ pemtrixView: "connectionView" }, "");
  document.title = "Connect | pemtrix";
  $("#clientKey").focus();
}

// A page restored from the back/forward cache comes back as pagehide left it:
// its session is gone, so nothing of the bucket may show or seem usable.
function handlePageShow(event) {
  if (!event.persisted || state.client) return;
  clearSessionScreen();
  if (!$("#browserView").classList.contains("hidden")) showConnectionView();
}

// Also the pagehide listener, where nothing else runs: view, history, title and toast stay.
function clearSensitiveState() {
  clearTimeout(state.inactivityTimer);
  clearTimeout(state.hiddenTimer);
  state.inactivityTimer = null;
  state.hiddenTimer = null;
  if (state.client) state.client.clear();
  if (state.pendingClient) state.pendingClient.clear();
  state.client = null;
  state.pendingClient = null;
  state.bucket = "";
  state.filter = "";
  state.objects = [];
  state.uploadFiles = [];
  state.deleteEnabled = false;
  forgetOperations();
  $("#clientKey").value = "";
  clearCustomConnection();
  $("#previewContent").textContent = "";
  $("#uploadFile").value = "";
  $("#deleteToggle").checked = false;
}

// ---------------------------------------------------------------------------
// Object list

async function refreshObjects() {
  // Dropped, not queued: the running operation refreshes or reports on its own.
  if (!state.client || state.busy) return;
  const client = state.client;
  listingGeneration += 1;
  const generation = listingGeneration;
  const operation = startOperation("Loading objects");
  try {
    const body = await client.listObjects($("#prefixInput").value.trim());
    if (client !== state.client || generation !== listingGeneration) return;
    state.objects = parseObjectList(body ?? "");
    listingSucceeded = true;
    renderObjects();
  } catch (error) {
    if (client !== state.client || generation !== listingGeneration) return;
    // Rows from an earlier listing stay; before any, the empty state says why there are none.
    if (!listingSucceeded) {
      listingError = errorMessage(error);
      renderObjects();
    }
    toast(errorMessage(error), "error");
  } finally {
    endOperation(operation);
  }
}

function resetListing() {
  listingGeneration += 1;
  listingSucceeded = false;
  listingError = "";
}

// ListObjects (version 1). Only Contents matter: truncation is ignored, the page
// shows the first 1,000 keys as the service orders them, also when a server
// ignores max-keys and sends more.
function parseObjectList(xml) {
  const root = parseXmlRoot(xml);
  if (!root) throw new Error(UNREADABLE_LIST_MESSAGE);
  const entries = [];
  for (const contents of root.getElementsByTagNameNS("*", "Contents")) {
    if (entries.length === MAX_LISTED_OBJECTS) break;
    entries.push({
      key: descendantText(contents, "Key"),
      size: readSize(descendantText(contents, "Size")),
      modified: descendantText(contents, "LastModified"),
      etag: descendantText(contents, "ETag").replaceAll('"', ""),
    });
  }
  return entries;
}

// The root element of a well-formed XML text, or null. DOMParser would mark a
// malformed text with an error element styled inline, which the content
// security policy refuses with a console error each time; markup set on an
// element of an XML document goes through the same XML parser but fails with
// an exception instead. Such markup may not carry the XML declaration.
function parseXmlRoot(text) {
  const holder = document.implementation.createDocument(null, "response", null).documentElement;
  try {
    holder.innerHTML = String(text).replace(XML_DECLARATION_PATTERN, "");
  } catch {
    return null;
  }
  const looseText = Array.from(holder.childNodes)
    .some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim() !== "");
  return holder.children.length === 1 && !looseText ? holder.children[0] : null;
}

// Local name only: S3 and compatible services put the listing in different namespaces.
function descendantText(element, localName) {
  const found = element.getElementsByTagNameNS("*", localName)[0];
  return found ? found.textContent : "";
}

function readSize(text) {
  return DECIMAL_PATTERN.test(text) ? Number(text) : 0;
}

function formatDate(value) {
  if (!value) return "Unknown";
  const instant = ISO_TIMESTAMP_PATTERN.test(value) ? new Date(value) : null;
  if (!instant || Number.isNaN(instant.getTime())) return value;
  return dateFormat().format(instant);
}

let dateFormatter = null;
function dateFormat() {
  dateFormatter ??= new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });
  return dateFormatter;
}

function renderObjects() {
  const query = state.filter.toLowerCase();
  const total = state.objects.length;
  const shown = query ? state.objects.filter((entry) => entry.key.toLowerCase().includes(query)) : state.objects;
  $("#statusText").textContent = query ? `${shown.length} of ${total} objects` : countText(shown.length, "object");
  const rows = $("#objectRows");
  shownEntries = shown;
  rows.innerHTML = shown.map(objectRowMarkup).join("");
  $("#objectTable").classList.toggle("hidden", shown.length === 0);
  $("#emptyState").classList.toggle("hidden", shown.length > 0);
  renderEmptyState(total);
}

// An empty list is an empty bucket only once a listing has said so.
function renderEmptyState(total) {
  let title = "No matching objects";
  let copy = "Try a different search or prefix.";
  let mode = "upload";
  if (total === 0 && listingSucceeded) {
    title = EMPTY_BUCKET_TITLE;
    copy = EMPTY_BUCKET_COPY;
  } else if (total === 0 && listingError) {
    title = LIST_FAILED_TITLE;
    copy = `${listingError} ${LIST_FAILURE_CAUSES}`;
    mode = "retry";
  } else if (total === 0 && state.client) {
    title = LIST_LOADING_TITLE;
    copy = LIST_LOADING_COPY;
    mode = "none";
  } else if (total === 0) {
    // No session: the hidden view is back as it was at load.
    title = EMPTY_BUCKET_TITLE;
    copy = EMPTY_BUCKET_COPY;
  }
  $("#emptyTitle").textContent = title;
  $("#emptyCopy").textContent = copy;
  $("#emptyUploadButton").classList.toggle("hidden", mode !== "upload");
  $("#emptyRetryButton").classList.toggle("hidden", mode !== "retry");
}

// A carriage return written as itself would reach the attribute as a line feed.
function attributeText(value) {
  return escapeHtml(value).replaceAll("\r", "&#13;");
}

function objectRowMarkup(entry) {
  const key = attributeText(entry.key);
  const deleteButton = state.deleteEnabled
    ? `<button type="button" class="icon-button danger" title="Delete" data-action="delete" data-key="${key}">${rowIcon("trash-2")}</button>`
    : "";
  return `<tr><td class="object-cell"><span class="file-icon">${rowIcon("file")}</span>`
    + `<button type="button" class="object-name" data-action="preview" data-key="${key}">${escapeHtml(entry.key)}</button></td>`
    + `<td>${escapeHtml(formatBytes(entry.size))}</td><td>${escapeHtml(formatDate(entry.modified))}</td>`
    + `<td class="row-actions"><button type="button" class="icon-button" title="Open in new tab" data-action="download" data-key="${key}">${rowIcon("external-link")}</button>`
    + `<button type="button" class="icon-button" title="Copy temporary link" data-action="link" data-key="${key}">${rowIcon("link-2")}</button>`
    + `${deleteButton}</td></tr>`;
}

function iconPlaceholder(name) {
  return `<i data-lucide="${name}" aria-hidden="true"></i>`;
}

// Row icons. The icon library builds every icon element by element and, run
// over the document, also redraws every icon already drawn (they keep their
// data-lucide attribute); over 1,000 rows that about doubles the cost of a
// search keystroke. So it draws each row icon once, with the attributes it
// gives the document's icons, and the rows carry that markup in their own
// template, parsed with the rest of the row. Without the library the
// placeholders stay empty, as in the rest of the document.
const ROW_ICON_NAMES = ["file", "external-link", "link-2", "trash-2"];
let rowIconMarkup = null;

function rowIcon(name) {
  if (!window.lucide) return iconPlaceholder(name);
  rowIconMarkup ??= drawRowIcons();
  return rowIconMarkup.get(name) ?? iconPlaceholder(name);
}

function drawRowIcons() {
  const scratch = document.createElement("div");
  scratch.innerHTML = ROW_ICON_NAMES.map(iconPlaceholder).join("");
  window.lucide.createIcons({ root: scratch, attrs: ICON_ATTRIBUTES });
  const markup = new Map();
  for (const icon of Array.from(scratch.children)) {
    // A name the library does not know stays a placeholder and is left alone.
    if (icon.localName === "svg") markup.set(icon.getAttribute("data-lucide"), icon.outerHTML);
  }
  return markup;
}

// ---------------------------------------------------------------------------
// Uploads and drag-and-drop

function openUpload() {
  $("#uploadKey").value = $("#prefixInput").value.trim();
  $("#uploadFile").value = "";
  state.uploadFiles = [];
  renderUploadQueue();
  showDialog("#uploadDialog");
}

// Gathers files from the chooser or a drop; the upload waits for "Upload files".
// A new batch starts clean: no progress of an earlier batch stays on the bars.
function prepareUpload(files) {
  state.uploadFiles = Array.from(files ?? []);
  $("#uploadKey").value = $("#prefixInput").value.trim();
  setOverallProgress(0, "0%");
  renderUploadQueue();
  showDialog("#uploadDialog");
}

// `progress` holds one { percent, status } record per file position while an upload runs.
function renderUploadQueue(progress = []) {
  const files = state.uploadFiles;
  const empty = files.length === 0;
  $("#uploadQueue").classList.toggle("hidden", empty);
  $("#uploadProgress").classList.toggle("hidden", empty);
  if (empty) setOverallProgress(0, "0%");
  $("#uploadQueue").innerHTML = files.map((file, index) => uploadItemMarkup(file, index, progress[index])).join("");
  const bytes = files.reduce((sum, file) => sum + file.size, 0);
  $("#uploadSummary").textContent = empty
    ? "Choose files or drop them anywhere on the page."
    : `${countText(files.length, "file")}${SUMMARY_SEPARATOR}${formatBytes(bytes)}`;
}

function uploadItemMarkup(file, index, record = { percent: 0, status: "Ready" }) {
  const name = escapeHtml(file.name);
  return `<div class="upload-item" data-upload-index="${index}">`
    + `<div class="upload-item-meta"><span title="${name}">${name}</span><span>${escapeHtml(record.status)}</span></div>`
    + `<progress max="100" value="${record.percent}" aria-label="${name} upload progress"></progress></div>`;
}

function setOverallProgress(percent, text) {
  $("#overallProgress").value = percent;
  $("#overallProgressText").textContent = text;
}

function objectKey(prefix, file) {
  const folder = String(prefix ?? "").replace(/^\/+|\/+$/g, "");
  const path = file.webkitRelativePath || file.name;
  return [folder, path].filter(Boolean).join("/");
}

async function uploadObjects(event) {
  event.preventDefault();
  const files = [...state.uploadFiles];
  if (files.length === 0) {
    toast("Choose one or more files.", "error");
    return;
  }
  if (files.some((file) => file.size > MAX_UPLOAD_BYTES)) {
    toast("Each file must be 25 MB or smaller.", "error");
    return;
  }
  // The batch belongs to the session it started in: after a disconnect its
  // remaining files fail instead of going to whatever session comes next.
  const client = state.client;
  const batch = {
    client,
    // The gathered list this batch was made from; the queue on screen shows
    // this batch only while that list is still the gathered one.
    gathered: state.uploadFiles,
    prefix: $("#uploadKey").value.trim(),
    total: files.reduce((sum, file) => sum + file.size, 0),
    doneBytes: 0,
    records: files.map(() => ({ percent: 0, status: "Queued" })),
  };
  let failed = 0;
  const operation = startOperation(`Uploading 0 of ${files.length}`);
  $("#uploadSubmit").disabled = true;
  for (const [index, file] of files.entries()) {
    // A session that ended takes the rest of its batch with it.
    if (client !== state.client) break;
    batch.records[index] = { percent: 0, status: "Uploading" };
    renderBatch(batch);
    const stored = await uploadFile(client, file, index, files.length, batch);
    if (!stored) failed += 1;
    // Failed files count as done bytes too, so the overall bar keeps moving.
    batch.doneBytes += file.size;
    batch.records[index] = { percent: 100, status: stored ? "Done" : "Failed" };
    renderBatch(batch);
    relabelOperation(operation, `Uploading ${index + 1} of ${files.length}`);
  }
  endOperation(operation);
  // The end of the session has emptied the dialog and said its word already.
  if (client !== state.client) return;
  $("#uploadSubmit").disabled = false;
  finishUpload(files.length, failed);
}

function isShownBatch(batch) {
  return batch.client === state.client && batch.gathered === state.uploadFiles;
}

function renderBatch(batch) {
  if (isShownBatch(batch)) renderUploadQueue(batch.records);
}

// One file; true when it was stored. Its own error text is not shown: the
// queue marks the file and the final toast counts the failures.
async function uploadFile(client, file, index, count, batch) {
  try {
    if (!client) throw new Error("S3 session is disconnected");
    const content = await file.arrayBuffer();
    const onProgress = (loaded, total) => reportUploadProgress(batch, index, count, loaded, total);
    await client.putObject(objectKey(batch.prefix, file), content, file.type || DEFAULT_CONTENT_TYPE, onProgress);
    return true;
  } catch {
    return false;
  }
}

function reportUploadProgress(batch, index, count, loaded, total) {
  const percent = total > 0 ? roundedPercent(loaded, total) : 0;
  batch.records[index] = { percent, status: `${percent}%` };
  if (!isShownBatch(batch)) return;
  const overall = batch.total > 0 ? roundedPercent(batch.doneBytes + loaded, batch.total) : 100;
  setOverallProgress(overall, `${overall}%${SUMMARY_SEPARATOR}${index + 1} of ${count}`);
  renderUploadQueue(batch.records);
}

function finishUpload(count, failed) {
  if (failed === 0) {
    const dialog = $("#uploadDialog");
    const closedHere = dialog.open;
    dialog.close();
    // Whoever opened it (the empty state's button, a drop), the next upload starts here.
    if (closedHere) focusControl($("#uploadButton"));
    toast(`Uploaded ${countText(count, "file")}`);
    refreshObjects();
    return;
  }
  // The dialog stays open with each file's final status; a new submit sends the whole list again.
  toast(`${failed} ${failed === 1 ? "upload" : "uploads"} failed`, "error");
}

// A running upload goes on with the dialog closed, and keeps its queue.
function handleUploadDialogClose() {
  if (state.busy) return;
  state.uploadFiles = [];
  $("#uploadFile").value = "";
  renderUploadQueue();
}

function hasDraggedFiles(event) {
  if (!state.client) return false;
  const types = event.dataTransfer?.types;
  return Boolean(types) && Array.from(types).includes("Files");
}

function handleDragEnter(event) {
  if (!hasDraggedFiles(event) || state.busy) return;
  event.preventDefault();
  dragDepth += 1;
  $("#dropOverlay").classList.add("visible");
}

function handleDragOver(event) {
  if (!hasDraggedFiles(event) || state.busy) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = "copy";
}

// Counted even while busy, so an overlay shown before an upload began still goes away.
function handleDragLeave(event) {
  if (!hasDraggedFiles(event)) return;
  dragDepth = Math.max(0, dragDepth - 1);
  if (dragDepth === 0) $("#dropOverlay").classList.remove("visible");
}

function handleDrop(event) {
  if (!hasDraggedFiles(event) || state.busy) return;
  event.preventDefault();
  dragDepth = 0;
  $("#dropOverlay").classList.remove("visible");
  const files = Array.from(event.dataTransfer.files ?? []);
  if (files.length === 0) return;
  // The chooser would still name an earlier batch's files.
  $("#uploadFile").value = "";
  prepareUpload(files);
}

// ---------------------------------------------------------------------------
// Object actions

const OBJECT_ACTIONS = new Map([
  ["preview", previewObject],
  ["download", downloadObject],
  ["link", copyLink],
  ["delete", deleteObject],
]);

// One listener on the table body. Runs the action inside the click, which the
// new tab of "Open in new tab" needs.
function handleObjectAction(event) {
  const button = event.target?.closest?.("[data-action]");
  const action = button ? OBJECT_ACTIONS.get(button.getAttribute("data-action")) : undefined;
  if (!action) return;
  const entry = rowEntry(button);
  const key = entry ? entry.key : button.getAttribute("data-key") ?? "";
  if (key === "") {
    toast(EMPTY_KEY_MESSAGE, "error");
    return;
  }
  action(key, entry);
}

// The entry behind a row, by the row's position: the exact key of the
// listing, whatever characters it holds.
function rowEntry(button) {
  const row = button.closest("tr");
  const index = row ? Array.prototype.indexOf.call($("#objectRows").rows, row) : -1;
  return index === -1 ? undefined : shownEntries[index];
}

async function previewObject(key, entry = state.objects.find((object) => object.key === key)) {
  // Not fetched at all: the whole body would pass through the worker and the page.
  if (entry && entry.size > MAX_PREVIEW_BYTES) {
    showPreview(key, `This object is ${formatBytes(entry.size)}, too large to preview here. Open it in a new tab instead.`);
    return;
  }
  const client = state.client;
  const operation = startOperation("Opening object");
  try {
    const content = await requireClient().getObject(key);
    if (client !== state.client) return;
    showPreview(key, previewText(content));
  } catch (error) {
    reportFailure(client, error);
  } finally {
    endOperation(operation);
  }
}

// An empty object comes back as nothing and shows as "null"; a body with a
// NUL near its start is not text, and its bytes would only show as noise.
function previewText(content) {
  if (typeof content !== "string") return JSON.stringify(content ?? null, null, 2);
  return content.slice(0, TEXT_SNIFF_LENGTH).includes("\0") ? NOT_TEXT_MESSAGE : content;
}

function showPreview(key, text) {
  $("#previewTitle").textContent = key;
  $("#previewContent").textContent = text;
  showDialog("#previewDialog");
}

async function downloadObject(key) {
  // Opened before the first wait: pop-up blockers only allow it inside the click.
  const tab = window.open("about:blank", "_blank");
  if (!tab) {
    toast("Allow pop-ups to open objects in a new tab.", "error");
    return;
  }
  tab.opener = null;
  const client = state.client;
  const operation = startOperation("Opening object");
  try {
    const url = await requireClient().getPresignedUrl(key, OPEN_LINK_EXPIRY_S, true);
    tab.location.replace(url);
  } catch (error) {
    tab.close();
    reportFailure(client, error);
  } finally {
    endOperation(operation);
  }
}

async function copyLink(key) {
  const client = state.client;
  try {
    const url = await requireClient().getPresignedUrl(key, COPY_LINK_EXPIRY_S, false);
    await navigator.clipboard.writeText(url);
    toast("10-minute link copied");
  } catch (error) {
    reportFailure(client, error);
  }
}

async function deleteObject(key, entry) {
  if (!state.deleteEnabled) {
    toast("Enable delete for this session first", "error");
    return;
  }
  const answer = window.prompt(`Type the full object key to permanently delete it:\n\n${key}`, "");
  if (answer === null) return;
  if (answer !== key) {
    toast("Object key did not match. Nothing was deleted.", "error");
    return;
  }
  const client = state.client;
  const operation = startOperation("Deleting");
  try {
    await requireClient().deleteObject(key);
    if (client !== state.client) return;
    toast(`Deleted ${key}`);
    const position = shownEntries.indexOf(entry);
    // The refresh refuses to start while busy, so the delete's own busy state ends first.
    endOperation(operation);
    await refreshObjects();
    if (client === state.client) focusRowAfterDelete(position);
  } catch (error) {
    reportFailure(client, error);
  } finally {
    endOperation(operation);
  }
}

// The deleted row's button went with its row; the row now in its place (or
// the last one) takes the focus, the search box when the list is empty.
function focusRowAfterDelete(position) {
  if (!focusIsLost()) return;
  const rows = $("#objectRows").querySelectorAll("tr");
  if (rows.length === 0) {
    focusIfLost($("#searchInput"));
    return;
  }
  const row = rows[Math.min(Math.max(position, 0), rows.length - 1)];
  focusIfLost(row.querySelector(".object-name"));
}

function handleDeleteToggle() {
  state.deleteEnabled = $("#deleteToggle").checked;
  renderObjects();
  toast(state.deleteEnabled ? "Delete enabled for this session" : "Delete disabled");
}

// ---------------------------------------------------------------------------
// Small handlers of the listener table

function closeContainingDialog(event) {
  const dialog = event.currentTarget.closest("dialog");
  if (!dialog) return;
  dialog.close();
  if (dialog.id === "customConnectionDialog") clearCustomConnection();
}

function clearPreviewContent() {
  $("#previewContent").textContent = "";
}

function handleSearchInput() {
  state.filter = $("#searchInput").value;
  renderObjects();
}

// A listing that works hides the "Try again" button along with the focus on it.
async function retryListing() {
  await refreshObjects();
  focusIfLost($("#searchInput"));
}

function handlePrefixKeydown(event) {
  if (event.key === "Enter") refreshObjects();
}

function handleUploadFileChange() {
  prepareUpload($("#uploadFile").files);
}

// ---------------------------------------------------------------------------
// Start-up

// A page opened from disk has no origin that workers, Web Crypto and S3 CORS accept.
if (location.protocol === "file:") {
  location.replace(LOCAL_DEV_SERVER_URL);
}

// Input anywhere counts as activity; passive, so it never holds up scrolling.
const PASSIVE = { passive: true };

// Bound once at start-up, top to bottom. A target is a selector (every match is bound),
// or "document" / "window".
const LISTENERS = [
  { target: "#connectForm", event: "submit", handler: connect },
  { target: "#customConnectionButton", event: "click", handler: openCustomConnection },
  // Called without the event, so the default message applies.
  { target: "#disconnectButton", event: "click", handler: () => disconnect() },
  { target: "#customConnectionDialog", event: "close", handler: clearCustomConnection },
  { target: "#customEndpoint", event: "input", handler: updateEndpointConsent },
  { target: "#deleteToggle", event: "change", handler: handleDeleteToggle },
  { target: "[data-open-help]", event: "click", handler: openHelp },
  { target: "#closeHelpButton", event: "click", handler: closeHelp },
  { target: "#customConnectionForm", event: "submit", handler: generateClientKey },
  { target: "#copyGeneratedKey", event: "click", handler: copyGeneratedKey },
  { target: "#useGeneratedKey", event: "click", handler: useGeneratedKey },
  { target: "#clientKey", event: "paste", handler: pasteClientKey },
  { target: "#refreshButton", event: "click", handler: refreshObjects },
  { target: "#uploadButton", event: "click", handler: openUpload },
  { target: "#emptyUploadButton", event: "click", handler: openUpload },
  { target: "#uploadForm", event: "submit", handler: uploadObjects },
  { target: "#uploadFile", event: "change", handler: handleUploadFileChange },
  { target: "#objectRows", event: "click", handler: handleObjectAction },
  { target: "#searchInput", event: "input", handler: handleSearchInput },
  { target: "#prefixInput", event: "keydown", handler: handlePrefixKeydown },
  { target: "[data-close]", event: "click", handler: closeContainingDialog },
  { target: "document", event: "dragenter", handler: handleDragEnter },
  { target: "document", event: "dragover", handler: handleDragOver },
  { target: "document", event: "dragleave", handler: handleDragLeave },
  { target: "document", event: "drop", handler: handleDrop },
  { target: "document", event: "pointerdown", handler: resetInactivityTimer, options: PASSIVE },
  { target: "document", event: "keydown", handler: resetInactivityTimer, options: PASSIVE },
  { target: "document", event: "touchstart", handler: resetInactivityTimer, options: PASSIVE },
  { target: "document", event: "visibilitychange", handler: handleVisibilityChange },
  { target: "window", event: "popstate", handler: handleHistoryNavigation },
  { target: "window", event: "pagehide", handler: clearSensitiveState },
  { target: "window", event: "pageshow", handler: handlePageShow },
  { target: "#emptyRetryButton", event: "click", handler: retryListing },
  { target: "#previewDialog", event: "close", handler: clearPreviewContent },
  { target: "#uploadDialog", event: "close", handler: handleUploadDialogClose },
  // "close" does not bubble: one capturing listener sees every dialog's.
  { target: "document", event: "close", handler: returnFocusFromDialog, options: { capture: true } },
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

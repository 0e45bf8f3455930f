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

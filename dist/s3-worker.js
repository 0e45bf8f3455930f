"use strict";

// Signing is not wired up yet: every request gets an error reply so that a
// waiting page call fails with a readable message instead of hanging.
self.onmessage = (event) => {
  const { id } = event.data || {};
  self.postMessage({ id, type: "error", error: "Unsupported worker operation" });
};

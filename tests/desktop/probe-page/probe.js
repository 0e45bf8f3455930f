// Packed into the desktop tests' host beside the real page. Under the host
// asset origin it checks what only a page there can see, then hands the
// findings to the tests' server by navigating to the address in ?report=
// (the policy allows no plain-http connection, but a navigation is none).
const COMMANDS = [
  'plugin:window|inner_size',
  'plugin:app|name',
  'plugin:app|version',
  'plugin:window|set_title',
  'plugin:path|join',
];

async function callHost(key) {
  try {
    const response = await fetch(`ipc://localhost/${encodeURIComponent(key)}`, { method: 'POST', body: '{}' });
    return { status: response.status, body: await response.json() };
  } catch (error) {
    return { error: String(error) };
  }
}

// Whether the policy lets the page connect to an address.
async function connects(address) {
  try {
    await fetch(address);
    return 'allowed';
  } catch {
    return 'refused';
  }
}

async function probe() {
  const found = {
    origin: location.origin,
    secureContext: isSecureContext,
    inlineScriptRan: window.inlineScriptRan === true,
    subtleCrypto: typeof crypto.subtle?.importKey === 'function',
    commands: {},
  };
  for (const key of COMMANDS) found.commands[key] = await callHost(key);
  found.plainHttpConnect = await connects('http://127.0.0.1:4781/connect');
  return found;
}

probe()
  .catch((error) => ({ probeError: String(error) }))
  .then((found) => {
    const report = new URLSearchParams(location.search).get('report');
    location.href = `${report}?found=${encodeURIComponent(JSON.stringify(found))}`;
  });

// A small scanner for the page document: enough to build an element tree of
// our own markup (double-quoted attributes, no raw "<" in text), not a
// general HTML parser.
import { readFileSync } from 'node:fs';

export const DIST = new URL('../../../dist/', import.meta.url);
export const INDEX_HTML = readFileSync(new URL('index.html', DIST), 'utf8');

const VOID_TAGS = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
const TAG = /<!--[\s\S]*?-->|<!DOCTYPE[^>]*>|<(\/?)([a-zA-Z][\w-]*)([^>]*)>/g;
const ATTRIBUTE = /([^\s=/]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))?/g;

export function parseAttributes(source) {
  const attributes = {};
  for (const [, name, double, single, bare] of source.matchAll(ATTRIBUTE)) {
    attributes[name.toLowerCase()] = double ?? single ?? bare ?? '';
  }
  return attributes;
}

// Every start tag in document order: { tag, attributes, raw, index }.
export function scanTags(html = INDEX_HTML) {
  const tags = [];
  for (const match of html.matchAll(TAG)) {
    const [raw, closing, name, rest] = match;
    if (!name || closing) continue;
    tags.push({ tag: name.toLowerCase(), attributes: parseAttributes(rest), raw, index: match.index });
  }
  return tags;
}

const ENTITIES = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'" };
const decode = (text) => text.replace(/&(?:amp|lt|gt|quot|#39);/g, (entity) => ENTITIES[entity]);

// Element tree: { tag, attributes, children (nodes or text strings), parent }.
export function buildTree(html = INDEX_HTML) {
  const root = { tag: '#document', attributes: {}, children: [], parent: null };
  let current = root;
  let last = 0;
  for (const match of html.matchAll(TAG)) {
    const text = html.slice(last, match.index);
    if (text) current.children.push(decode(text));
    last = match.index + match[0].length;
    const [, closing, name, rest] = match;
    if (!name) continue;
    const tag = name.toLowerCase();
    if (closing) {
      let open = current;
      while (open !== root && open.tag !== tag) open = open.parent;
      if (open === root) throw new Error(`Stray closing tag </${tag}> at offset ${match.index}`);
      current = open.parent;
      continue;
    }
    const node = { tag, attributes: parseAttributes(rest), children: [], parent: current };
    current.children.push(node);
    if (!VOID_TAGS.has(tag)) current = node;
  }
  if (current !== root) throw new Error(`Unclosed <${current.tag}>`);
  return root;
}

export function textOf(node) {
  return node.children.map((child) => (typeof child === 'string' ? child : textOf(child))).join('');
}

export function* descendants(node) {
  for (const child of node.children) {
    if (typeof child === 'string') continue;
    yield child;
    yield* descendants(child);
  }
}

export function classesOf(node) {
  return (node.attributes.class ?? '').split(/\s+/).filter(Boolean);
}

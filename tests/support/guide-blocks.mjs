// The guide's two set-up blocks, the IAM policy and the bucket CORS rule,
// read from the page's markup exactly as a user would copy them, with only
// their placeholders filled in: the bucket name and the page's origin.
import { readFileSync } from 'node:fs';

const INDEX_HTML = new URL('../../dist/index.html', import.meta.url);
const POLICY_HEADING = 'Create an IAM user or access key';
const CORS_HEADING = 'Allow browser requests with bucket CORS';
const BUCKET_PLACEHOLDER = 'YOUR_BUCKET';

const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", '#39': "'" };
const unescapeHtml = (text) => text.replace(/&(amp|lt|gt|quot|apos|#39);/g, (_, name) => ENTITIES[name]);

/** The text of the first code block after the heading, as the page shows it. */
export function guideBlock(heading, html = readFileSync(INDEX_HTML, 'utf8')) {
  const at = html.indexOf(`<h2>${heading}</h2>`);
  if (at < 0) throw new Error(`the guide has no heading "${heading}"`);
  const block = /<pre[^>]*><code>([\s\S]*?)<\/code><\/pre>/.exec(html.slice(at));
  if (!block) throw new Error(`the guide has no code block after "${heading}"`);
  return unescapeHtml(block[1]);
}

/** The guide's IAM policy for `bucket`, as a JSON text. */
export function guidePolicy(bucket) {
  const text = guideBlock(POLICY_HEADING);
  if (!text.includes(BUCKET_PLACEHOLDER)) throw new Error(`the guide's policy no longer names ${BUCKET_PLACEHOLDER}`);
  return text.replaceAll(BUCKET_PLACEHOLDER, bucket);
}

/**
 * The guide's CORS rules for a page served from `origin`, in the shape the
 * S3 API's PutBucketCors takes ({ CORSRules }). The block's one allowed
 * origin is the published workspace origin: that is the placeholder.
 */
export function guideCorsConfiguration(origin) {
  const text = guideBlock(CORS_HEADING);
  const [published] = JSON.parse(text).flatMap((rule) => rule.AllowedOrigins ?? []);
  if (!published) throw new Error('the guide\'s CORS rule names no origin');
  return { CORSRules: JSON.parse(text.replaceAll(JSON.stringify(published), JSON.stringify(origin))) };
}

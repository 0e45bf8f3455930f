// The page's third-party files: where each comes from in node_modules and
// the name it is served under in dist/assets. One table, read by the copy
// script and by the test that keeps the committed bytes honest.
export const PAGE_ASSETS = [
  { from: 'lucide/dist/umd/lucide.min.js', to: 'lucide-1.49.0.min.js' },
  { from: '@fontsource/dm-mono/files/dm-mono-latin-400-normal.woff2', to: 'dm-mono-400.woff2' },
  { from: '@fontsource/dm-mono/files/dm-mono-latin-500-normal.woff2', to: 'dm-mono-500.woff2' },
  { from: '@fontsource-variable/manrope/files/manrope-latin-wght-normal.woff2', to: 'manrope-400-700.woff2' },
];

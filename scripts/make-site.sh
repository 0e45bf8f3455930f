#!/usr/bin/env bash
# Assembles the publishable site: scripts/make-site.sh SITE_DIR WINDOWS_BUILD_DIR.
#   SITE_DIR/                 dist/ exactly as it is
#   SITE_DIR/downloads/pemtrix-source.zip   git archive of the current commit
#   SITE_DIR/downloads/pemtrix.exe          only from a Windows build that has its web view
# The page's App and Source links point at the two downloads.
set -euo pipefail
site=$(realpath -m "${1:?usage: scripts/make-site.sh SITE_DIR WINDOWS_BUILD_DIR}")
windows=$(realpath -m "${2:?usage: scripts/make-site.sh SITE_DIR WINDOWS_BUILD_DIR}")
cd "$(dirname "$0")/.."

if ! commit=$(git rev-parse --verify -q 'HEAD^{commit}'); then
  echo "make-site: the source archive is made from a git commit, and this tree has none" >&2
  exit 1
fi

# The folder is made anew; never one that holds this tree.
case "$PWD/" in
  "${site%/}/"*) echo "make-site: $site holds the source tree; name a folder of its own, such as build/site" >&2; exit 2 ;;
esac
rm -rf "$site"
mkdir -p "$site/downloads"
cp -R dist/. "$site/"

# The archive's top folder carries the version and commit, so two unpacked
# releases sit side by side.
version=$(sed -n 's/^project(pemtrix VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
prefix=pemtrix-$version-$(git rev-parse --short=12 "$commit")
git archive --format=zip --prefix="$prefix/" -o "$site/downloads/pemtrix-source.zip" "$commit"
echo "site: downloads/pemtrix-source.zip holds commit $commit as $prefix/"
if [ -n "$(git status --porcelain --untracked-files=normal)" ]; then
  echo "site: note: the working tree has changes that are not committed; the source archive holds only the commit"
fi

# A pemtrix.exe without the WebView2 SDK ends with status 101 before showing
# its window, so it is never shipped. The build compiled the web view in when
# its configuration found the SDK's header and both libraries, and that
# executable does not carry the SDK-less build's message.
exe=$windows/pemtrix.exe
cache=$windows/CMakeCache.txt
found_sdk() {
  local name
  for name in PEMTRIX_WEBVIEW2_INCLUDE_DIR PEMTRIX_WEBVIEW2_LOADER PEMTRIX_WEBVIEW2_GUIDS; do
    grep -Eq "^$name:[A-Z]+=.+" "$cache" && ! grep -Eq "^$name:[A-Z]+=.*NOTFOUND$" "$cache" || return 1
  done
}
if [ ! -f "$exe" ] || [ ! -f "$cache" ]; then
  echo "site: no downloads/pemtrix.exe: $exe has not been built (make windows, with the WebView2 SDK; see README)"
elif ! found_sdk || grep -aq 'built without the WebView2 SDK' "$exe"; then
  echo "site: no downloads/pemtrix.exe: $exe was built without the WebView2 SDK and cannot show its window (see README, The Windows build)"
else
  cp "$exe" "$site/downloads/pemtrix.exe"
  echo "site: downloads/pemtrix.exe from $exe"
fi
echo "site: $site is ready to publish (publish.sh or publish.ps1)"

#!/usr/bin/env bash
# Puts brotli's source into DIR/brotli for a Windows build, which has no
# packaged Windows libbrotli to link. It is Debian's source package of the
# release the native build links (libbrotli-dev), downloaded by apt, which
# checks it against the archive's signed index. A second run finds it there.
#   scripts/fetch-brotli-source.sh DIR
set -euo pipefail
dir=${1:?usage: scripts/fetch-brotli-source.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
[ -f "$dir/brotli/c/include/brotli/decode.h" ] && exit 0

version=$(dpkg-query -W -f='${source:Version}' libbrotli-dev 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "fetch-brotli-source: libbrotli-dev is not installed; run scripts/install-deps.sh first" >&2
  exit 1
fi

# A private apt configuration that knows the source archive, so the
# machine's own lists and sources stay as they are.
apt_dir="$dir/apt"
mkdir -p "$apt_dir/lists/partial"
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
echo "deb-src http://deb.debian.org/debian $suite main" > "$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=-"
          -o "Dir::State::Lists=$apt_dir/lists" -o "APT::Sandbox::User=root" -q)
apt-get "${apt_opts[@]}" update > /dev/null
(cd "$apt_dir" && apt-get "${apt_opts[@]}" source --download-only "brotli=$version" > /dev/null)

rm -rf "$dir/brotli.partial" && mkdir "$dir/brotli.partial"
tar -xzf "$apt_dir"/brotli_*.orig.tar.gz -C "$dir/brotli.partial" --strip-components=1
rm -rf "$dir/brotli" && mv "$dir/brotli.partial" "$dir/brotli"
rm -rf "$apt_dir"
echo "brotli $version source in $dir/brotli"

#!/usr/bin/env bash
# Builds the Debian package of the desktop host from a configured and built
# tree: scripts/make-deb.sh BUILD_DIR. Writes BUILD_DIR/pemtrix_<version>_<arch>.deb
# and prints its name. Depends is what dpkg-shlibdeps finds the executable
# linked against, plus bubblewrap when the web-process sandbox is on.
set -euo pipefail
build=$(realpath -m "${1:?usage: scripts/make-deb.sh BUILD_DIR}")
cd "$(dirname "$0")/.."
settings=$build/generated/package.env
if [ ! -x "$build/pemtrix" ] || [ ! -f "$settings" ]; then
  echo "make-deb: $build holds no built pemtrix host; run make package (it builds first)" >&2
  exit 1
fi
# shellcheck source=/dev/null
. "$settings"
arch=$(dpkg --print-architecture)
work=$build/deb
# dpkg-shlibdeps expects a package's files where a Debian source tree keeps them.
root=$work/debian/pemtrix
rm -rf "$work"
mkdir -p "$root/DEBIAN"

# umask decides the modes the installed files get; the package wants 0755/0644.
umask 022
DESTDIR=$root cmake --install "$build" --prefix /usr --component desktop --strip >/dev/null

install -d "$root/usr/share/man/man1"
gzip -9n < src/linux/pemtrix.1 > "$root/usr/share/man/man1/pemtrix.1.gz"
chmod 0644 "$root/usr/share/man/man1/pemtrix.1.gz"

doc=$root/usr/share/doc/pemtrix
install -d "$doc"
install -m 0644 src/linux/copyright "$doc/copyright"
# The commit's own date when the tree is a checkout, so the same commit
# packs the same changelog.
stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
{
  echo "pemtrix ($PEMTRIX_VERSION) unstable; urgency=medium"
  echo
  echo "  * Release $PEMTRIX_VERSION of the pemtrix desktop host."
  echo
  echo " -- The pemtrix authors <maintainers@pemtrix.app>  $(date -R -u -d "@$stamp")"
} | gzip -9n > "$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"

# dpkg-shlibdeps reads debian/control to learn the package's name; a
# two-stanza one in the work folder is enough.
printf 'Source: pemtrix\n\nPackage: pemtrix\nArchitecture: any\n' > "$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O debian/pemtrix/usr/bin/pemtrix)
depends=${shlibs#shlibs:Depends=}
if [ -z "$depends" ] || [ "$depends" = "$shlibs" ]; then
  echo "make-deb: dpkg-shlibdeps found no libraries for usr/bin/pemtrix" >&2
  exit 1
fi
if [ "$PEMTRIX_WEB_PROCESS_SANDBOX" = 1 ]; then
  depends="$depends, bubblewrap"
fi

installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat > "$root/DEBIAN/control" <<CONTROL
Package: pemtrix
Version: $PEMTRIX_VERSION
Architecture: $arch
Maintainer: The pemtrix authors <maintainers@pemtrix.app>
Installed-Size: $installed_size
Depends: $depends
Section: web
Priority: optional
Homepage: https://pemtrix.app/
Description: workspace for one S3 bucket
 pemtrix opens one Amazon S3 bucket, or another endpoint that answers the
 same requests, with a client key: list and search its objects, upload files
 with progress, preview, open and share temporary links, and delete after
 confirming.
 .
 Every request is signed with Signature Version 4 inside a dedicated worker
 that alone holds the credentials, and goes straight to the bucket. This
 package holds the desktop host: a GTK window with a WebKitGTK web view that
 opens the published workspace page.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb=$build/pemtrix_${PEMTRIX_VERSION}_${arch}.deb
rm -f "$build"/pemtrix_*_"$arch".deb
SOURCE_DATE_EPOCH=$stamp dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb ($(stat -c %s "$deb") bytes)"
echo "Depends: $depends"

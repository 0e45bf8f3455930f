#!/usr/bin/env bash
# Installs what building and testing pemtrix needs on a fresh Debian 12
# machine: the system packages (only those missing, so a warm machine pays
# nothing) and the pinned npm packages (only when the lock file changed).
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  g++ cmake make pkg-config             # the C++ build
  libssl-dev libbrotli-dev              # digests and the compressed asset set
  libcpp-httplib-dev                    # the local workspace server
  libgtest-dev                          # C++ unit tests
  openssl                               # test certificates
  nodejs chromium                       # page tests and browser tests
  libwebkit2gtk-4.1-dev                 # the desktop host (GTK 3, WebKitGTK, libsoup)
  bubblewrap xdg-dbus-proxy             # the engine's web-process sandbox
  xvfb xauth openbox                    # desktop tests: a display and a window manager
  xdotool x11-utils imagemagick         # desktop tests: input, xwininfo/xprop, screenshots; icons
  mingw-w64 wine wine64 icoutils        # the Windows build, run under wine; wrestool
  dpkg-dev lintian desktop-file-utils   # make package: dpkg-shlibdeps, and its checks
  appstream awscli git unzip            # metainfo check; publish.sh; the source archive
  clang libclang-rt-14-dev              # libFuzzer targets (its runtime is in libclang-rt)
)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "Installing system packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
  apt_updated=1
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"
fi

# Optional: Ceph's RADOS Gateway, the real S3 engine of tests/gateway and of
# `make run S3=ceph`. Without it those tests skip (and say why); nothing else
# needs it, so a failed install must not stop the rest.
CEPH_PACKAGES=(radosgw ceph-mon ceph-osd)
ceph_missing=()
for pkg in "${CEPH_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || ceph_missing+=("$pkg")
done
if ((${#ceph_missing[@]})); then
  echo "Installing the Ceph gateway for the real-engine tests: ${ceph_missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  [ -n "${apt_updated:-}" ] || "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q || true
  if ! DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q \
      --no-install-recommends "${ceph_missing[@]}"; then
    echo "WARNING: could not install ${ceph_missing[*]}: the Ceph gateway tests (tests/gateway) will be skipped." >&2
  fi
fi

# npm ci wipes node_modules, so run it only when the lock file is newer than
# the last install.
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  npm ci --no-audit --no-fund
fi

#!/usr/bin/env bash
# Runs a Windows program under wine in the prefix PREFIX, which is made on
# first use (about 10 s; later starts take a second or two).
#   tests/windows/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
set -euo pipefail
prefix=${1:?usage: wine-run.sh PREFIX PROGRAM [ARGUMENT...]}
shift
mkdir -p "$prefix"
export WINEPREFIX=$(cd "$prefix" && pwd)  # wine takes only an absolute one
export WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and wine would offer to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init > /dev/null 2>&1
    wineserver --wait
  fi
) 9> "$WINEPREFIX.lock"
exec wine "$@"

#!/usr/bin/env bash
# Makes the Windows installer (windows/installer/) from the folder that
# `make win` packs into the zip.
#   usage: windows/make-installer.sh STAGE_DIR BUILD_DIR
#   -> BUILD_DIR/hx-VERSION-win64-setup.exe (its path printed)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 STAGE_DIR BUILD_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
command -v makensis > /dev/null || {
  echo "make-installer: makensis is missing (as root: apt-get install nsis)" >&2; exit 1; }
stage=$(cd "$1" && pwd)
version=$(sed -n 's/^project(hx VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
cmake -S "$here/windows/installer" -B "$2" -DHX_STAGE="$stage" -DHX_VERSION="$version" > /dev/null
out=$(cd "$2" && pwd)
(cd "$out" && cpack --config CPackConfig.cmake > cpack.log 2>&1) || {
  cat "$out/cpack.log" >&2
  find "$out/_CPack_Packages" -name NSISOutput.log -exec tail -30 {} \; >&2
  exit 1
}
echo "$out/hx-$version-win64-setup.exe"

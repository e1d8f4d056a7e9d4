#!/usr/bin/env bash
# `make win`: cross-builds HX for 64-bit Windows, runs its Windows tests under
# wine, packs hx-<version>-win64.zip and the installer
# hx-<version>-win64-setup.exe of the same files (checked by a silent install
# and uninstall under wine). The window (hxwin.exe) and its tests
# are built when the Qt for Windows cache exists (windows/build-qt-mingw.sh
# makes it), with or without Qt SVG in it; without the cache hxchart.exe
# alone is built, tested and packed, and this says so.
#   usage: windows/make-win.sh BUILD_DIR JOBS
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-win}
jobs=${2:-2}
cd "$here"
toolchain=$here/cmake/mingw-w64-x86_64.cmake
version=$(sed -n 's/^project(hx VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
wine=/usr/lib/wine/wine64
export WINEPREFIX=$here/$build/wineprefix WINEDEBUG=-all

host_ver=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
qt_ver=${host_ver#*:}; qt_ver=${qt_ver%%[+-]*}
qt=${HX_QT_CACHE:-/var/cache/hx/qt-mingw-$qt_ver}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)

# The window is built whenever the cache is complete: with Qt SVG in it the
# pictures are drawn by Qt SVG, without it by the window's own painter.
if [ -n "$qt_ver" ] && [ -f "$qt/.hx-complete" ]; then gui=1; else gui=0; fi
# A build folder configured the other way is configured afresh: CMake takes
# a toolchain (Qt's or the plain MinGW one) at the first configure only.
mode="window=$gui qt=$qt"
if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$build/.hx-win-mode" 2>/dev/null)" != "$mode" ]; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
mkdir -p "$build"
echo "$mode" > "$build/.hx-win-mode"
if [ "$gui" = 1 ]; then
  "$qt/bin/qt-cmake" -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DHX_GUI=ON \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake" >/dev/null
else
  echo "make win: the window's Windows build (hxwin.exe) is SKIPPED: no Qt for Windows at $qt." >&2
  echo "make win: building hxchart.exe and its tests only. To build the window, make the Qt cache" >&2
  echo "make win: once (20-40 minutes on two processors, as root): make win-qt" >&2
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=ON -DHX_GUI=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs"
# One wine server for the whole test run, and the prefix made before the
# first test: tests started side by side that each brought up (and let go
# of) the server lost their connection to it now and then ("recvmsg:
# Connection reset by peer"). A test that still fails is run once more, for
# that failure of wine's own; every test runs natively on Linux as well.
wineserver=/usr/lib/wine/wineserver64
"$wineserver" -p 2>/dev/null || true  # or one is running already
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" wineboot -i >/dev/null 2>&1 || true
(cd "$build" && ctest --output-on-failure -j "$jobs" --repeat until-pass:2)

# The folder to ship, then the zip.
name=hx-$version-win64
stage=$build/package/$name
rm -rf "$build/package"
mkdir -p "$stage/examples" "$stage/licenses"
x86_64-w64-mingw32-strip -o "$stage/hxchart.exe" "$build/hxchart.exe"
cp examples/contest.ALL examples/contest.cbr examples/contest.txt "$stage/examples/"
cp README.md "$stage/README.md"
cp LICENSE "$stage/LICENSE.txt"
# The MinGW-w64 runtime (its static parts are in every program): GCC's runtime
# library exception and the MinGW-w64 licences.
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64.txt"
cp /usr/share/common-licenses/GPL-3 "$stage/licenses/GPL-3.txt"
if [ "$gui" = 1 ]; then
  x86_64-w64-mingw32-strip -o "$stage/hxwin.exe" "$build/hxwin.exe"
  # Qt SVG's DLLs only where the cache has them (the window then uses them).
  for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Svg Qt6SvgWidgets; do
    if [ -f "$qt/bin/$dll.dll" ]; then x86_64-w64-mingw32-strip -o "$stage/$dll.dll" "$qt/bin/$dll.dll"; fi
  done
  # The C++ runtime DLLs the Qt DLLs were linked with (stripped like them:
  # libstdc++ comes with 22 MB of symbols).
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    src=$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")
    [ -f "$src" ] || src=$(find /usr/lib/gcc/x86_64-w64-mingw32 /usr/x86_64-w64-mingw32/lib -name "$dll" -path '*posix*' 2>/dev/null | head -1)
    [ -f "$src" ] || src=$(find /usr/lib/gcc/x86_64-w64-mingw32 /usr/x86_64-w64-mingw32/lib -name "$dll" 2>/dev/null | head -1)
    x86_64-w64-mingw32-strip -o "$stage/$dll" "$src"
  done
  mkdir -p "$stage/platforms" "$stage/styles" "$stage/imageformats" "$stage/translations"
  x86_64-w64-mingw32-strip -o "$stage/platforms/qwindows.dll" "$qt/plugins/platforms/qwindows.dll"
  for f in "$qt"/plugins/styles/*.dll "$qt"/plugins/imageformats/qsvg.dll "$qt"/plugins/imageformats/qico.dll; do
    if [ -f "$f" ]; then x86_64-w64-mingw32-strip -o "$stage/$(basename "$(dirname "$f")")/$(basename "$f")" "$f"; fi
  done
  # Qt's own Japanese texts: the stock buttons of the open-file dialog.
  cp /usr/share/qt6/translations/qtbase_ja.qm "$stage/translations/"
  # Qt finds its plugins beside the program and its translations here.
  printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$stage/qt.conf"
  cp /usr/share/doc/libqt6core6/copyright "$stage/licenses/qt6-base.txt"
  cp /usr/share/common-licenses/LGPL-3 "$stage/licenses/LGPL-3.txt"
fi
(cd "$build/package" && rm -f "../$name.zip" && cmake -E tar cf "../$name.zip" --format=zip "$name")

# The packed program runs from the unpacked folder, as a user starts it.
check=$build/package-check
rm -rf "$check" && mkdir -p "$check"
(cd "$check" && cmake -E tar xf "../$name.zip")
cp examples/contest.cbr "$check/contest.cbr"
(cd "$check" && LC_ALL=C.UTF-8 "$wine" "$name/hxchart.exe" --quiet contest.cbr >/dev/null)
cmp -s <(sed 1,2d tests/data/contest_cbr.hx) <(sed 1,2d "$check/contest.hx") || {
  echo "make win: the packed hxchart.exe wrote a report that differs from the Linux one" >&2; exit 1; }

# The installer of the same folder, installed and uninstalled silently.
setup=$(windows/make-installer.sh "$stage" "$build/installer")
cp "$setup" "$build/"
LC_ALL=C.UTF-8 windows/check-installer.sh "$build/$(basename "$setup")" "$stage"
echo "make win: $build/$name.zip ($(du -h "$build/$name.zip" | cut -f1)) and $build/$(basename "$setup") ($(du -h "$setup" | cut -f1))$([ "$gui" = 1 ] && echo ", window included" || echo ", hxchart.exe only: the window's build was skipped (see above)")"

#!/usr/bin/env bash
# Builds Qt 6 for 64-bit Windows (MinGW-w64) from Debian's own source packages
# qt6-base and qt6-svg, with only what hxwin needs, into a cache outside the
# checkout keyed by the Qt version; a complete cache is left as it is.
#   usage: windows/build-qt-mingw.sh            (as root for the apt steps)
#   HX_QT_CACHE  install prefix (default /var/cache/hx/qt-mingw-<version>)
#   HX_QT_WORK   scratch folder for the sources and the build (deleted after)
#   JOBS         parallel compile jobs (default 2)
# The host's Qt (qt6-base-dev, same version) provides moc, rcc and uic.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/cmake/mingw-w64-x86_64.cmake

host_ver=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null) || {
  echo "build-qt-mingw: qt6-base-dev is not installed (its moc, rcc and uic are the host tools)" >&2; exit 1; }
svg_ver=$(dpkg-query -W -f='${Version}' qt6-svg-dev 2>/dev/null || true)
qt_ver=${host_ver#*:}; qt_ver=${qt_ver%%[+-]*}
cache=${HX_QT_CACHE:-/var/cache/hx/qt-mingw-$qt_ver}
stamp=$cache/.hx-complete
# A complete cache is left as it is; one made without Qt SVG (its source could
# not be fetched then) gets Qt SVG alone added on top of it.
base_done=0
if [ -f "$stamp" ]; then
  if [ -d "$cache/lib/cmake/Qt6SvgWidgets" ]; then
    echo "build-qt-mingw: $cache is complete (Qt $qt_ver); nothing to do"
    exit 0
  fi
  base_done=1
fi
work=${HX_QT_WORK:-/var/tmp/hx-qt-mingw-$qt_ver}
jobs=${JOBS:-2}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
host_cmake=/usr/lib/$multiarch/cmake
echo "build-qt-mingw: Qt $qt_ver for Windows into $cache (scratch $work, $jobs jobs)"
mkdir -p "$work"

# A private apt configuration with deb-src lines derived from the configured
# binary sources: the system's own sources and lists stay untouched.
apt_dir=$work/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$apt_dir/sources.list"
fi
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
          -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" -qq update

src=$work/src
rm -rf "$src"; mkdir -p "$src"
[ "$base_done" = 1 ] || (cd "$src" && apt-get "${apt_opts[@]}" -qq source "qt6-base=$host_ver" >/dev/null)
# Qt SVG is optional: without its source the window is built without it.
if ! (cd "$src" && apt-get "${apt_opts[@]}" -qq source "qt6-svg${svg_ver:+=$svg_ver}" >/dev/null); then
  echo "build-qt-mingw: the qt6-svg source could not be fetched: Qt SVG left out" >&2
fi
base_src=$(find "$src" -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
svg_src=$(find "$src" -maxdepth 1 -type d -name 'qt6-svg-*' | head -1)

# Only Core, Gui, Widgets, OpenGL (the Windows platform plugin needs it) and
# Test; the third-party libraries bundled, so the DLLs need nothing else.
# Debian's source lacks the tablet headers (wintab.h): no tablet input.
if [ "$base_done" = 0 ]; then
rm -rf "$work/base-build"
cmake -S "$base_src" -B "$work/base-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DHX_NO_EMULATOR=ON \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
  -DCMAKE_INSTALL_PREFIX="$cache" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_doubleconversion=OFF \
  -DFEATURE_tabletevent=OFF \
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF >"$work/base-configure.log"
cmake --build "$work/base-build" -j "$jobs"
cmake --install "$work/base-build" >/dev/null
fi

# Qt SVG, for the charts the window draws.
svg_note="without Qt SVG"
if [ -z "$svg_src" ] && [ "$base_done" = 1 ]; then
  echo "build-qt-mingw: $cache stays without Qt SVG" >&2
  exit 0
fi
if [ -n "$svg_src" ]; then
  rm -rf "$work/svg-build"
  "$cache/bin/qt-cmake" -S "$svg_src" -B "$work/svg-build" -G Ninja \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DHX_NO_EMULATOR=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
    -DCMAKE_INSTALL_PREFIX="$cache" -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >"$work/svg-configure.log"
  cmake --build "$work/svg-build" -j "$jobs"
  cmake --install "$work/svg-build" >/dev/null
  svg_note="qt6-svg $svg_ver"
fi

echo "qt $qt_ver (qt6-base $host_ver, $svg_note)" >"$stamp"
rm -rf "$work"
echo "build-qt-mingw: done: $cache ($(du -sh "$cache" | cut -f1))"

#!/usr/bin/env bash
# Pictures of hxwin.exe under wine for the documentation: the main window
# after a Run and its Japanese open-file dialog, drawn by Windows' own
# platform plugin on a virtual display (the offscreen plugin finds no font on
# Windows and draws boxes). Needs `make win` with the Qt for Windows cache.
#   usage: windows/screenshots.sh [BUILD_DIR]   -> docs/hxwin-windows.png, docs/hxwin-windows-open.png
#   HX_SHOT_PLATFORM: the Qt platform and its options (default windows)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/${1:-build-win}
shot=$build/app/hxwin_shot.exe
[ -f "$shot" ] || { echo "screenshots: $shot is missing: run make win with the Qt for Windows cache first" >&2; exit 2; }
qt_bin=$(sed -n 's|^Qt6_DIR:[A-Z]*=\(.*\)/lib/cmake/Qt6$|\1/bin|p' "$build/CMakeCache.txt")
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
# Qt's Japanese texts (the open-file dialog's buttons) are the host's.
printf '[Paths]\nPrefix = Z:%s\nTranslations = Z:/usr/share/qt6/translations\n' "$(dirname "$qt_bin")" \
  >"$(dirname "$shot")/qt.conf"
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEPATH="Z:$qt_bin;Z:$runtime;Z:$pthread" LC_ALL=C.UTF-8 \
       QT_QPA_PLATFORM=${HX_SHOT_PLATFORM:-windows} QT_FONT_DPI=96
cd "$here"
xvfb-run -a -s "-screen 0 1280x1024x24" /usr/lib/wine/wine64 "$shot" \
  "$here/docs/hxwin-windows.png" "$here/examples/contest.ALL" "$here/docs/hxwin-windows-open.png"
echo "screenshots: docs/hxwin-windows.png docs/hxwin-windows-open.png"

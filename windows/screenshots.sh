#!/usr/bin/env bash
# Pictures of hxwin.exe under wine for the documentation: the main window
# after a Run, its Japanese open-file dialog and the result window's picture
# tab (drawn by the window's own painter where Qt SVG is absent). Drawn by
# the offscreen platform with the host's DejaVu Sans and IPA Gothic (the
# fonts of the Linux pictures), in a wine prefix of their own, so that no
# folder remembered by an earlier dialog shows. Needs `make win` with the Qt
# for Windows cache.
#   usage: windows/screenshots.sh [BUILD_DIR]
#     -> docs/hxwin-windows.png, docs/hxwin-windows-open.png, docs/hxwin-windows-result.png
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/${1:-build-win}
shot=$build/app/hxwin_shot.exe
[ -f "$shot" ] || { echo "screenshots: $shot is missing: run make win with the Qt for Windows cache first" >&2; exit 2; }
fonts=$build/fonts
qt_bin=$(sed -n 's|^Qt6_DIR:[A-Z]*=\(.*\)/lib/cmake/Qt6$|\1/bin|p' "$build/CMakeCache.txt")
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
# Qt's Japanese texts (the open-file dialog's buttons) are the host's.
printf '[Paths]\nPrefix = Z:%s\nTranslations = Z:/usr/share/qt6/translations\n' "$(dirname "$qt_bin")" \
  >"$(dirname "$shot")/qt.conf"

work=$(mktemp -d /tmp/hx-logs.XXXXXX)
wineserver=/usr/lib/wine/wineserver64
trap 'WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
# wine hands a Windows program no QT_* variable of the Linux environment
# (those are meant for the Linux Qt): WINEQT_X reaches the program as QT_X.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEPATH="Z:$qt_bin;Z:$runtime;Z:$pthread" LC_ALL=C.UTF-8 \
       WINEQT_QPA_PLATFORM=offscreen WINEQT_FONT_DPI=96 WINEQT_QPA_FONTDIR="Z:$fonts"
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
# Under wine the dialog opens in the folder the program started in (not the
# one it moved to, as on Linux): that folder holds the example log.
cp examples/contest.ALL "$work/"
cd "$work"
# wine takes the Windows user locale from LC_ALL: Japanese dates and file
# types in the dialog, as on a Japanese Windows (the host needs no such locale).
env LC_ALL=ja_JP.UTF-8 /usr/lib/wine/wine64 "$shot" "$here/docs/hxwin-windows.png" "$here/examples/contest.ALL" \
  "$here/docs/hxwin-windows-open.png" --result "$work/result" "$here/examples/contest.cbr"
cp "$work/result-graph.png" "$here/docs/hxwin-windows-result.png"
echo "screenshots: docs/hxwin-windows.png docs/hxwin-windows-open.png docs/hxwin-windows-result.png"

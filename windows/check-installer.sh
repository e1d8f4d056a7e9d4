#!/usr/bin/env bash
# Installs and uninstalls the Windows installer silently under wine, as an
# administrator's script would, into a folder with a Japanese name: every
# file of the staged folder installed byte for byte, hxchart.exe runs from
# there, HX listed among the installed programs (with the window on the Start
# menu when it is in the folder); after the uninstall nothing of it is left.
#   usage: windows/check-installer.sh SETUP_EXE STAGE_DIR   (WINEPREFIX set)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SETUP_EXE STAGE_DIR" >&2; exit 2; }
setup=$1
stage=$(cd "$2" && pwd)
wine=/usr/lib/wine/wine64
c=$WINEPREFIX/drive_c
dir_win='C:\HX検査\HX'
dir=$c/HX検査/HX
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\HX'
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs"
fail() { echo "check-installer: $*" >&2; exit 1; }
# What a failed check leaves in the build's wine prefix goes with it.
trap 'rm -rf "$c/HX検査" "$c/staged.txt" "$c/installed.txt"; "$wine" reg delete "$key" /f > /dev/null 2>&1 || true' EXIT

rm -rf "$c/HX検査"
"$wine" "$setup" /S "/D=$dir_win" || fail "the silent install failed (exit $?)"
# Installed again over itself, as an update is.
"$wine" "$setup" /S "/D=$dir_win" || fail "the silent install over an installed HX failed (exit $?)"
[ -f "$dir/Uninstall.exe" ] || fail "no uninstaller in $dir_win"
(cd "$stage" && find . -type f | sort) > "$c/staged.txt"
(cd "$dir" && find . -type f ! -name Uninstall.exe | sort) > "$c/installed.txt"
cmp -s "$c/staged.txt" "$c/installed.txt" || fail "installed files differ from the staged folder: $(diff "$c/staged.txt" "$c/installed.txt" | head -5)"
while read -r f; do cmp -s "$stage/$f" "$dir/$f" || fail "$f differs from the staged one"; done < "$c/staged.txt"
"$wine" "$dir_win\\hxchart.exe" --version | grep -q '^hxchart (HX) ' || fail "the installed hxchart.exe does not run"
"$wine" reg query "$key" 2>/dev/null | grep -q 'UninstallString' || fail "HX is not listed among the installed programs"
if [ -f "$stage/hxwin.exe" ]; then
  find "$menu" -iname 'HX.lnk' | grep -q . || fail "no Start menu entry for the window"
fi

# The uninstaller copies itself away and returns at once: its work is waited for.
"$wine" "$dir_win\\Uninstall.exe" /S || fail "the silent uninstall failed (exit $?)"
for _ in $(seq 1 60); do [ -e "$dir" ] || break; sleep 0.5; done
[ ! -e "$dir" ] || fail "$dir_win is still there after the uninstall: $(ls -A "$dir" | head -5)"
if "$wine" reg query "$key" > /dev/null 2>&1; then fail "HX is still listed after the uninstall"; fi
if find "$menu" -iname 'HX*' | grep -q .; then fail "a Start menu entry is left after the uninstall"; fi
echo "check-installer: installed and uninstalled cleanly ($(basename "$setup"))"

#!/usr/bin/env bash
# The Debian package as a user gets it: packed by CPack from this build,
# installed by dpkg into a scratch root (its dependencies checked against the
# packages installed on this machine), its programs run, its desktop entry,
# metainfo, manual pages, icon and MIME types checked by the tools the desktop
# uses, and removed again without a trace.
#   usage: package_test.sh BUILD_DIR MIME_PROBE GOLDEN_CBR_REPORT
# Exit 77 (skipped) when a tool is missing; `make test` installs them all.
set -euo pipefail
build=$1 probe=$2 golden=$3

for tool in cpack dpkg dpkg-shlibdeps file desktop-file-validate appstreamcli man rsvg-convert \
            update-mime-database; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (make test installs it)"; exit 77; }
done
if [ "$(id -u)" != 0 ]; then echo "SKIP: dpkg installs only as root"; exit 77; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Pack.
cpack --config "$build/CPackConfig.cmake" -B "$work/pack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(echo "$work"/pack/*.deb)
[ -f "$deb" ] || fail "no package in $work/pack"
version=$(dpkg-deb -f "$deb" Version)

# Install into a scratch root whose package database is this machine's, so
# that dpkg refuses the package when a dependency is missing.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
touch "$root/var/lib/dpkg/available"
dpkg --root="$root" --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
usr=$root/usr

# hxchart, installed, on the installed examples (copied: each report is
# written next to its log); the Cabrillo report is the golden one.
out=$("$usr/bin/hxchart" --version)
[ "$out" = "hxchart (HX) $version" ] || fail "hxchart --version says '$out', the package is $version"
mkdir "$work/cbr" "$work/all"
cp "$usr/share/doc/hx/examples/contest.cbr" "$work/cbr/"
cp "$usr/share/doc/hx/examples/contest.ALL" "$work/all/"
"$usr/bin/hxchart" --quiet "$work/cbr/contest.cbr" "$work/all/contest.ALL" >"$work/hxchart.log" 2>&1 ||
  { cat "$work/hxchart.log"; fail "installed hxchart on the installed examples"; }
cmp "$golden" "$work/cbr/contest.hx" || fail "the report of the installed Cabrillo example is not the golden one"

# hxwin, installed, offscreen with a log: still running after two seconds.
status=0
QT_QPA_PLATFORM=offscreen timeout 2 "$usr/bin/hxwin" "$work/all/contest.ALL" >"$work/hxwin.log" 2>&1 || status=$?
[ "$status" = 124 ] || { cat "$work/hxwin.log"; fail "installed hxwin ended with status $status instead of running"; }

# The desktop's own checks.
desktop-file-validate "$usr/share/applications/hxwin.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$usr"/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
for page in "$usr"/share/man/man1/hxchart.1.gz "$usr"/share/man/man1/hxwin.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings $page: $warnings"
done
rsvg-convert -w 64 -h 64 "$usr/share/icons/hicolor/scalable/apps/hxwin.svg" -o "$work/icon.png" ||
  fail "the icon does not render"
file "$work/icon.png" | grep -q "PNG image data, 64 x 64" || fail "the icon renders as $(file "$work/icon.png")"

# The MIME types that the desktop entry names are the ones the installed file
# defines: Cabrillo logs by name or by their first line, ALL logs by name.
desktop_types=$(sed -n 's/^MimeType=//p' "$usr/share/applications/hxwin.desktop")
[ "$desktop_types" = "text/x-cabrillo;text/x-mivo-all;" ] || fail "the desktop entry names '$desktop_types'"
mkdir -p "$work/xdg/mime/packages" "$work/home" "$work/mime"
cp "$usr"/share/mime/packages/*.xml "$work/xdg/mime/packages/"
update-mime-database "$work/xdg/mime" || fail "update-mime-database"
cp "$work/cbr/contest.cbr" "$work/all/contest.ALL" "$work/mime/"
cp "$work/all/contest.ALL" "$work/mime/lower.all"
printf 'START-OF-LOG: 3.0\r\nCALLSIGN: JA9XXZ\r\n' >"$work/mime/no-suffix"
printf 'CALLSIGN: JA9XXZ\r\nSTART-OF-LOG: 3.0\r\n' >"$work/mime/late-start"
cd "$work/mime"
types=$(XDG_DATA_DIRS=$work/xdg XDG_DATA_HOME=$work/home "$probe" contest.cbr no-suffix contest.ALL lower.all \
        late-start | tr '\n' ' ')
case "$types" in
  "text/x-cabrillo text/x-cabrillo text/x-mivo-all text/x-mivo-all text/x-"*) fail "MIME types: '$types': late-start is no log of ours" ;;
  "text/x-cabrillo text/x-cabrillo text/x-mivo-all text/x-mivo-all "*) ;;
  *) fail "MIME types of contest.cbr no-suffix contest.ALL lower.all: '$types'" ;;
esac
cd "$work"

# Remove: nothing of the package is left.
dpkg --root="$root" --log=/dev/null --purge hx >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
left=$(find "$usr" -mindepth 1 ! -type d 2>/dev/null || true)
[ -z "$left" ] || fail "left after removal: $left"
echo "package $version: installed, ran, validated and removed"

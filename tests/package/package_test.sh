#!/usr/bin/env bash
# The Debian packages as a user gets them: packed by CPack from this build,
# installed by dpkg into a scratch root (their dependencies checked against
# the packages installed on this machine), hxchart first and alone (no Qt, no
# X), then hxwin on top; their programs and their manual pages' examples run,
# the desktop entry, metainfo, manual pages, icon and MIME types checked by
# the tools the desktop uses, and removed again without a trace.
#   usage: package_test.sh BUILD_DIR MIME_PROBE GOLDEN_CBR_REPORT
# Exit 77 (skipped) when a tool is missing; `make test` installs them all.
set -euo pipefail
build=$1 probe=$2 golden=$3

for tool in cpack dpkg dpkg-shlibdeps file desktop-file-validate appstreamcli man rsvg-convert \
            update-mime-database gio setpriv; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (make test installs it)"; exit 77; }
done
if [ "$(id -u)" != 0 ]; then echo "SKIP: dpkg installs only as root"; exit 77; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Pack: one package per component.
cpack --config "$build/CPackConfig.cmake" -B "$work/pack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
chart_deb=$(echo "$work"/pack/hxchart_*.deb) win_deb=$(echo "$work"/pack/hxwin_*.deb)
[ -f "$chart_deb" ] && [ -f "$win_deb" ] || fail "not two packages: $(ls "$work/pack")"
version=$(dpkg-deb -f "$chart_deb" Version)

# A scratch root whose package database is this machine's, so that dpkg
# refuses a package when a dependency is missing.
new_root() {
  mkdir -p "$1/var/lib/dpkg/info" "$1/var/lib/dpkg/updates" "$1/var/lib/dpkg/triggers"
  cp /var/lib/dpkg/status "$1/var/lib/dpkg/status"
  touch "$1/var/lib/dpkg/available"
}
dpkg_in() { local r=$1; shift; dpkg --root="$r" --log=/dev/null "$@" >"$work/dpkg.log" 2>&1; }

# The window's package alone is refused: it needs the command line's.
new_root "$work/lone"
if dpkg_in "$work/lone" -i "$win_deb"; then fail "hxwin installed without hxchart"; fi
grep -q "depends on hxchart" "$work/dpkg.log" || { cat "$work/dpkg.log"; fail "hxwin refused for another reason"; }

# hxchart alone: no Qt and no X among its dependencies or its libraries.
root=$work/root
new_root "$root"
dpkg_in "$root" -i "$chart_deb" || { cat "$work/dpkg.log"; fail "dpkg -i hxchart"; }
usr=$root/usr
depends=$(dpkg-deb -f "$chart_deb" Depends)
if grep -Eiq 'qt|libx|libgl|font' <<<"$depends"; then fail "hxchart depends on $depends"; fi
if ldd "$usr/bin/hxchart" | grep -Eiq 'qt|libx|libgl'; then fail "hxchart links $(ldd "$usr/bin/hxchart")"; fi
[ ! -e "$usr/bin/hxwin" ] || fail "hxchart's package holds hxwin"

# hxchart, installed, on the installed examples (copied: each report is
# written next to its log); the Cabrillo report is the golden one.
out=$("$usr/bin/hxchart" --version)
[ "$out" = "hxchart (HX) $version" ] || fail "hxchart --version says '$out', the package is $version"
examples=$usr/share/doc/hxchart/examples
mkdir "$work/cbr" "$work/all"
cp "$examples/contest.cbr" "$work/cbr/"
cp "$examples/contest.ALL" "$work/all/"
"$usr/bin/hxchart" --quiet "$work/cbr/contest.cbr" "$work/all/contest.ALL" >"$work/hxchart.log" 2>&1 ||
  { cat "$work/hxchart.log"; fail "installed hxchart on the installed examples"; }
cmp "$golden" "$work/cbr/contest.hx" || fail "the report of the installed Cabrillo example is not the golden one"

# The manual pages' examples, as written, run by a normal user in a home of
# their own, with the installed files in place of /usr.
run_examples() {  # run_examples PAGE: every line of its EXAMPLES block
  local page=$1 home script
  home=$(mktemp -d /tmp/hx-home.XXXXXX)
  chmod 755 "$home"
  chown nobody "$home"
  script=$home/examples.sh
  {
    echo 'set -e'
    gzip -dc "$page" | sed -n '/^\.SH EXAMPLES/,/^\.SH /p' | sed -n '/^\.nf/,/^\.fi/p' | sed '/^\.[nf][fi]$/d' |
      sed -e 's/\\-/-/g' -e "s|/usr/share/doc/|$usr/share/doc/|g" -e "s|^hxchart |$usr/bin/hxchart |" \
          -e "s|^hxwin \(.*\)|QT_QPA_PLATFORM=offscreen timeout 2 $usr/bin/hxwin \1 \|\| [ \$? = 124 ]|"
  } >"$script"
  grep -q . <(sed 1d "$script") || fail "no example in $page"
  if ! setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$home" PATH=/usr/bin:/bin \
       sh "$script" >"$work/examples.log" 2>&1; then
    cat "$script" "$work/examples.log"
    fail "the examples of $(basename "$page") fail for a normal user"
  fi
  rm -rf "$home"
}
chmod 755 "$work"
run_examples "$usr/share/man/man1/hxchart.1.gz"

# The window's package on top.
dpkg_in "$root" -i "$win_deb" || { cat "$work/dpkg.log"; fail "dpkg -i hxwin"; }
out=$("$usr/bin/hxwin" --version)
[ "$out" = "hxwin (HX) $version" ] || fail "hxwin --version says '$out', the package is $version"
"$usr/bin/hxwin" --help | grep -q '^Usage: hxwin' || fail "hxwin --help"
run_examples "$usr/share/man/man1/hxwin.1.gz"

# hxwin, installed, offscreen with a log: still running after two seconds.
status=0
QT_QPA_PLATFORM=offscreen timeout 2 "$usr/bin/hxwin" "$work/all/contest.ALL" >"$work/hxwin.log" 2>&1 || status=$?
[ "$status" = 124 ] || { cat "$work/hxwin.log"; fail "installed hxwin ended with status $status instead of running"; }

# The desktop's own checks.
desktop-file-validate "$usr/share/applications/hxwin.desktop" || fail "desktop-file-validate"
appstreamcli validate "$usr"/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
for page in "$usr"/share/man/man1/hxchart.1.gz "$usr"/share/man/man1/hxwin.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings $page: $warnings"
done
rsvg-convert -w 64 -h 64 "$usr/share/icons/hicolor/scalable/apps/hxwin.svg" -o "$work/icon.png" ||
  fail "the icon does not render"
file "$work/icon.png" | grep -q "PNG image data, 64 x 64" || fail "the icon renders as $(file "$work/icon.png")"

# The MIME types that the desktop entry names are the ones the installed file
# defines. The database is built as the package's installation builds it:
# this machine's MIME definitions and the package's, compiled together. Each
# file's type is asked of Qt (Qt-based desktops) and of GIO (GTK-based ones).
desktop_types=$(sed -n 's/^MimeType=//p' "$usr/share/applications/hxwin.desktop")
[ "$desktop_types" = "text/x-cabrillo;text/x-mivo-all;" ] || fail "the desktop entry names '$desktop_types'"
mkdir -p "$work/xdg/mime/packages" "$work/home" "$work/mime"
cp /usr/share/mime/packages/*.xml "$usr"/share/mime/packages/*.xml "$work/xdg/mime/packages/"
update-mime-database "$work/xdg/mime" 2>"$work/mime.log" || { cat "$work/mime.log"; fail "update-mime-database"; }
cabrillo=$(printf 'START-OF-LOG: 3.0\r\nCALLSIGN: JA9XXZ\r\n')
while read -r name content expected; do
  case $content in
    cabrillo) printf '%s\n' "$cabrillo" ;;
    all) cat "$examples/contest.ALL" ;;
    late-start) printf 'CALLSIGN: JA9XXZ\r\nSTART-OF-LOG: 3.0\r\n' ;;
    text) printf '2026-12-13 12:00:00 daemon started\n' ;;
  esac >"$work/mime/$name"
  for asker in qt gio; do
    if [ $asker = qt ]; then
      got=$(XDG_DATA_DIRS=$work/xdg XDG_DATA_HOME=$work/home "$probe" "$work/mime/$name")
    else
      got=$(XDG_DATA_DIRS=$work/xdg XDG_DATA_HOME=$work/home gio info -a standard::content-type "$work/mime/$name" |
            sed -n 's/^ *standard::content-type: //p')
    fi
    [ "$got" = "$expected" ] || fail "MIME type of $name ($content) by $asker: $got, not $expected"
  done
done <<'TABLE'
JA9XXZ.log     cabrillo    text/x-cabrillo
JA9XXZ.LOG     cabrillo    text/x-cabrillo
contest.cbr    cabrillo    text/x-cabrillo
JA9XXZ         cabrillo    text/x-cabrillo
contest.ALL    all         text/x-mivo-all
lower.all      all         text/x-mivo-all
daemon.log     text        text/x-log
late-start     late-start  text/plain
TABLE

# Remove: nothing of the package is left.
dpkg_in "$root" --purge hxwin hxchart || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
left=$(find "$usr" -mindepth 1 ! -type d 2>/dev/null || true)
[ -z "$left" ] || fail "left after removal: $left"
echo "packages hxchart and hxwin $version: installed, ran, validated and removed"

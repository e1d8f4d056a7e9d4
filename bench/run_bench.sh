#!/usr/bin/env bash
# make bench: times hxchart against `wc -l` and an awk count on large synthetic
# logs (warm page cache, medians), reports its peak memory and the cost of
# detection, and checks that its reports equal those of the plain line-by-line
# reference count. Usage: bench/run_bench.sh BUILD_DIR
#
# Settings (environment): BENCH_SEED (1), BENCH_BYTES (1000000000), BENCH_RUNS
# (9, so that a few slow runs move no median; awk runs 3 times at most),
# BENCH_LONG_LINE (268435456, bytes of the long second line).
set -euo pipefail

build=${1:-build}
seed=${BENCH_SEED:-1}
bytes=${BENCH_BYTES:-1000000000}
runs=${BENCH_RUNS:-9}
awk_runs=$(( runs < 3 ? runs : 3 ))
long_line=${BENCH_LONG_LINE:-268435456}

gen=$build/bench/hxbench_gen
ref=$build/bench/hxbench_ref
detect=$build/bench/hxbench_detect
hx=$build/hxchart
[ -x "$hx" ] || hx=$build/cli/hxchart
for tool in "$gen" "$ref" "$detect" "$hx"; do
  [ -x "$tool" ] || { echo "bench: $tool is missing; build the targets hxchart and hxbench_gen first" >&2; exit 2; }
done
logs=$build/bench-logs
mkdir -p "$logs"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A log made by the generator, reused while its stamp (generator version and
# arguments) is unchanged.
make_log() {
  local path=$1; shift
  local stamp
  stamp="$("$gen" --version) $*"
  if [ -f "$path" ] && [ -f "$path.stamp" ] && [ "$(cat "$path.stamp")" = "$stamp" ]; then
    return
  fi
  echo "generating $path ($*)" >&2
  rm -f "$path" "$path.stamp"
  "$gen" "$@" "$path"
  # On disk before any timing: write-back would slow the reports' fsync.
  sync "$path"
  echo "$stamp" > "$path.stamp"
}

all_big=$logs/all_${bytes}b_s$seed.ALL
cab_big=$logs/cab_${bytes}b_s$seed.cbr
all_real=$logs/all_5000l_s$seed.ALL
cab_real=$logs/cab_any_5000l_s$seed.cbr
all_small=$logs/all_100000l_s$seed.ALL
cab_small=$logs/cab_100000l_s$seed.cbr
cab_any=$logs/cab_any_${bytes}b_s$seed.cbr
long=$logs/long_${long_line}b_s$seed.ALL
adif_big=$logs/adif_${bytes}b_s$seed.adi
adif_real=$logs/adif_5000l_s$seed.adi
make_log "$all_big" --format all --bytes "$bytes" --seed "$seed"
make_log "$cab_big" --format cabrillo --bytes "$bytes" --seed "$seed"
make_log "$all_real" --format all --lines 5000 --seed "$seed"
make_log "$cab_real" --format cabrillo --columns any --lines 5000 --seed "$seed"
make_log "$all_small" --format all --lines 100000 --seed "$seed"
make_log "$cab_small" --format cabrillo --lines 100000 --seed "$seed"
make_log "$cab_any" --format cabrillo --columns any --bytes "$bytes" --seed "$seed"
make_log "$long" --format all --lines 1000 --long-line "$long_line" --seed "$seed"
make_log "$adif_big" --format adif --bytes "$bytes" --seed "$seed"
make_log "$adif_real" --format adif --lines 5000 --seed "$seed"

# What an operator might write instead: QSOs per band and hour with awk.
awk_all='NR > 1 && substr($0, 12, 2) ~ /^[0-2][0-9]$/ { n[substr($0, 67, 3) " " substr($0, 12, 2)]++ }
END { for (k in n) t += n[k]; print t + 0 }'
# ADIF: records per band and hour (each record on one line, as exported).
awk_adif='match($0, /<TIME_ON:6>[0-9][0-9]/) { h = substr($0, RSTART + 11, 2); b = "";
  if (match($0, /<BAND:[0-9]+>[0-9a-z.]+/)) b = substr($0, RSTART, RLENGTH); n[b " " h]++ }
END { for (k in n) t += n[k]; print t + 0 }'
awk_cab='toupper(substr($0, 1, 4)) == "QSO:" && $5 ~ /^[0-9][0-9][0-9][0-9]$/ { n[$2 " " substr($5, 1, 2)]++ }
END { for (k in n) t += n[k]; print t + 0 }'

# Wall seconds of one run of a command, its output thrown away; every command
# is started the same way, so that their start-up costs compare.
wall() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null
  t1=$(date +%s%N)
  echo "$(( t1 - t0 ))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Peak resident memory of hxchart on a log, in KiB.
peak_rss() {
  /usr/bin/time -v -o "$scratch/time" "$hx" "$1" > /dev/null
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$scratch/time"
}

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f s", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf 'HX benchmark: %s, %s cores, %s\n' \
  "$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)" "$(nproc)" "$(uname -r)"
printf 'warm page cache; medians of %s runs (awk: %s); wc -l and hxchart timed in alternating pairs\n\n' \
  "$runs" "$awk_runs"
printf '%-22s %8s %10s %10s %10s %10s %8s %8s %10s\n' \
  log size lines "wc -l" awk hxchart "hx/wc" "awk/hx" "peak RSS"

failed=0
row() {
  local label=$1 log=$2 script=$3
  cat "$log" > /dev/null  # into the page cache
  # One untimed run of each, then the timed rounds.
  wc -l "$log" > /dev/null
  "$hx" "$log" > /dev/null
  : > "$scratch/wc"; : > "$scratch/awk"; : > "$scratch/hx"
  local r
  # wc -l and hxchart in pairs, each pair in the other order than the last, so
  # that neither always runs right after the other; awk after them.
  for (( r = 1; r <= runs; r++ )); do
    if (( r % 2 )); then
      wall wc -l "$log" >> "$scratch/wc"
      wall "$hx" "$log" >> "$scratch/hx"
    else
      wall "$hx" "$log" >> "$scratch/hx"
      wall wc -l "$log" >> "$scratch/wc"
    fi
  done
  for (( r = 1; r <= awk_runs; r++ )); do
    wall awk "$script" "$log" >> "$scratch/awk"
  done
  local t_wc t_awk t_hx lines size rss
  t_wc=$(median < "$scratch/wc")
  t_awk=$(median < "$scratch/awk")
  t_hx=$(median < "$scratch/hx")
  lines=$(wc -l < "$log")
  size=$(du -h --apparent-size "$log" | cut -f1)
  rss=$(peak_rss "$log")
  printf '%-22s %8s %10s %10s %10s %10s %8s %8s %6.1f MiB\n' "$label" "$size" "$lines" \
    "$(seconds "$t_wc")" "$(seconds "$t_awk")" "$(seconds "$t_hx")" \
    "$(ratio "$t_hx" "$t_wc")" "$(ratio "$t_awk" "$t_hx")" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
}

row "ALL" "$all_big" "$awk_all"
row "Cabrillo" "$cab_big" "$awk_cab"
row "Cabrillo, any columns" "$cab_any" "$awk_cab"
row "ALL" "$all_small" "$awk_all"
row "Cabrillo" "$cab_small" "$awk_cab"
row "ALL, long line 2" "$long" "$awk_all"
row "ALL, 5 000 QSOs" "$all_real" "$awk_all"
row "Cabrillo, 5 000, any" "$cab_real" "$awk_cab"
row "ADIF" "$adif_big" "$awk_adif"
row "ADIF, 5 000 QSOs" "$adif_real" "$awk_adif"

# The committee row: 3,000 real-size logs in 50 folders, counted in one run.
tree_tool=$build/bench/hxbench_tree
tree=$logs/tree_3000_s$seed
tree_stamp="$("$gen" --version) tree 3000"
if [ ! -f "$tree.stamp" ] || [ "$(cat "$tree.stamp")" != "$tree_stamp" ]; then
  echo "generating $tree (3000 logs)" >&2
  rm -rf "$tree" "$tree.stamp"
  "$tree_tool" 3000 "$tree"
  sync
  echo "$tree_stamp" > "$tree.stamp"
fi
find "$tree" -type f \( -name '*.ALL' -o -name '*.cbr' \) | sort > "$scratch/list"
# What a committee might script: one awk per log, QSOs per band and hour.
awk_log='FNR == 1 { cab = FILENAME ~ /\.cbr$/ }
!cab && FNR > 1 && substr($0, 12, 2) ~ /^[0-2][0-9]$/ { n[substr($0, 67, 3) " " substr($0, 12, 2)]++ }
cab && toupper(substr($0, 1, 4)) == "QSO:" && $5 ~ /^[0-9][0-9][0-9][0-9]$/ { n[$2 " " substr($5, 1, 2)]++ }
END { for (k in n) t += n[k]; print t + 0 }'
batch_runs=${BENCH_BATCH_RUNS:-5}
xargs -a "$scratch/list" cat > /dev/null
"$hx" --quiet -j 2 --recursive "$tree" > /dev/null
: > "$scratch/cat"; : > "$scratch/j1"; : > "$scratch/j2"; : > "$scratch/j2new"; : > "$scratch/j2changed"
# Each round: the reports up to date (what a committee's next run over the
# same logs finds), every report changed (another --shift), and a first run
# with no report yet; each round ends with the reports up to date again.
for (( r = 1; r <= batch_runs; r++ )); do
  wall xargs -a "$scratch/list" cat >> "$scratch/cat"
  wall "$hx" --quiet -j 1 --recursive "$tree" >> "$scratch/j1"
  wall "$hx" --quiet -j 2 --recursive "$tree" >> "$scratch/j2"
  wall "$hx" --quiet -j 2 --shift 1 --recursive "$tree" >> "$scratch/j2changed"
  find "$tree" -name '*.hx' -delete
  sync
  wall "$hx" --quiet -j 2 --recursive "$tree" >> "$scratch/j2new"
done
t_cat=$(median < "$scratch/cat"); t_j1=$(median < "$scratch/j1"); t_j2=$(median < "$scratch/j2")
t_j2new=$(median < "$scratch/j2new"); t_j2changed=$(median < "$scratch/j2changed")
t_awk=$(wall xargs -a "$scratch/list" -n 1 awk "$awk_log")
syncs=$(strace -f -c -e trace=fsync,fdatasync,syncfs,sync "$hx" --quiet -j 2 --shift 1 --recursive "$tree" 2>&1 >/dev/null |
        awk '$NF ~ /^(fsync|fdatasync|syncfs|sync)$/ { printf "%s%s %s", sep, $4, $NF; sep = ", " }')
"$hx" --quiet -j 2 --recursive "$tree" > /dev/null
echo
printf 'committee batch: %s logs, %s in 50 folders; medians of %s runs (awk once)\n' \
  "$(wc -l < "$scratch/list")" "$(du -sh --apparent-size "$tree" | cut -f1)" "$batch_runs"
printf '  %-44s %10s %10s\n' "" wall "x cat"
printf '  %-44s %10s %10s\n' "cat of every log" "$(seconds "$t_cat")" 1.00
printf '  %-44s %10s %10s\n' "hxchart -j 1 --recursive, reports up to date" "$(seconds "$t_j1")" "$(ratio "$t_j1" "$t_cat")"
printf '  %-44s %10s %10s\n' "hxchart -j 2 --recursive, reports up to date" "$(seconds "$t_j2")" "$(ratio "$t_j2" "$t_cat")"
printf '  %-44s %10s %10s\n' "hxchart -j 2 --recursive, no report yet" "$(seconds "$t_j2new")" "$(ratio "$t_j2new" "$t_cat")"
printf '  %-44s %10s %10s\n' "hxchart -j 2 --recursive, every report changed" "$(seconds "$t_j2changed")" "$(ratio "$t_j2changed" "$t_cat")"
printf '  %-44s %10s %10s   (%s x hxchart -j 2)\n' "awk, once per log" "$(seconds "$t_awk")" \
  "$(ratio "$t_awk" "$t_cat")" "$(ratio "$t_awk" "$t_j2")"
printf '  sync calls of hxchart -j 2 over the 3000 logs, every report changed: %s\n' "${syncs:-none}"
printf '  file system: %s\n' "$(findmnt -n -o FSTYPE,OPTIONS --target "$tree" 2>/dev/null || echo unknown)"

# Under wine, when the Windows build is there (make win): hxchart.exe on the
# 5,000-QSO log against wine's own start-up of a hello-world program, and the
# committee batch against the Linux figure above.
win_hx=${BENCH_WIN_BUILD:-build-win}/hxchart.exe
wine=/usr/lib/wine/wine64
if [ -x "$wine" ] && [ -f "$win_hx" ] && command -v x86_64-w64-mingw32-gcc-posix > /dev/null; then
  # wine takes only an absolute prefix.
  export WINEPREFIX=${BENCH_WINEPREFIX:-$(cd "$(dirname "$win_hx")" && pwd)/wineprefix} WINEDEBUG=-all LC_ALL=C.UTF-8
  printf 'int main(void) { return 0; }\n' > "$scratch/hello.c"
  x86_64-w64-mingw32-gcc-posix -O2 -static -o "$scratch/hello.exe" "$scratch/hello.c"
  "$wine" "$scratch/hello.exe"  # the wine server up before the first timing
  "$wine" "$win_hx" --quiet -j 2 --recursive "$tree" > /dev/null
  : > "$scratch/whello"; : > "$scratch/w5000"; : > "$scratch/wj2"
  for (( r = 1; r <= runs; r++ )); do
    wall "$wine" "$scratch/hello.exe" >> "$scratch/whello"
    wall "$wine" "$win_hx" --quiet "$all_real" >> "$scratch/w5000"
  done
  for (( r = 1; r <= batch_runs; r++ )); do
    wall "$wine" "$win_hx" --quiet -j 2 --recursive "$tree" >> "$scratch/wj2"
  done
  # The same batch with the wine server and the program on one processor:
  # on a virtual machine each round trip to the server across processors
  # waits for the other processor to wake, which this row leaves out.
  wineserver=/usr/lib/wine/wineserver64
  : > "$scratch/wj2one"
  if command -v taskset > /dev/null && [ -x "$wineserver" ]; then
    "$wineserver" -k 2> /dev/null || true
    "$wineserver" -w 2> /dev/null || true
    taskset -c 0 "$wineserver" -p
    taskset -c 0 "$wine" "$scratch/hello.exe"
    for (( r = 1; r <= batch_runs; r++ )); do
      wall taskset -c 0 "$wine" "$win_hx" --quiet -j 2 --recursive "$tree" >> "$scratch/wj2one"
    done
    "$wineserver" -k 2> /dev/null || true
  fi
  t_whello=$(median < "$scratch/whello"); t_w5000=$(median < "$scratch/w5000"); t_wj2=$(median < "$scratch/wj2")
  echo
  printf 'under wine (%s): medians of %s runs (batch: %s)\n' "$("$wine" --version 2>/dev/null || echo wine64)" "$runs" "$batch_runs"
  printf '  %-52s %10s\n' "hello-world .exe (wine's start-up)" "$(seconds "$t_whello")"
  printf '  %-52s %10s   (%s x start-up; goal 2)\n' "hxchart.exe, 5 000 QSOs" "$(seconds "$t_w5000")" \
    "$(ratio "$t_w5000" "$t_whello")"
  printf '  %-52s %10s   (%s x Linux; goal 3)\n' "hxchart.exe -j 2 --recursive, committee, up to date" \
    "$(seconds "$t_wj2")" "$(ratio "$t_wj2" "$t_j2")"
  if [ -s "$scratch/wj2one" ]; then
    t_wj2one=$(median < "$scratch/wj2one")
    printf '  %-52s %10s   (%s x Linux)\n' "the same, wine server and program on one processor" \
      "$(seconds "$t_wj2one")" "$(ratio "$t_wj2one" "$t_j2")"
  fi
  "$hx" --quiet -j 2 --recursive "$tree" > /dev/null
fi

echo
det=$("$detect" "$all_big" 1001)
echo "detection (check_log_type) on the $(du -h --apparent-size "$all_big" | cut -f1) ALL log, identifying line first: $det"

# The window: from a click on 実行 to the result window painted (offscreen),
# counting, analysis, tables and pictures included; a copy of each log, so
# that its report lands in the scratch folder.
window=$build/bench/hxbench_window
if [ -x "$window" ]; then
  echo
  for log in "$all_real" "$cab_real" "$all_small" "$cab_small"; do
    cp "$log" "$scratch/$(basename "$log")"
    QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 "$window" --runs "$runs" "$scratch/$(basename "$log")" 2>/dev/null |
      sed "s|$scratch/|window: |"
  done
fi

# The reports must be those of the plain reference reading (line by line;
# an ADIF export as a whole text, each value by its declared length).
echo
for log in "$all_big" "$cab_big" "$cab_any" "$all_small" "$cab_small" "$long" "$all_real" "$cab_real" \
           "$adif_big" "$adif_real"; do
  report=${log%????}.hx
  rm -f "$report"
  out=$("$hx" "$log" | head -n 1)
  want=$("$ref" "$log" "$scratch/reference.hx")
  if cmp -s "$report" "$scratch/reference.hx"; then
    printf 'report of %s: identical to the reference count (%s)\n' "$(basename "$log")" "$want"
  else
    printf 'report of %s: DIFFERS from the reference count (%s; hxchart: %s)\n' "$(basename "$log")" "$want" "$out"
    cmp "$report" "$scratch/reference.hx" || true
    failed=1
  fi
done
exit $failed

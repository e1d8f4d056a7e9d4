#!/usr/bin/env bash
# Proves README's two commands on a bare machine: makes a minimal Debian 12
# root (debootstrap --variant=minbase, from this machine's own apt mirror),
# clones this repository into it, checks that a normal user is shown the one
# sudo line, then runs both commands as root. Prints the time of each step;
# exits 0 when both commands pass.
#   usage (as root): tools/fresh-machine-check.sh [--keep]
# --keep leaves the root (its path is printed) instead of removing it. Only
# committed work is tried: the repository is cloned, not copied.
set -euo pipefail

keep=0
case "${1:-}" in
  --keep) keep=1 ;;
  "") ;;
  *) echo "usage: $0 [--keep]" >&2; exit 2 ;;
esac
[ "$(id -u)" = 0 ] || { echo "$0: needs root (debootstrap, chroot, mount)" >&2; exit 2; }

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
bash "$repo/.ci/deps" fresh

human() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
step() { printf '%-58s %s\n' "$1" "$(human "$2")"; }

# The two commands, as README's first shell block writes them.
mapfile -t commands < <(awk '/^```sh$/ { inside = 1; next } inside && /^```/ { exit }
                             inside { sub(/[ \t]*#.*/, ""); if ($0 != "") print }' "$repo/README.md")
[ "${#commands[@]}" = 2 ] || { echo "$0: README's first shell block holds ${#commands[@]} commands, not 2" >&2; exit 1; }

# The Debian archive this machine installs from: the URI of the source that
# serves the suite bookworm itself (one-line .list or deb822 .sources files).
mirror=$( { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
         awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++;
                            if ($(i + 1) == "bookworm") { print $i; exit } }')
if [ -z "$mirror" ]; then
  mirror=$( { cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
           awk 'BEGIN { RS = ""; FS = "\n" }
                { uri = ""; ok = 0
                  for (i = 1; i <= NF; i++) {
                    if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); uri = u[2] }
                    if ($i ~ /^Suites:/) { n = split($i, s, /[ \t]+/); for (j = 2; j <= n; j++) if (s[j] == "bookworm") ok = 1 }
                  }
                  if (ok && uri != "") { print uri; exit } }')
fi
[ -n "$mirror" ] || { echo "$0: no apt source for bookworm in /etc/apt/sources.list*" >&2; exit 1; }

root=$(mktemp -d /var/tmp/hx-fresh.XXXXXX)
chmod 755 "$root"  # the root directory of the new system
mounted=()
cleanup() {
  local m
  rm -f "$root.log"
  for ((m = ${#mounted[@]} - 1; m >= 0; m--)); do umount -R "${mounted[m]}" 2>/dev/null || umount -lR "${mounted[m]}" || true; done
  if [ "$keep" = 1 ]; then
    echo "root kept: $root"
  elif findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "$0: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
trap "exit 130" INT TERM HUP

echo "mirror: $mirror"
echo "commit: $(git -C "$repo" log -1 --format='%h %s')"
begin=$SECONDS
start=$SECONDS
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -n 30 "$root.log" >&2; exit 1; }
step "debootstrap --variant=minbase bookworm" $((SECONDS - start))
for tool in make git; do
  if chroot "$root" sh -c "command -v $tool" >/dev/null; then echo "note: the bare root has $tool"; fi
done

mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounted+=("$root/dev")
mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

in_root() {  # in_root USER DIR COMMAND: runs COMMAND with sh in DIR of the root, as USER
  chroot --userspec="$1:$1" "$root" env -i HOME="$( [ "$1" = root ] && echo /root || echo "/home/$1")" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb \
    sh -c "cd '$2' && $3"
}

# A normal user: the first command installs nothing and names the sudo line,
# make included.
chroot "$root" useradd -m newcomer
git clone -q "$repo" "$root/home/newcomer/hx"
chroot "$root" chown -R newcomer:newcomer /home/newcomer/hx
status=0
said=$(in_root newcomer /home/newcomer/hx "${commands[0]}" 2>&1) || status=$?
echo "as a normal user: ${commands[0]} -> exit $status"
printf '  %s\n' "$said"
if [ "$status" = 0 ] || ! grep -q '^missing packages; run: sudo .*\bmake\b' <<<"$said"; then
  echo "FAIL: a normal user is not shown the sudo line with make" >&2
  exit 1
fi

# Root: both commands on a clone of their own.
git clone -q "$repo" "$root/root/hx"
for c in "${commands[@]}"; do
  start=$SECONDS
  log=$root/root/$(tr -c 'a-z' '_' <<<"$c").log
  if ! in_root root /root/hx "$c" >"$log" 2>&1; then
    tail -n 40 "$log"
    step "FAIL as root: $c" $((SECONDS - start))
    exit 1
  fi
  step "as root: $c" $((SECONDS - start))
  grep -E "QSOs|tests passed" "$log" | head -n 3 | sed "s/^/  /"
done
step "all of it" $((SECONDS - begin))
echo "both README commands passed on a bare minimal Debian 12 root"

#!/bin/sh
# Front door for a bare Debian machine: installs what a make target needs
# (make itself included), then runs that target.
#   ./hx.sh run    build both programs, count examples/contest.ALL, print its report
#   ./hx.sh test   build everything and run every test
# Any other make target (asan, tsan, deb, bench, fuzz, gui) works the same way.
# As root the missing Debian packages are installed; as a normal user the one
# `sudo apt-get install` line that is needed is printed instead.
set -eu
cd "$(dirname "$0")"

target=${1:-}
case "$target" in
  run|gui) set_name=run ;;
  test|asan|tsan) set_name="test" ;;
  deb|bench|fuzz) set_name=$target ;;
  *)
    echo "usage: ./hx.sh run|test|asan|tsan|deb|bench|fuzz|gui" >&2
    exit 2 ;;
esac
shift

# .ci/deps is the one list of packages per set; make is in every set.
bash .ci/deps "$set_name"
exec make "$target" "$@"

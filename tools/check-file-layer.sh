#!/usr/bin/env bash
# Fails when a file of the core, the analysis, the charts or the command line
# other than the file layer's two sides (log_reader/os_files_*.cpp) reaches
# the system directly: a POSIX or Windows header, or a call only those give.
#   usage: tools/check-file-layer.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
pattern='#include <(unistd|fcntl|dirent|signal|poll|pthread|windows|io|direct|csignal)\.?h?>|#include <sys/|\b(pread|pwrite|lstat|fstatat|realpath|readlink|openat|unlinkat|renameat|linkat|fsync|syncfs|isatty|getpid)\(|(^|[^A-Za-z0-9_])::(open|close|read|write|stat|fstat|kill|signal)\('
if found=$(grep -rnE "$pattern" log_reader breakdown analysis charts cli --include='*.cpp' --include='*.h' |
           grep -v '^log_reader/os_files_\(posix\|win32\)\.cpp:' | grep -vE '^[^:]+:[0-9]+:\s*//'); then
  echo "System calls outside the file layer (log_reader/include/os_files.h):" >&2
  echo "$found" >&2
  exit 1
fi

#!/usr/bin/env bash
# Shows that the source layer's warm path makes no system call: compares the
# system-call totals of 1,000 and 1,000,000 rounds per thread, on one thread
# and on eight (see ../strace-rounds.sh). Each round is a canonicalPath,
# readContents, SourceDirectoryIndex::contains, lastWriteTime and
# findInMemorySource on a warm cache.
# Usage: strace-check.sh [path/to/sources_warm_loop]
set -euo pipefail
here=$(dirname "$0")
exec "$here/../strace-rounds.sh" "${1:-$here/../../build/bin/sources_warm_loop}" 1000 1000000 64 \
  "system calls" "warm path"

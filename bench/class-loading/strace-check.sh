#!/usr/bin/env bash
# Shows that warm class loads (library classes into a new root, every cache
# current) touch no file: counts the calls on files and descriptors with 10
# and with 1,000 warm rounds per thread, on one thread and on eight (see
# ../strace-rounds.sh). The memory of the new roots is not counted: the
# allocator's calls grow with the rounds.
# Usage: strace-check.sh [path/to/class_loading_loop]
set -euo pipefail
here=$(dirname "$0")
exec "$here/../strace-rounds.sh" "${1:-$here/../../build/bin/class_loading_loop}" 10 1000 16 \
  "file and descriptor calls" "warm loads" -e trace=%file,read,pread64,close,getdents64

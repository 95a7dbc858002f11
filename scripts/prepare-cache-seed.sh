#!/usr/bin/env bash
# Prepares the cache seed of an installation or a build tree: the standard
# library compiled once by its own zolvw, ready to be copied into each user's
# empty cache on the first launch instead of compiled there.
#   prepare-cache-seed.sh PATH/bin/zolvw
# The seed is PATH/cache-seed, beside the library root PATH/lib, where zolvw
# looks for it: abi.txt (the compiler ABI the objects were built for) and lib/
# (the library cache's objects and generated generic sources). It replaces an
# older seed whole. zolvw copies it only while its ABI matches and the tree is
# owned by root or the user and writable by no one else; a library source
# newer than its seeded object is compiled again as usual.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: prepare-cache-seed.sh PATH/bin/zolvw" >&2
  exit 2
fi
zolvw=$(realpath "$1")
prefix=$(dirname "$(dirname "$zolvw")")
if [ ! -d "$prefix/lib/zolv" ]; then
  echo "prepare-cache-seed.sh: no standard library at $prefix/lib/zolv" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '# Compiles nothing of its own: the first launch compiles the library.\n' > "$work/seed.zv"
# The library that zolvw finds beside itself, into a cache of its own, every
# unit of it (a first launch otherwise compiles each unit when a program
# first needs it).
env -u ZOLV_HOME -u ZLASSPATH -u ZOLVPATH -u XDG_CACHE_HOME HOME="$work" ZOLV_CACHE_HOME="$work/cache" \
  ZOLV_PREPARE_WHOLE_LIBRARY=1 \
  "$zolvw" "$work/seed.zv" </dev/null >/dev/null
shopt -s nullglob
libraries=("$work"/cache/*/lib/*/)
stamps=("$work"/cache/*/.zolv-compiler-abi)
if [ ${#libraries[@]} -ne 1 ] || [ ${#stamps[@]} -ne 1 ]; then
  echo "prepare-cache-seed.sh: zolvw left no single library cache in $work/cache" >&2
  exit 1
fi
abi=$(head -n 1 "${stamps[0]}")
fresh="$prefix/.cache-seed.new.$$"
rm -rf "$fresh"
mkdir -p "$fresh/lib"
(cd "${libraries[0]}" && find . -type f \( -name '*.o' -o -name '*.zv' \) -print0 |
  xargs -0 -r cp --parents -p -t "$fresh/lib")
printf '%s\n' "$abi" > "$fresh/abi.txt"
chmod -R go-w "$fresh"
rm -rf "$prefix/cache-seed"
mv "$fresh" "$prefix/cache-seed"
echo "prepare-cache-seed.sh: $(find "$prefix/cache-seed/lib" -name '*.o' | wc -l) objects in $prefix/cache-seed (ABI $abi)"

#!/bin/sh
# Checks of zolv-parse-dump, run by CTest.
#   parse_dump_check.sh golden TOOL SOURCE STEM   the dump equals STEM.tree then STEM.context
#   parse_dump_check.sh exit-codes TOOL           0 parsed, 1 compile error, 2 usage or unreadable file
#   parse_dump_check.sh case TOOL SOURCE          SOURCE parses, or (with SOURCE's .err beside it)
#                                                 fails with that line, its path as the tool is given it
set -u
mode=$1
tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "parse_dump_check: $*" >&2
  exit 1
}

case "$mode" in
golden)
  # A fresh home and cache: a library cache left by earlier runs would
  # answer from compiled metadata instead of the sources.
  HOME="$work" ZOLV_CACHE_HOME="$work/cache" "$tool" "$3" > "$work/out" || fail "the tool failed on $3"
  cat "$4.tree" "$4.context" | diff -u - "$work/out" || fail "dump of $3 differs from its golden files"
  ;;
case)
  dir=$(dirname "$3")
  name=$(basename "$3")
  expected="$dir/${name%.zv}.err"
  cd "$dir" || exit 1
  HOME="$work" ZOLV_CACHE_HOME="$work/cache" "$tool" "$name" > "$work/out" 2> "$work/err"; code=$?
  if [ -f "$expected" ]; then
    [ "$code" -eq 1 ] || fail "$name exits $code, expected 1"
    head -n 1 "$work/err" | diff -u "$expected" - || fail "$name is refused with another message"
  else
    [ "$code" -eq 0 ] || fail "$name exits $code: $(cat "$work/err")"
  fi
  ;;
exit-codes)
  cd "$work" || exit 1
  printf 'x = 1\n' > Good.zv
  printf 'x = 1\nif:\n    f()\n' > Bad.zv
  "$tool" Good.zv > out 2> err; code=$?
  [ "$code" -eq 0 ] || fail "a good file exits $code"
  grep -qx 'var x as auto = 1' out || fail "a good file prints no tree"
  "$tool" Bad.zv > out 2> err; code=$?
  [ "$code" -eq 1 ] || fail "a syntax error exits $code"
  grep -qx 'Bad.zv:2:1: if statement requires a condition' err || fail "a syntax error prints: $(cat err)"
  "$tool" Missing.zv > out 2> err; code=$?
  [ "$code" -eq 2 ] || fail "an unreadable file exits $code"
  "$tool" > out 2> err; code=$?
  [ "$code" -eq 2 ] || fail "no file exits $code"
  "$tool" Good.zv Bad.zv > out 2> err; code=$?
  [ "$code" -eq 2 ] || fail "two files exit $code"
  "$tool" -zp > out 2> err; code=$?
  [ "$code" -eq 2 ] || fail "-zp without a value exits $code"
  "$tool" -zp "$work" Good.zv > out 2> err; code=$?
  [ "$code" -eq 0 ] || fail "-zp with a class path exits $code"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac

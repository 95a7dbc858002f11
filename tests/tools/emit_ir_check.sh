#!/bin/sh
# emit_ir_check.sh EMITTER PROGRAM TOOLS_DIR [OPTION]: the program's module
# (written by EMITTER [OPTION] PROGRAM) must be accepted by llvm-as and the
# verifier and match the CHECK lines of the program.
set -e
emitter=$1
program=$2
tools=$3
option=$4
module=$(mktemp)
trap 'rm -f "$module"' EXIT
"$emitter" $option "$program" > "$module"
"$tools/llvm-as" -o /dev/null "$module"
"$tools/opt" -passes=verify -disable-output "$module"
"$tools/FileCheck" "$program" < "$module"

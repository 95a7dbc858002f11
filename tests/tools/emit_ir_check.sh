#!/bin/sh
# emit_ir_check.sh EMITTER PROGRAM TOOLS_DIR: the program's module must be
# accepted by llvm-as and the verifier and match the CHECK lines of the program.
set -e
emitter=$1
program=$2
tools=$3
module=$(mktemp)
trap 'rm -f "$module"' EXIT
"$emitter" "$program" > "$module"
"$tools/llvm-as" -o /dev/null "$module"
"$tools/opt" -passes=verify -disable-output "$module"
"$tools/FileCheck" "$program" < "$module"

#!/usr/bin/env bash
# Installs what is missing, builds zolvw in build/ and runs it on an example
# (examples/hello.zv).
# Only zolvw and its cache seed (the library compiled once, for first
# launches) are built; the folder's other options stay as they were, so a
# developer's build/ keeps its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target zolvw zolv_cache_seed
./build/bin/zolvw --version
./build/bin/zolvw examples/hello.zv

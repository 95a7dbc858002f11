#!/usr/bin/env bash
# Installs what is missing, builds zolvw and runs it on an example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLV_BUILD_TESTS=OFF -DZOLV_BUILD_BENCH=OFF
cmake --build build --parallel "$(nproc)" --target zolvw
./build/bin/zolvw --version
./build/bin/zolvw --help

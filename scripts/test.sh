#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs the tests. Arguments go to cmake, e.g.
# scripts/test.sh -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)"

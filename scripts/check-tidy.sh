#!/usr/bin/env bash
# Fails when clang-tidy's bug-finding checks (.clang-tidy) find anything in the library's own
# sources. Configures a clang build folder for its compile commands (first argument, default
# build-tidy/) and checks every source of api/, Landmark_Tracker/, beauty/, common/ and platform/.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-tidy}"
tidy=$(command -v clang-tidy-14 || command -v clang-tidy) || { echo "no clang-tidy"; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DLUMESSE_BUILD_TOOLS=OFF -DLUMESSE_BUILD_BENCHMARKS=OFF -DLUMESSE_BUILD_EXAMPLES=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }

# The compile commands name each source once per line as "file": "<path>".
root=$(pwd)
grep -o '"file": "[^"]*"' "$build/compile_commands.json" | sed 's/^"file": "//; s/"$//' |
  grep -E "^$root/(api|Landmark_Tracker|beauty|common|platform)/" | sort -u >"$build/tidy-sources.txt"
echo "$(wc -l <"$build/tidy-sources.txt") sources"
# One process per source, as many at once as there are cores; any finding is an error.
xargs -P "$(nproc)" -n 1 "$tidy" -p "$build" --quiet <"$build/tidy-sources.txt" >"$build/tidy.log" 2>&1 ||
  { grep -E '(warning|error):' "$build/tidy.log" | sort -u; exit 1; }
echo "clang-tidy: no findings"

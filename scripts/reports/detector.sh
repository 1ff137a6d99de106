#!/usr/bin/env bash
# The face detector's accuracy on the corpus's check folders, with the shipped model.
# Arguments: the corpus folder and the build folder.
set -euo pipefail
corpus=$1
build=$2
cmake --build "$build" --target fd_report
"$build/tools/fd_report/fd_report" "$corpus"

#!/usr/bin/env bash
# The landmark models' accuracy on the corpus's check faces, through the landmark front end.
# Arguments: the corpus folder and the build folder.
set -euo pipefail
corpus=$1
build=$2
cmake --build "$build" --target ld_report
"$build/tools/ld_report/ld_report" "$corpus"

#!/usr/bin/env bash
# What a host gets from the whole library on the corpus (preview faces in four orientations,
# their points, backgrounds on both roads), with the shipped models.
# Arguments: the corpus folder and the build folder.
set -euo pipefail
corpus=$1
build=$2
cmake --build "$build" --target lumesse_report
LUMESSE_LOG=none "$build/tools/lumesse_report/lumesse_report" "$corpus" | grep -v '^DETECT$'

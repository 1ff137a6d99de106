#!/usr/bin/env bash
# Fails when a source of the library includes a header of a room that it may not see. Includes point
# one way: api -> tracking -> face_detection, image_process, landmark -> Src_PoseOverall; api -> beauty;
# every room -> common -> platform. The face engine and beauty never see each other, and the frame
# primitives (api/primitives) and the image library (image_process), whose names clash, never meet.
#
#   scripts/check-includes.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Each room, most specific first, and the rooms whose headers it may include besides its own.
rooms=(
  "api/primitives:common platform"
  "api:api/primitives Landmark_Tracker/tracking Landmark_Tracker/face_detection Landmark_Tracker/landmark beauty/skin beauty/warp common platform"
  "Landmark_Tracker/tracking:Landmark_Tracker/face_detection Landmark_Tracker/image_process Landmark_Tracker/landmark common platform"
  "Landmark_Tracker/face_detection:common platform"
  "Landmark_Tracker/image_process:common platform"
  "Landmark_Tracker/landmark:Landmark_Tracker/Src_PoseOverall common platform"
  "Landmark_Tracker/Src_PoseOverall:common platform"
  "beauty/skin:common platform"
  "beauty/warp:common platform"
  "common:platform"
  "platform:"
)

roomOf() {
  local entry
  for entry in "${rooms[@]}"; do
    case "$1" in "${entry%%:*}"/*)
      echo "${entry%%:*}"
      return
      ;;
    esac
  done
}

allowedFor() {
  local entry
  for entry in "${rooms[@]}"; do
    [ "${entry%%:*}" = "$1" ] && echo "${entry#*:}" && return
  done
}

problems=0
files=0
while IFS= read -r file; do
  from=$(roomOf "$file")
  [ -n "$from" ] || continue
  files=$((files + 1))
  allowed=" $(allowedFor "$from") "
  while IFS=: read -r line header; do
    # Only headers of the project's own rooms; system and third-party headers are not found here.
    [ -f "$header" ] || continue
    to=$(roomOf "$header")
    [ -n "$to" ] && [ "$to" != "$from" ] || continue
    case "$allowed" in *" $to "*) continue ;; esac
    echo "$file:$line: $from may not include $header ($to)"
    problems=$((problems + 1))
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(git ls-files 'api/*' 'Landmark_Tracker/*' 'beauty/*' 'common/*' 'platform/*' | grep -E '\.(h|cpp)$')

echo "$files sources, $problems includes against the room order"
((problems == 0))

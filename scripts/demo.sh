#!/usr/bin/env bash
# Installs what is missing, builds the library and the example host, retouches a photograph and
# says where the pictures are.
#
#   scripts/demo.sh [photo]
#
# Without a photograph it uses a public-domain portrait from a Debian package.
set -euo pipefail

default_photo=/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg
photo="${1:-$default_photo}"
# A photograph named from the caller's folder.
case "$photo" in /*) ;; *) photo="$(pwd)/$photo" ;; esac
cd "$(dirname "$0")/.."
extra=()
[ "$photo" = "$default_photo" ] && extra+=(python-matplotlib-data)

scripts/install-deps.sh "${extra[@]}"
if [ ! -f "$photo" ]; then
  echo "demo: no photograph at $photo" >&2
  exit 2
fi

build="${LUMESSE_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target lumesse_example

case "$build" in /*) out="$build/demo" ;; *) out="$(pwd)/$build/demo" ;; esac
mkdir -p "$out"
"$build/examples/lumesse_example" --out "$out" "$photo"
"$build/examples/lumesse_example" --out "$out" --preview "$photo"

# The name the example host gives its pictures: the photograph's file name without its extension
# (a dot in a folder's name, or a leading dot, starts none).
stem="$(basename "$photo")"
case "${stem#.}" in *.*) stem="${stem%.*}" ;; esac
echo
echo "Pictures:"
echo "  before and after: $out/${stem}_before_after.png"
echo "  result:           $out/${stem}_result.png"
echo "  preview overlay:  $out/${stem}_preview.png"

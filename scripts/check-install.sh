#!/usr/bin/env bash
# Installs the library from a build folder into a temporary prefix, builds the example host on its
# own against that prefix with find_package(Lumesse), and runs it on a portrait: once with
# LUMESSE_MODEL_ROOT naming the installed models, once without it, when the installed library must
# find them by itself.
#
#   scripts/check-install.sh [build-folder]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
photo=/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg

fail() {
  echo "check-install: $*" >&2
  exit 1
}
[ -f "$photo" ] || fail "no portrait at $photo (package python-matplotlib-data)"
[ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build folder"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --build "$build" --target lumesse
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# The installed tree.
models=$prefix/share/lumesse
libdir=$(dirname "$(find "$prefix" -name 'liblumesse.so' | head -n 1)")
[ -n "$libdir" ] && [ "$libdir" != . ] || fail "no liblumesse.so under $prefix"
for file in "$prefix/include/Lumesse.h" "$libdir/cmake/Lumesse/LumesseConfig.cmake" \
  "$libdir/cmake/Lumesse/LumesseConfigVersion.cmake" "$models/fd/fast_face_detect_model_full_angle_16_CHAR.dat"; do
  [ -f "$file" ] || fail "not installed: ${file#"$prefix"/}"
done
ld_files=$(find "$models/ld" -name '*.dat' | wc -l)
[ "$ld_files" -eq 12 ] || fail "$ld_files landmark model files installed, not 12"

# The example host alone, against the installed package only.
cmake -S "$root/examples" -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/example.configure.log" 2>&1 ||
  {
    cat "$work/example.configure.log"
    fail "the example host does not configure against the installed package"
  }
cmake --build "$work/example"
example=$work/example/lumesse_example
ldd "$example" | grep "$libdir/liblumesse.so" >/dev/null || fail "the example host does not load the installed library"

# Bad photographs, levels and folders: exit status 2 and a line that says why, never a crash.
long=$(printf '%0300d' 0)
echo "not a picture" >"$work/text.jpg"
# A PNG header of 40000 x 40000 pixels, more than the image reader decodes.
echo iVBORw0KGgoAAAANSUhEUgAAnEAAAJxACAAAAAB0Z1HZAAAAAElEQVQ1rwYeAAAAAElFTkSuQmCC | base64 -d >"$work/huge.png"
ln -s loop "$work/loop"
refused() {  # arguments of the example host that must be refused
  local status=0
  "$example" "$@" >/dev/null 2>"$work/bad.log" || status=$?
  [ "$status" -eq 2 ] && grep '^lumesse_example: ' "$work/bad.log" >/dev/null ||
    fail "lumesse_example $*: exit status $status, not 2 with a message: $(cat "$work/bad.log")"
}
refused --out "$work/out" "$work/text.jpg"
refused --out "$work/out" "$work/huge.png"
refused --out "$work/out" "$work/$long.png"
refused --out "$work/out" "$work/loop"
refused --out "$work/loop" "$photo"
refused --out "$work/text.jpg/out" "$photo"
refused --smooth 9 "$photo"

# A face on the portrait's preview frames and a retouched still, with the installed models named.
LUMESSE_MODEL_ROOT=$models "$example" --out "$work/out" --preview "$photo" | tee "$work/preview.txt"
grep -Eq ': [1-9][0-9]* face\(s\)$' "$work/preview.txt" || fail "no face found on the portrait"
LUMESSE_MODEL_ROOT=$models "$example" --out "$work/out" "$photo"
[ -s "$work/out/grace_hopper_result.png" ] || fail "no retouched still"

# Without LUMESSE_MODEL_ROOT the installed library reads the installed models.
env -u LUMESSE_MODEL_ROOT LUMESSE_LOG=info "$example" --out "$work/out" --preview "$photo" \
  >"$work/default.txt" 2>"$work/default.log"
grep -Eq ': [1-9][0-9]* face\(s\)$' "$work/default.txt" || fail "no face found with the default model folder"
grep -q "LoadModel($models/fd/" "$work/default.log" ||
  fail "the installed library does not read its installed models by default"
echo "check-install: installed tree, example host against it, and default model folder are right"

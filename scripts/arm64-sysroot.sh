#!/usr/bin/env bash
# Builds a private AArch64 sysroot from Debian's packages: the C++ runtime and the -dev packages that
# the build needs, with their dependencies, unpacked into one folder. The host's own package state
# is never touched (no second architecture is added to it).
#
#   scripts/arm64-sysroot.sh FOLDER
set -euo pipefail

root=${1:?usage: arm64-sysroot.sh FOLDER}
packages=(libstdc++-12-dev libopencv-core-dev libopencv-imgproc-dev libhwy-dev libgtest-dev libbenchmark-dev libopencv-imgcodecs-dev)
stamp="$root/.packages"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${packages[*]}" ]; then
  exit 0
fi

rm -rf "$root" "$root.apt"
state="$root.apt"
mkdir -p "$root" "$state/lists/partial" "$state/cache/archives/partial"
: >"$state/status"
apt_options=(
  -o APT::Architecture=arm64 -o APT::Architectures=arm64
  -o Dir::State::Lists="$state/lists" -o Dir::State::status="$state/status" -o Dir::Cache="$state/cache"
  -o Debug::NoLocking=1 -qq)

# With its own state and cache the package manager needs no privileges.
apt-get "${apt_options[@]}" update
apt-get "${apt_options[@]}" install -y --download-only --no-install-recommends "${packages[@]}"
for deb in "$state"/cache/archives/*.deb; do
  dpkg -x "$deb" "$root"
done

# Absolute links point into the host; make them relative so that they stay inside the sysroot.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  if [[ $target == /* ]]; then
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
  fi
done < <(find "$root" -type l -print0)

# The maths libraries live in subfolders that the package manager's alternatives would link up.
libdir="$root/usr/lib/aarch64-linux-gnu"
for lib in libblas.so.3 liblapack.so.3; do
  found=$(find "$libdir" -mindepth 2 -name "$lib" | sort | head -n 1)
  if [ -n "$found" ] && [ ! -e "$libdir/$lib" ]; then
    ln -sfn "${found#"$libdir"/}" "$libdir/$lib"
  fi
done

rm -rf "$state"
echo "${packages[*]}" >"$stamp"
echo "arm64 sysroot ready in $root"

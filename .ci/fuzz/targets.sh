#!/usr/bin/env bash
# The fuzz targets of fuzz/: builds them with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in <build folder>, replays every seed and every kept finding once, then fuzzes all targets side by
# side for half of <seconds> each (from the seeds, into a corpus in the build folder). Fails when a
# replay or a fuzzer fails; a new finding is left in <build folder>/findings/<target>/.
#   bash .ci/fuzz/targets.sh <build folder> <seconds>
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
dir=${1:?build folder}
seconds=${2:?seconds}
targets=(fd_model_fuzzer ld_model_fuzzer bmp_fuzzer effects_fuzzer lumesse_calls_fuzzer)
declare -A max_len=([fd_model_fuzzer]=65536 [ld_model_fuzzer]=8192 [bmp_fuzzer]=4096 [effects_fuzzer]=8192
                    [lumesse_calls_fuzzer]=1024)

mkdir -p "$dir"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DLUMESSE_SANITIZE=address,undefined -DLUMESSE_BUILD_FUZZERS=ON \
  -DLUMESSE_BUILD_TESTS=OFF -DLUMESSE_BUILD_TOOLS=OFF -DLUMESSE_BUILD_BENCHMARKS=OFF \
  -DLUMESSE_BUILD_EXAMPLES=OFF >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" --target lumesse_fuzzers -j "$(nproc)"

export LUMESSE_MODEL_ROOT="$root/models"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for t in "${targets[@]}"; do
  inputs=("$root/fuzz/seeds/$t")
  [ -d "$root/fuzz/regressions/$t" ] && inputs+=("$root/fuzz/regressions/$t")
  if "$dir/fuzz/$t" -runs=0 "${inputs[@]}" >"$dir/$t.replay.log" 2>&1; then
    echo "$t: $(grep -c . <(find "${inputs[@]}" -type f)) inputs replayed"
  else
    echo "$t: replay FAILED"
    tail -n 30 "$dir/$t.replay.log"
    status=1
  fi
done

declare -A pids
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/findings/$t"
  "$dir/fuzz/$t" -max_total_time=$((seconds / 2)) -max_len="${max_len[$t]}" -timeout=60 -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/$t/" "$dir/corpus/$t" "$root/fuzz/seeds/$t" \
    >"$dir/$t.log" 2>&1 &
  pids[$t]=$!
done
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/$t.log" | grep -o '[0-9]*$')
    edges=$(grep -o 'cov: [0-9]*' "$dir/$t.log" | tail -n 1 | grep -o '[0-9]*$')
    echo "$t: $runs runs, $edges edges covered, no finding"
  else
    echo "$t: FAILED"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$dir/$t.log" | head -n 10
    status=1
  fi
done
exit $status

// The frame turn on the tracker's working copy (960 x 540) and on a capture's Y plane.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/orientation.h"

namespace {

void turnPlane(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int orientation = static_cast<int>(state.range(2));
  std::vector<uint8_t> src(static_cast<size_t>(width) * height);
  // 131 is odd, so the low byte runs through all 256 values before repeating: 0, 131, 6, 137 and
  // so on.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 131);
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    lumesse::rotatePlane(src.data(), width, height, dst.data(), orientation);
    // These two calls make the compiler treat the destination as read, so the turn's writes cannot
    // be dropped as unused.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}

// Six runs: four orientations at 960 x 540, and orientations 0 and 3 at 4000 x 3000.
BENCHMARK(turnPlane)
    ->ArgNames({"width", "height", "orientation"})
    ->ArgsProduct({{960}, {540}, {0, 1, 2, 3}})
    ->Args({4000, 3000, 0})
    ->Args({4000, 3000, 3})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// The frame primitives on camera-sized planes: the capture road's resize, the other resizers,
// colour conversions (vector and per-pixel loops of the grey conversion side by side) and turns.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "api/primitives/frame_colour.h"
#include "api/primitives/frame_resize.h"
#include "api/primitives/frame_rotation.h"
#include "benchmarks/support/bench_support.h"
#include "common/kernels/colour.h"

namespace {

using lumesse::bench::pattern;
using lumesse::bench::run;

// The capture road: a 12-megapixel Y plane to its 960-pixel working size.
void resizeNearestCapture(benchmark::State& state) {
  auto src = pattern(4000 * 3000);
  // Both sizes are 4:3, so the step is the same on both axes: 4000 / 960 = 3000 / 720 = 4.17
  // source pixels per output pixel.
  std::vector<uint8_t> dst(960 * 720);
  run(state, dst.size(), [&] { Resize_NN(src.data(), 4000, 3000, dst.data(), 960, 720); });
}
BENCHMARK(resizeNearestCapture)->Unit(benchmark::kMicrosecond);

void resizeBilinear(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  // The channel count scales both buffers: with 3 channels, 6,220,800 bytes go in and 1,555,200
  // come out. Each side is exactly halved.
  auto src = pattern(1920 * 1080 * channels);
  std::vector<uint8_t> dst(960 * 540 * channels);
  run(state, dst.size(), [&] { Resize_BI_Color(src.data(), 1920, 1080, channels, dst.data(), 960, 540); });
}
BENCHMARK(resizeBilinear)->ArgName("channels")->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void resizeBicubic(benchmark::State& state) {
  auto src = pattern(640 * 480 * 3);
  // This resize enlarges, doubling each side: 921,600 bytes in, 3,686,400 out.
  std::vector<uint8_t> dst(1280 * 960 * 3);
  run(state, dst.size(), [&] { Resize_BC(src.data(), 640, 480, 3, dst.data(), 1280, 960); });
}
BENCHMARK(resizeBicubic)->Unit(benchmark::kMillisecond);

void nv21ToBgr(benchmark::State& state) {
  // NV21 takes 1.5 bytes per pixel and BGR takes 3, so the output is twice the input: 3,110,400
  // bytes become 6,220,800.
  auto src = pattern(1920 * 1080 * 3 / 2);
  std::vector<uint8_t> dst(1920 * 1080 * 3);
  run(state, dst.size(), [&] { CSC_YUV420SP_to_BGR24(src.data(), 1920, 1080, dst.data(), 1); });
}
BENCHMARK(nv21ToBgr)->Unit(benchmark::kMicrosecond);

void rgbaToYuyv(benchmark::State& state) {
  auto src = pattern(1920 * 1080 * 4);
  // YUYV shares one U and one V between two pixels, which makes 2 bytes per pixel against the 4 of
  // the source. The size given to run is the input's, 8,294,400 bytes.
  std::vector<uint8_t> dst(1920 * 1080 * 2);
  run(state, src.size(), [&] { CSC_ABGR32_to_YUV422(src.data(), 1920, 1080, dst.data()); });
}
BENCHMARK(rgbaToYuyv)->Unit(benchmark::kMicrosecond);

// range(0) 1: the exported (vector) path; 0: the per-pixel definition alone.
void bgrToGrey(benchmark::State& state) {
  auto src = pattern(1920 * 1080 * 3);
  std::vector<uint8_t> dst(1920 * 1080);
  // Both branches read the same pattern, fill the same plane and report the same size, so their
  // times compare directly. The scalar kernel takes a pixel count instead of a width and height;
  // dst.size() serves because grey has one byte per pixel, 1920 x 1080 = 2,073,600. The branch is
  // taken outside the repeated call.
  if (state.range(0) == 1)
    run(state, dst.size(), [&] { SOF_CSC_BGR24_to_Y(src.data(), 1920, 1080, dst.data()); });
  else
    run(state, dst.size(),
        [&] { lumesse::kernels::greyScalar<lumesse::kernels::Bgr24>(src.data(), dst.size(), dst.data()); });
}
BENCHMARK(bgrToGrey)->ArgName("vector")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void turnGrey(benchmark::State& state) {
  const int orientation = static_cast<int>(state.range(0)), mirror = static_cast<int>(state.range(1));
  auto src = pattern(1920 * 1080);
  // Turns that swap width and height keep the pixel count, so one size fits all eight combinations
  // registered below.
  std::vector<uint8_t> dst(src.size());
  run(state, src.size(), [&] { Rotate_Flip_Gray(src.data(), dst.data(), 1920, 1080, orientation, mirror); });
}
BENCHMARK(turnGrey)
    ->ArgNames({"orientation", "mirror"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void turnColour(benchmark::State& state) {
  auto src = pattern(1920 * 1080 * 3);
  std::vector<uint8_t> dst(src.size());
  // Only the combination with both last arguments 0 is run here, on three-channel pixels; the grey
  // benchmark above covers the full product.
  run(state, src.size(), [&] { Rotate_Flip_Img(src.data(), dst.data(), 1920, 1080, 3, 0, 0); });
}
BENCHMARK(turnColour)->Unit(benchmark::kMicrosecond);

}  // namespace

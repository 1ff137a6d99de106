// The image library's hot kernels: the tracker's working-copy resize, turns by angle and by
// quarter, colour conversions with vector loops, the rotation tables and an eye-aligned crop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Landmark_Tracker/image_process/eye_crops.h"
#include "Landmark_Tracker/image_process/image_colour.h"
#include "Landmark_Tracker/image_process/image_resize.h"
#include "Landmark_Tracker/image_process/image_rotate.h"
#include "Landmark_Tracker/image_process/rotation_lut.h"
#include "benchmarks/support/bench_support.h"

namespace {

using lumesse::bench::pattern;
using lumesse::bench::run;

// The tracker's working copy: 1280 x 720 and 1920 x 1080 previews to a long side of 960.
void resizeWorkingCopy(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // Widening to size_t before multiplying keeps the byte count out of int arithmetic.
  auto src = pattern(static_cast<size_t>(w) * h);
  // Both registered sources are 16:9, like the 960 x 540 target, so one destination serves them:
  // the steps are 4/3 from 1280 x 720 and 2 from 1920 x 1080. A source of another shape would be
  // stretched.
  std::vector<uint8_t> dst(960 * 540);
  run(state, dst.size(), [&] { Resize_NN(src.data(), w, h, dst.data(), 960, 540); });
}
BENCHMARK(resizeWorkingCopy)
    ->ArgNames({"width", "height"})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

void rotateByAngle(benchmark::State& state) {
  const int angle = static_cast<int>(state.range(0));
  auto src = pattern(640 * 480);
  std::vector<uint8_t> dst(src.size());
  run(state, src.size(), [&] { Rotate(src.data(), 640, 480, angle, dst.data()); });
}
BENCHMARK(rotateByAngle)->ArgName("angle")->Arg(45)->Arg(30)->Arg(90)->Unit(benchmark::kMicrosecond);

void rotateFrameQuarter(benchmark::State& state) {
  // A 4:2:0 frame has a full Y plane and half as many chroma bytes: 2,073,600 + 1,036,800 =
  // 3,110,400. A quarter turn swaps the sides but not this total, so the destination has the same
  // size.
  auto src = pattern(1920 * 1080 * 3 / 2);
  std::vector<uint8_t> dst(src.size());
  run(state, src.size(),
      [&] { ipf_RotateImgYUV420sp(src.data(), 1920, 1080, static_cast<int>(state.range(0)), dst.data()); });
}
BENCHMARK(rotateFrameQuarter)->ArgName("angle")->Arg(90)->Arg(180)->Unit(benchmark::kMicrosecond);

void colourConversions(benchmark::State& state) {
  // Three bytes per pixel is the largest need of the four cases, so they share these buffers; the
  // YUYV case needs only two bytes per pixel of the source.
  auto src = pattern(1920 * 1080 * 3);
  std::vector<uint8_t> dst(1920 * 1080 * 3);
  std::vector<unsigned short> words(1920 * 1080);
  // The case is chosen before run is entered, so the switch is not part of the repeated call. The
  // default branch is argument 3, the last of the dense range below; a new case needs a wider
  // range and a longer argument name, which lists the cases in order.
  switch (state.range(0)) {
    case 0:
      run(state, src.size(), [&] { CSC_BGR24_to_RGB24(src.data(), 1920, 1080, dst.data()); });
      break;
    case 1:
      run(state, src.size(), [&] { CSC_BGR24_to_RGB16(src.data(), 1920, 1080, words.data()); });
      break;
    case 2:
      run(state, src.size(), [&] { CSC_BGR24_to_Y(src.data(), 1920, 1080, dst.data(), 1); });
      break;
    default:
      run(state, src.size(), [&] { CSC_YUV422_to_Y(src.data(), 1920, 1080, dst.data()); });
      break;
  }
}
BENCHMARK(colourConversions)
    ->ArgName("bgr2rgb_rgb16_grey_yuyv2y")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond);

void rotationTables(benchmark::State& state) {
  auto src = pattern(640 * 480);
  VLCImageRotationLUT lut;
  // The tables are built once, ahead of run, so the repeated work is the turn through them and not
  // their making. Size and angle match those of the call below.
  lut.Make_LUT(640, 480, 30);
  run(state, src.size(), [&] {
    unsigned char* turned = lut.RotateAllRegion(src.data(), 640, 480, 30);
    benchmark::DoNotOptimize(turned);
    // The turned picture comes back in a buffer that the caller must free. Freeing it here keeps
    // memory level over many iterations, and makes the release part of the measured work.
    std::free(turned);
  });
}
BENCHMARK(rotationTables)->Unit(benchmark::kMicrosecond);

void eyeAlignedCrop(benchmark::State& state) {
  auto src = pattern(1280 * 720);
  std::vector<uint8_t> dst(128 * 128);
  run(state, dst.size(), [&] {
    // Set afresh for each call, so nothing a call might write here can reach the next one. Read as
    // x, y pairs, the points lie 90 columns and 12 rows apart, a tilt of about 7.6 degrees.
    int eyes[4] = {600, 340, 690, 352};
    compen_geometry_fd(src.data(), 1280, 720, eyes, dst.data(), 128);
  });
}
BENCHMARK(eyeAlignedCrop)->Unit(benchmark::kMicrosecond);

}  // namespace

// Eye enlargement and face slimming at level 8: a 1280 x 720 preview frame with a face 260 pixels
// wide, and a 4000 x 3000 still with a face 1200 pixels wide. The warps run in place on the same
// frame again and again; their cost does not depend on the picture.
#include <benchmark/benchmark.h>

#include <vector>

#include "beauty/warp/eye_enlarge.h"
#include "beauty/warp/face_slimmer_capture.h"
#include "beauty/warp/face_slimmer_preview.h"
#include "tests/beauty/warp/warp_fixture.h"

namespace {

using lumesse::warp::testing::Face;
using lumesse::warp::testing::Frame;

constexpr int kLevel = 8;

// Preview: eyes, then the slimmer that the engine picks for the orientation (argument 0: the
// horizontal form for an upright face, 1: the vertical form, 2: the vertical resize form).
void PreviewEyesAndSlimming(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  const int w = 1280, h = 720;
  const int orientation = form == 0 ? kFrameUpright : kFrameTopsLeft;
  Frame frame = lumesse::warp::testing::textureFrame(w, h);
  Frame work(w, h);
  std::vector<uint32_t> map(static_cast<size_t>(w) * h);
  Face face = lumesse::warp::testing::makeFace(640, 330, 260, orientation, 0.1);
  for (auto _ : state) {
    eyeEnlarge_preview(frame.data(), work.data(), w, h, orientation, &face.record, face.ints(), kLevel);
    if (form == 0) {
      faceSlimmer_preview_horizontal(frame.data(), work.data(), map.data(), w, h, orientation, &face.record,
                                     face.ints(), kLevel);
    } else if (form == 1) {
      faceSlimmer_preview_vertical(frame.data(), work.data(), map.data(), w, h, orientation, &face.record,
                                   face.ints(), kLevel);
    } else {
      faceSlimmer_preview_vertical_resize(frame.data(), work.data(), map.data(), w, h, orientation,
                                          &face.record, face.ints(), kLevel);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(PreviewEyesAndSlimming)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Capture: eyes, then the two-dimensional slimmer of the public road (argument: the face's
// orientation, upright or on its side).
void CaptureEyesAndSlimming(benchmark::State& state) {
  const int orientation = static_cast<int>(state.range(0));
  const int w = 4000, h = 3000;
  Frame frame = lumesse::warp::testing::textureFrame(w, h);
  Frame work(w, h);
  Face face = lumesse::warp::testing::makeFace(2000, 1300, 1200, orientation, 0.1);
  for (auto _ : state) {
    eyeEnlarge_capture(frame.data(), work.data(), w, h, 0, &face.record, face.ints(), kLevel);
    faceSlimmer_capture_all_2D(frame.data(), work.data(), w, h, 0, &face.record, face.ints(), kLevel);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(CaptureEyesAndSlimming)->Arg(kFrameUpright)->Arg(kFrameTopsLeft)->Unit(benchmark::kMillisecond);

}  // namespace

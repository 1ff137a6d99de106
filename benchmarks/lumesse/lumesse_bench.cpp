// Time per preview frame and per still through the public class alone, with the shipped models on
// scenes of the Debian portrait and every effect at level 8. Each timed figure is the mean of one
// frame (or still) of the run, the frame's copy from its source left out.
//
//   Preview/W/H/F   a W x H preview with F faces 260 pixels wide at 720 rows (scaled with the
//                   height), 30 tracked frames per iteration, so the periodic search is inside
//   PreviewClutter  a cluttered 1280 x 720 scene without a face, the four turns of the search
//   Capture/F/W/O   a 4000 x 3000 still with F faces W pixels wide whose tops point as code O says
//   InitializeAndSetPreview   a new object made ready for 1280 x 720 previews
//
// The counter face_px is the width of the first tracked face's box, as the library reports it. The
// CPU column of a still is the time of all its threads together.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "Lumesse.h"
#include "tools/nv21/nv21_image.h"
#include "tools/nv21/portrait_scenes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLevel = 8;

void setLevels(Lumesse& lumesse) {
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), kLevel);
}

// Runs `frames` preview frames, each a fresh copy of `source`, and gives the seconds spent in the
// library.
double previewFrames(Lumesse& lumesse, const lumesse::nv21::Frame& source, lumesse::nv21::Frame& frame,
                     int frames) {
  double seconds = 0;
  for (int i = 0; i < frames; ++i) {
    std::memcpy(frame.data(), source.bytes.data(), source.bytes.size());
    const Clock::time_point start = Clock::now();
    lumesse.runPreview(frame.data());
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  return seconds;
}

// Times `perIteration` frames per iteration after `warmUp` untimed ones; false (with the error set)
// when the set-up fails or the scene's faces are not all tracked.
void timePreview(benchmark::State& state, const cv::Mat& scene, int faces, int warmUp, int perIteration) {
  Lumesse lumesse;
  const lumesse::nv21::Frame source = lumesse::nv21::fromBgr(scene);
  if (scene.empty() || !lumesse.initialize() || !lumesse.setPreview(source.width, source.height)) {
    state.SkipWithError("the library or the portrait cannot be set up");
    return;
  }
  setLevels(lumesse);
  lumesse::nv21::Frame frame = source;
  previewFrames(lumesse, source, frame, warmUp);
  if (lumesse.getPreviewFaceCount() != faces) {
    state.SkipWithError("the scene's faces are not tracked");
    return;
  }
  for (auto _ : state)
    state.SetIterationTime(previewFrames(lumesse, source, frame, perIteration) / perIteration);
  if (faces > 0) {
    int left = 0, top = 0, right = 0, bottom = 0;
    lumesse.getPreviewFacePosition(0, left, top, right, bottom);
    state.counters["face_px"] = right - left;
  }
}

void BM_Preview(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const int faces = static_cast<int>(state.range(2));
  timePreview(state, lumesse::scenes::faceGrid(width, height, faces, faces, 260.0 * height / 720), faces, 40,
              30);
}
BENCHMARK(BM_Preview)
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 3})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 1})
    ->Args({2560, 1440, 1})
    ->Args({3840, 2160, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_PreviewClutter(benchmark::State& state) {
  timePreview(state, lumesse::scenes::clutter(1280, 720), 0, 8, 4);
}
BENCHMARK(BM_PreviewClutter)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Capture(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0)), orientation = static_cast<int>(state.range(2));
  const bool sideways = orientation == 0 || orientation == 2;
  const cv::Mat upright = lumesse::scenes::faceGrid(sideways ? 3000 : 4000, sideways ? 4000 : 3000, faces,
                                                    faces == 1 ? 1 : 5, static_cast<double>(state.range(1)));
  Lumesse lumesse;
  if (upright.empty() || !lumesse.initialize() || !lumesse.setCapture(4000, 3000, orientation)) {
    state.SkipWithError("the library or the portrait cannot be set up");
    return;
  }
  const lumesse::nv21::Frame source = lumesse::nv21::fromBgr(lumesse::nv21::turnedTo(upright, orientation));
  setLevels(lumesse);
  lumesse::nv21::Frame frame = source;
  for (auto _ : state) {
    std::memcpy(frame.data(), source.bytes.data(), source.bytes.size());
    const Clock::time_point start = Clock::now();
    lumesse.runCapture(frame.data());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (frame.bytes == source.bytes) state.SkipWithError("no face retouched");
}
BENCHMARK(BM_Capture)
    ->Args({1, 1200, 1})
    ->Args({10, 400, 1})
    ->Args({1, 1200, 0})
    ->MeasureProcessCPUTime()
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_InitializeAndSetPreview(benchmark::State& state) {
  for (auto _ : state) {
    Lumesse lumesse;
    const Clock::time_point start = Clock::now();
    const bool ready = lumesse.initialize() && lumesse.setPreview(1280, 720);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!ready) state.SkipWithError("the library cannot be set up");
  }
}
BENCHMARK(BM_InitializeAndSetPreview)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

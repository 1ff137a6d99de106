// One landmark detection and one tracking step (pose and contour) of a face, on one core, with the
// trained models of the project's models/ld and the Debian portrait (face box about 200 pixels).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "Landmark_Tracker/landmark/hpe_interface.h"
#include "platform/model_paths.h"

namespace {

constexpr const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
constexpr int kBox[4] = {160, 135, 204, 204};  // x, y, width, height of the face

// The frontal models as the preview tracker loads them; `contour` false: the pose model alone.
struct Scene {
  cv::Mat grey;
  VLCHPE_Interface engine;
  bool ready = false;
  explicit Scene(bool contour) {
    grey = cv::imread(kPortrait, cv::IMREAD_GRAYSCALE);
    std::string folder = lumesse::platform::landmarkModelDir();
    ready = !grey.empty() && engine.Init(0, contour ? 1 : 0, 1, folder.data()) != 0;
  }
  int detect() {
    return engine.caHPE_RunDetection(grey.data, grey.cols, grey.rows, 0, kBox[0], kBox[1], kBox[2], kBox[3],
                                     0, 0);
  }
};

Scene& scene(bool contour = true) {
  static Scene both(true), poseOnly(false);
  return contour ? both : poseOnly;
}

void BM_Detection(benchmark::State& state) {
  Scene& s = scene(state.range(0) != 0);
  if (!s.ready) return state.SkipWithError("no portrait or no landmark models");
  for (auto _ : state) benchmark::DoNotOptimize(s.detect());
}
BENCHMARK(BM_Detection)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A still face, as most preview frames show it; a lost track is started again outside the timing.
void BM_TrackingStep(benchmark::State& state) {
  Scene& s = scene(state.range(0) != 0);
  if (!s.ready) return state.SkipWithError("no portrait or no landmark models");
  s.detect();
  int lost = 0;
  for (auto _ : state) {
    if (s.engine.caHPE_RunTracking(s.grey.data, s.grey.cols, s.grey.rows, 0) == 0) {
      state.PauseTiming();
      ++lost;
      s.detect();
      state.ResumeTiming();
    }
  }
  state.counters["lost"] = lost;
}
// Argument 1: pose and contour (the figure that counts); 0: the pose model alone, for comparison.
BENCHMARK(BM_TrackingStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

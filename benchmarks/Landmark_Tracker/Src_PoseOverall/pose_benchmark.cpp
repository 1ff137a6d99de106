// Speed of the pose tracker's parts on one core, with the trained frontal model, on a real
// portrait: one tracking step of a face, a location from a face box, and the descriptor and block
// matching pieces that make them up.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "Landmark_Tracker/Src_PoseOverall/model_file.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_tracker.h"

namespace {

const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";
// The face of the portrait at its own size (512 x 600): brows to lower lip.
constexpr VLMultiFace_Rect kFaceBox = {190, 170, 326, 306};

struct Setup {
  cv::Mat grey;
  lumesse::LandmarkModelSet models{lumesse::LandmarkModel::kPose};
  VLCHogFeatureCls hog;
  VLC3DPoseASMRegressionTrackingCls front;
  bool ready = false;
  Setup() {
    grey = cv::imread(kPortrait, cv::IMREAD_GRAYSCALE);
    const char* root = std::getenv("LUMESSE_MODEL_ROOT");
    const std::string folder = std::string(root != nullptr ? root : LUMESSE_SOURCE_DIR "/models") + "/ld/";
    hog.Init(80, 80);
    ready = !grey.empty() && models.load(folder.c_str(), 0) &&
            front.InitModel(&hog, true, nullptr, models.levels(), models.means(), models.pointCounts());
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_PoseTrackingStep(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("portrait or frontal pose model missing");
  s.front.CreateNewTrackingFace(kFaceBox, 0, s.grey.data, s.grey.cols, s.grey.rows, 0);
  for (auto _ : state) {
    float similarity;
    if (!s.front.TrackFaceKeyPoint(s.grey.data, s.grey.cols, s.grey.rows, &similarity))
      s.front.CreateNewTrackingFace(kFaceBox, 0, s.grey.data, s.grey.cols, s.grey.rows, 0);
    benchmark::DoNotOptimize(s.front.m_ptResult);
  }
}
BENCHMARK(BM_PoseTrackingStep)->Unit(benchmark::kMicrosecond);

void BM_PoseLocationFromBox(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("portrait or frontal pose model missing");
  for (auto _ : state) {
    s.front.CreateNewTrackingFace(kFaceBox, 0, s.grey.data, s.grey.cols, s.grey.rows, 0);
    benchmark::DoNotOptimize(s.front.m_ptResult);
  }
}
BENCHMARK(BM_PoseLocationFromBox)->Unit(benchmark::kMicrosecond);

void BM_DescriptorSourceAnd13Points(benchmark::State& state) {
  Setup& s = setup();
  cv::Mat patch;
  cv::resize(s.grey(cv::Rect(175, 175, 160, 160)), patch, cv::Size(80, 80), 0, 0, cv::INTER_LINEAR);
  VLPRX13PT_KEY_POINT_2D points[13];
  for (int i = 0; i < 13; ++i) points[i] = {20.5f + 3.1f * i, 25.25f + 2.3f * (i % 5)};
  float out[13 * 128];
  for (auto _ : state) {
    s.hog.SetSourceImage(patch.data, 80, 80);
    s.hog.GetHogFeature_Interpolation(points, 13, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DescriptorSourceAnd13Points)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// All skin effects at level 8: a 1280 x 720 preview frame with a face of size 260, and a
// 4000 x 3000 still with a face of size 1200. OpenCV runs on the calling thread only.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "beauty/skin/skin_soften.h"
#include "platform/log.h"

namespace {

// A frontal face in units of its jaw width (temples 26 and 34 one unit apart).
constexpr double kFace[35][2] = {
    {-0.39, -0.15}, {-0.25, -0.19}, {-0.10, -0.17}, {0.10, -0.17}, {0.25, -0.19}, {0.39, -0.15},
    {-0.32, -0.03}, {-0.22, -0.06}, {-0.12, -0.02}, {-0.22, 0.00}, {0.12, -0.02}, {0.22, -0.06},
    {0.32, -0.03},  {0.22, 0.00},   {0.00, -0.03},  {0.00, 0.09},  {0.00, 0.20},  {0.00, 0.29},
    {-0.13, 0.27},  {0.13, 0.27},   {-0.19, 0.42},  {0.00, 0.38},  {0.19, 0.42},  {0.00, 0.53},
    {0.00, 0.42},   {0.00, 0.46},   {-0.50, 0.00},  {-0.50, 0.10}, {-0.40, 0.51}, {-0.22, 0.68},
    {0.00, 0.75},   {0.22, 0.68},   {0.40, 0.51},   {0.50, 0.10},  {0.50, 0.00}};

struct Scene {
  int width, height;
  std::vector<uint8_t> frame;
  std::array<strGQFaceKeyPoint, 35> points{};
  std::array<strGQFaceKeyPoint, 13> keys{};
  FaceInformation block{};

  Scene(int w, int h, double size) : width(w), height(h), frame(static_cast<size_t>(w) * h * 3 / 2) {
    const double cx = w / 2.0, cy = h / 2.0 - 0.2 * size;
    for (int i = 0; i < 35; ++i) {
      points[i] = {static_cast<int>(std::lround(cx + kFace[i][0] * size)),
                   static_cast<int>(std::lround(cy + kFace[i][1] * size))};
    }
    // Skin-coloured textured face over a dark background, dark eyes, red lips.
    std::mt19937 rng(1);
    cv::Mat Y(h, w, CV_8UC1, frame.data());
    cv::Mat C(h / 2, w / 2, CV_8UC2, frame.data() + static_cast<size_t>(w) * h);
    Y.setTo(60);
    C.setTo(cv::Scalar(128, 128));
    const cv::Point centre(static_cast<int>(cx), static_cast<int>(cy + 0.25 * size));
    const cv::Size axes(static_cast<int>(0.5 * size), static_cast<int>(0.7 * size));
    cv::ellipse(Y, centre, axes, 0, 0, 360, cv::Scalar(170), -1);
    cv::ellipse(C, centre / 2, axes / 2, 0, 0, 360, cv::Scalar(150, 110), -1);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = Y.ptr<uint8_t>(y);
      for (int x = 0; x < w; ++x)
        row[x] = cv::saturate_cast<uint8_t>(row[x] + static_cast<int>(rng() % 17) - 8);
    }
    block.width = w;
    block.height = h;
    block.numFaces = 1;
    block.landmarks[0] = {points.data(), keys.data(), kHeadPoseFrontal, kContourPointCount, 0, 0, 0, -1};
  }
};

void PreviewSkin(benchmark::State& state) {
  cv::setNumThreads(0);
  lumesse::platform::setLogThreshold(100);
  Scene scene(1280, 720, 260);
  const std::vector<uint8_t> original = scene.frame;
  std::vector<uint8_t> work(scene.frame.size()), map(static_cast<size_t>(4) * 1280 * 720);
  for (auto _ : state) {
    state.PauseTiming();
    scene.frame = original;
    state.ResumeTiming();
    SkinSoften s;
    s.run_each_Preview(scene.frame.data(), 1280, 720, kFrameUpright, &scene.block, 8, 8, 2, work.data(),
                       map.data());
    benchmark::DoNotOptimize(scene.frame.data());
  }
}
BENCHMARK(PreviewSkin)->Unit(benchmark::kMicrosecond);

void CaptureSkin(benchmark::State& state) {
  cv::setNumThreads(0);
  lumesse::platform::setLogThreshold(100);
  Scene scene(4000, 3000, 1200);
  const std::vector<uint8_t> original = scene.frame;
  std::vector<uint8_t> work(scene.frame.size());
  for (auto _ : state) {
    state.PauseTiming();
    scene.frame = original;
    state.ResumeTiming();
    SkinSoften s;
    s.run_each(scene.frame.data(), 4000, 3000, kFrameUpright, &scene.block, 8, 8, 8, 2, work.data());
    benchmark::DoNotOptimize(scene.frame.data());
  }
}
BENCHMARK(CaptureSkin)->Unit(benchmark::kMillisecond)->UseRealTime();  // the work is on a worker

}  // namespace

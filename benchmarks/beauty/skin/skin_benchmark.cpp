// All skin effects at level 8: a 1280 x 720 preview frame with a face of size 260, and a
// 4000 x 3000 still with a face of size 1200. OpenCV runs on the calling thread only.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "beauty/skin/box_mean.h"
#include "beauty/skin/skin_soften.h"
#include "platform/log.h"
#include "tests/beauty/skin/skin_test_support.h"

namespace {

struct Scene {
  int width, height;
  skin_test::Nv21 frame;
  std::array<strGQFaceKeyPoint, 35> points;
  std::array<strGQFaceKeyPoint, 13> keys{};
  FaceInformation block{};

  Scene(int w, int h, double size) : width(w), height(h), frame(w, h, 60) {
    points = skin_test::syntheticFace(w / 2.0, h / 2.0, size);
    skin_test::paintFace(frame, points, 170, 150, 110, 1);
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
  const skin_test::Nv21 original = scene.frame;
  std::vector<uint8_t> work(scene.frame.bytes.size()), map(static_cast<size_t>(4) * 1280 * 720);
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
  const skin_test::Nv21 original = scene.frame;
  std::vector<uint8_t> work(scene.frame.bytes.size());
  for (auto _ : state) {
    state.PauseTiming();
    scene.frame = original;
    state.ResumeTiming();
    SkinSoften s;
    s.run_each(scene.frame.data(), 4000, 3000, kFrameUpright, &scene.block, 8, 8, 8, 2, work.data());
    benchmark::DoNotOptimize(scene.frame.data());
  }
}
// The work is on a worker: the wall time, and the CPU time of all threads, which a busy machine
// disturbs less.
BENCHMARK(CaptureSkin)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The capture colour map's 11 x 11 mean over the box of a face of size 1200, by the library and by
// OpenCV's blur (the same bytes).
cv::Mat randomPlane(int w, int h) {
  cv::Mat plane(h, w, CV_8UC1);
  cv::randu(plane, 0, 256);
  return plane;
}

void BoxMean11(benchmark::State& state) {
  const cv::Mat plane = randomPlane(1648, 1976);
  cv::Mat out(plane.size(), CV_8UC1);
  for (auto _ : state) {
    lumesse::boxMeanRows([&](int y) { return plane.ptr(y); }, plane.cols, plane.rows, 0, 0, plane.cols,
                         plane.rows, 11,
                         [&](int y, const uint8_t* means) { std::memcpy(out.ptr(y), means, plane.cols); });
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BoxMean11)->Unit(benchmark::kMillisecond);

void OpenCvBlur11(benchmark::State& state) {
  cv::setNumThreads(0);
  const cv::Mat plane = randomPlane(1648, 1976);
  cv::Mat out(plane.size(), CV_8UC1);
  for (auto _ : state) {
    cv::blur(plane, out, cv::Size(11, 11), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(OpenCvBlur11)->Unit(benchmark::kMillisecond);

}  // namespace

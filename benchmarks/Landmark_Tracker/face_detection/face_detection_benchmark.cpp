// One detection pass of the shipped model, on one core, over a cluttered plane: the preview size
// searched for faces of 105 to 750 pixels, and 960 x 720 searched from 70 up. The "allocations"
// counter is the number of heap allocations per pass once the buffers exist (it should be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "Landmark_Tracker/face_detection/face_detect.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counting replacements of the global allocation functions, over malloc and free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// A collage of one portrait at many sizes, turns and crops over a noisy gradient: edges, texture
// and faces everywhere.
cv::Mat clutter(int w, int h) {
  cv::Mat plane(h, w, CV_8U);
  std::mt19937 g(5);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      plane.at<uint8_t>(y, x) = static_cast<uint8_t>((x * 255 / w + y * 97 / h + g() % 40) % 256);
    }
  }
  const cv::Mat photo =
      cv::imread("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", cv::IMREAD_GRAYSCALE);
  if (photo.empty()) return plane;
  for (int i = 0; i < 24; ++i) {
    const int side = 90 + static_cast<int>(g() % 300);
    cv::Mat tile;
    cv::resize(photo, tile, cv::Size(side, side * photo.rows / photo.cols), 0, 0, cv::INTER_LINEAR);
    if (i % 3 == 1) cv::rotate(tile, tile, cv::ROTATE_90_CLOCKWISE);
    if (i % 3 == 2) cv::flip(tile, tile, 1);
    const int x = static_cast<int>(g() % w) - side / 3, y = static_cast<int>(g() % h) - side / 3;
    const cv::Rect r = cv::Rect(x, y, tile.cols, tile.rows) & cv::Rect(0, 0, w, h);
    if (r.area() > 0) tile(cv::Rect(r.x - x, r.y - y, r.width, r.height)).copyTo(plane(r));
  }
  return plane;
}

void pass(benchmark::State& state, int w, int h, int minFace, int maxFace) {
  std::string folder = std::string(LUMESSE_SOURCE_DIR) + "/models/fd/";
  if (const char* root = std::getenv("LUMESSE_MODEL_ROOT")) folder = std::string(root) + "/fd/";
  CGQInterfaceFaceDetect fd;
  if (!fd.Init(3, false, false, folder.data())) {
    state.SkipWithError("the model does not load");
    return;
  }
  cv::Mat plane = clutter(w, h);
  if (const char* out = std::getenv("LUMESSE_BENCHMARK_PLANE")) cv::imwrite(out, plane);
  fd.RunFaceDetection(plane.data, w, h, minFace, maxFace, 1);  // makes the buffers
  const long before = g_allocations.load();
  int faces = 0;
  for (auto _ : state) {
    faces = fd.RunFaceDetection(plane.data, w, h, minFace, maxFace, 1);
    benchmark::DoNotOptimize(faces);
  }
  state.counters["faces"] = faces;
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before),
                                                     benchmark::Counter::kAvgIterations);
}

void BM_Preview960x540_105to750(benchmark::State& s) { pass(s, 960, 540, 105, 750); }
void BM_Still960x720_from70(benchmark::State& s) { pass(s, 960, 720, 70, 720); }

BENCHMARK(BM_Preview960x540_105to750)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Still960x720_from70)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

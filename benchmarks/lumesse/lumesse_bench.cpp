// Time per preview frame (a tracked face, every preview effect on) and per still (ten faces, every
// effect on, 1920 x 1080), through the public class alone.
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Lumesse.h"
#include "tools/nv21/nv21_image.h"

namespace {

const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// A grid of copies of the portrait's face (320 x 360 pixels around it) on mid grey.
cv::Mat canvas(int width, int height, int columns, int rows) {
  const cv::Mat photo = cv::imread(kPortrait, cv::IMREAD_COLOR);
  cv::Mat out(height, width, CV_8UC3, cv::Scalar(128, 128, 128));
  if (photo.empty()) return out;
  const cv::Mat scaled = photo(cv::Rect(112, 71, 320, 360));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const int x = c * (width / columns) + (width / columns - scaled.cols) / 2;
      const int y = r * (height / rows) + (height / rows - scaled.rows) / 2;
      scaled.copyTo(out(cv::Rect(x, y, scaled.cols, scaled.rows)));
    }
  return out;
}

void setLevels(Lumesse& lumesse, int level) {
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), level);
}

void BM_PreviewFrame(benchmark::State& state) {
  Lumesse lumesse;
  if (!lumesse.initialize() || !lumesse.setPreview(1280, 720)) {
    state.SkipWithError("the library cannot be set up");
    return;
  }
  const lumesse::nv21::Frame source = lumesse::nv21::fromBgr(canvas(1280, 720, 1, 1));
  setLevels(lumesse, 6);
  lumesse::nv21::Frame frame = source;
  for (int i = 0; i < 20; ++i) {  // past the search and the first landmarks
    frame = source;
    lumesse.runPreview(frame.data());
  }
  if (lumesse.getPreviewFaceCount() < 1) {
    state.SkipWithError("no face tracked");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    frame = source;
    state.ResumeTiming();
    lumesse.runPreview(frame.data());
  }
}
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMillisecond);

void BM_CaptureTenFaces(benchmark::State& state) {
  Lumesse lumesse;
  const lumesse::nv21::Frame source = lumesse::nv21::fromBgr(canvas(1920, 1080, 5, 2));
  if (!lumesse.initialize() || !lumesse.setCapture(source.width, source.height, 1)) {
    state.SkipWithError("the library cannot be set up");
    return;
  }
  setLevels(lumesse, 6);
  lumesse::nv21::Frame frame = source;
  for (auto _ : state) {
    state.PauseTiming();
    frame = source;
    state.ResumeTiming();
    lumesse.runCapture(frame.data());
  }
  if (frame.bytes == source.bytes) state.SkipWithError("no face retouched");
}
BENCHMARK(BM_CaptureTenFaces)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Sequences of calls on one Lumesse object: sizes (awkward, odd, refused), levels and camera values,
// preview runs in which the Debian portrait's face slides off an edge of the frame, stills of it
// turned, release and initialize again, and the preview queries. Every refused frame is untouched.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "api/Lumesse.h"
#include "fuzz/fuzz_support.h"
#include "tests/api/portrait.h"

namespace {

constexpr int kLargestSide = 480;  // the largest frame the target makes

// The portrait's head and shoulders, or a textured stand-in when the portrait is missing.
const cv::Mat& face() {
  // Built on the first call and kept for the whole process, so later calls cost only the static's
  // guard check.
  static const cv::Mat image = [] {
    if (!lumesse::testing::portrait().empty()) return lumesse::testing::portraitFace().clone();
    cv::Mat grey(360, 320, CV_8UC1), colour;
    const std::vector<uint8_t> t = lumesse::fuzz::texturePlane(320, 360);
    // One flat copy is enough because a newly allocated cv::Mat has no gaps between rows; 360 rows
    // of 320 bytes take 115200 bytes.
    std::copy(t.begin(), t.end(), grey.data);
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    return colour;
  }();
  return image;
}

// A width x height NV21 frame (any size; chroma bytes as many as width x height / 2) of mid grey
// with the face, `scale` of its size, its top-left corner at (x, y), turned by `turn` quarters.
std::vector<uint8_t> frameWith(int width, int height, int x, int y, double scale, int turn) {
  cv::Mat canvas(height, width, CV_8UC3, cv::Scalar(120, 128, 136));
  cv::Mat scaled;
  cv::resize(face(), scaled, cv::Size(), scale, scale, cv::INTER_LINEAR);
  if (turn != 0) {
    const cv::RotateFlags flags[3] = {cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180,
                                      cv::ROTATE_90_CLOCKWISE};
    // Turns 1, 2 and 3 pick entries 0, 1 and 2. A quarter turn swaps the sides, so the placement
    // below reads scaled.cols and scaled.rows only after this.
    cv::rotate(scaled, scaled, flags[(turn - 1) % 3]);
  }
  // Clips the face to the canvas. With x = -50, a 200 wide face and a 320 wide frame, dst covers
  // columns 0 to 149 and the copy starts at source column 50. When nothing overlaps, the frame
  // stays plain grey.
  const cv::Rect dst = cv::Rect(x, y, scaled.cols, scaled.rows) & cv::Rect(0, 0, width, height);
  if (!dst.empty()) scaled(cv::Rect(dst.x - x, dst.y - y, dst.width, dst.height)).copyTo(canvas(dst));
  cv::Mat yuv;
  cv::cvtColor(canvas, yuv, cv::COLOR_BGR2YUV);
  const size_t pixels = static_cast<size_t>(width) * height;
  // The division rounds down, so odd sizes work too: 3 x 3 has 9 luma bytes and 13 in all, leaving
  // 4 for chroma.
  std::vector<uint8_t> frame(pixels * 3 / 2);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) frame[static_cast<size_t>(r) * width + c] = yuv.at<cv::Vec3b>(r, c)[0];
  for (size_t i = pixels; i < frame.size(); ++i) {
    // k counts through the chroma plane without restarting at each row. With width 3, k = 3
    // samples row 2, column 0 and is odd, so that row begins with U rather than V.
    const size_t k = i - pixels;
    const int r = std::min(static_cast<int>(k / width) * 2, height - 1);
    const int c = std::min(static_cast<int>(k % width) & ~1, width - 1);
    frame[i] = yuv.at<cv::Vec3b>(r, c)[k % 2 == 0 ? 2 : 1];  // V first
  }
  return frame;
}

// Selectors 2 and 3 both reach the default, so half of the selector values give an ordinary side.
int awkwardSide(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.PickValueInArray({1, 2, 3, 7, 15, 16, 17, 31, 33, 63, 64, 65, 127, 129, 240, 241, 320, 321});
    case 1:
      return in.PickValueInArray({0, -1, -640, INT_MIN, INT_MAX, 65536, 1 << 20});  // refused
    default:
      return in.ConsumeIntegralInRange(1, kLargestSide);
  }
}

// Each side the target draws is either within these limits or in the refused list, so an accepted
// size that fails this test means a refused value got through.
bool fits(int width, int height) {
  return width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide;
}

// Runs one frame; a refusal must leave it as it was.
template <class Run>
void runChecked(std::vector<uint8_t>& frame, Run run) {
  // Copied before the call because run works on the frame in place. An accepted frame may change
  // freely; the comparison is made only after a refusal.
  const std::vector<uint8_t> before = frame;
  if (!run(frame.data()) && frame != before) __builtin_trap();
}

}  // namespace

// Plays one input as up to 24 steps on a fresh Lumesse, so its settings and tracks do not pass to
// the next input; the face image and the silenced log do last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumesse::fuzz;
  static const bool quiet = (silenceLogs(), true);
  (void)quiet;
  (void)face();

  FuzzedDataProvider in(data, size);
  Lumesse lumesse;
  lumesse.initialize();
  // The last accepted sizes, with 0 for none. The run calls take only a pointer, so each buffer
  // must be built to the size the object accepted; a refused size leaves these unchanged.
  int previewWidth = 0, previewHeight = 0, captureWidth = 0, captureHeight = 0;
  // An exhausted provider returns the lowest value of each range, so without the byte check the
  // remaining steps would all be setPreview(1, 1).
  for (int step = 0; step < 24 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0: {
        // Separate declarators are evaluated in order, unlike function arguments, so the same
        // input gives the same width and height with any compiler.
        const int w = awkwardSide(in), h = awkwardSide(in);
        trace("setPreview(%d, %d)\n", w, h);
        if (lumesse.setPreview(w, h)) {
          if (!fits(w, h)) __builtin_trap();
          previewWidth = w, previewHeight = h;
        }
        break;
      }
      case 1: {
        const int w = awkwardSide(in), h = awkwardSide(in), o = in.ConsumeIntegralInRange(-1, 4);
        trace("setCapture(%d, %d, %d)\n", w, h, o);
        if (lumesse.setCapture(w, h, o)) {
          if (!fits(w, h)) __builtin_trap();
          captureWidth = w, captureHeight = h;
        }
        break;
      }
      case 2: {
        const int property = in.ConsumeIntegralInRange(0, 4), level = in.ConsumeIntegralInRange(-2, 10);
        trace("setProperty(beauty %d, %d)\n", property, level);
        lumesse.setProperty(static_cast<BeautyProperty>(property), level);
        break;
      }
      case 3: {
        const int property = in.ConsumeIntegralInRange(0, 2), value = in.ConsumeIntegralInRange(-1, 2);
        trace("setProperty(camera %d, %d)\n", property, value);
        lumesse.setProperty(static_cast<CameraProperty>(property), value);
        break;
      }
      case 4: {  // the face slides towards an edge over a few preview frames
        if (previewWidth == 0) break;
        const double scale = in.ConsumeFloatingPointInRange(0.15, 2.0);
        int x = in.ConsumeIntegralInRange(-previewWidth, previewWidth);
        int y = in.ConsumeIntegralInRange(-previewHeight, previewHeight);
        const int dx = in.ConsumeIntegralInRange(-40, 40), dy = in.ConsumeIntegralInRange(-40, 40);
        const int turn = in.ConsumeIntegralInRange(0, 3);
        const int frames = in.ConsumeIntegralInRange(1, 12);
        // Each frame is drawn afresh, so edits made by one run do not reach the next. In a 480
        // wide preview, x = 300 and dx = 40 put the face at 460 for k = 4 and wholly outside from
        // k = 5.
        for (int k = 0; k < frames; ++k, x += dx, y += dy) {
          std::vector<uint8_t> frame = frameWith(previewWidth, previewHeight, x, y, scale, turn);
          runChecked(frame, [&](unsigned char* f) { return lumesse.runPreview(f); });
          trace("runPreview: face %.2f at (%d, %d) turned %d: %d faces\n", scale, x, y, turn,
                lumesse.getPreviewFaceCount());
        }
        break;
      }
      case 5: {
        if (captureWidth == 0) break;
        const double scale = in.ConsumeFloatingPointInRange(0.15, 2.0);
        const int x = in.ConsumeIntegralInRange(-captureWidth, captureWidth);
        const int y = in.ConsumeIntegralInRange(-captureHeight, captureHeight);
        const int turn = in.ConsumeIntegralInRange(0, 3);
        // Traced before the run, so the line is there even if the run crashes.
        trace("runCapture: face %.2f at (%d, %d) turned %d\n", scale, x, y, turn);
        std::vector<uint8_t> frame = frameWith(captureWidth, captureHeight, x, y, scale, turn);
        runChecked(frame, [&](unsigned char* f) { return lumesse.runCapture(f); });
        break;
      }
      case 6:
        if (in.ConsumeBool()) {
          trace("release()\n");
          lumesse.release();
          // Runs are skipped after this until a new size is accepted. The initialize branch keeps
          // the sizes, so runs may follow it directly.
          previewWidth = previewHeight = captureWidth = captureHeight = 0;
        } else {
          trace("initialize()\n");
          lumesse.initialize();
        }
        break;
      default: {
        const int count = lumesse.getPreviewFaceCount();
        if (count < -1 || count > 3) __builtin_trap();
        // Goes below zero and past the largest allowed face count, so the queries also meet
        // indices that have no face.
        const int index = in.ConsumeIntegralInRange(-2, 11);
        int l = 0, t = 0, r = 0, b = 0;
        lumesse.getPreviewFacePosition(index, l, t, r, b);
        std::vector<int> xs(25), ys(25);
        lumesse.getPreviewFaceLandmark(index, xs.data(), ys.data());
        break;
      }
    }
  }
  return 0;
}

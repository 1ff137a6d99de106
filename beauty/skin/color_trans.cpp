#include "beauty/skin/color_trans.h"

#include <algorithm>
#include <array>
#include <opencv2/imgproc.hpp>

#include "beauty/skin/skin_common.h"

namespace lumesse {
namespace {

constexpr int kVLow = 133, kVHigh = 180;  // skin chroma window, inclusive
constexpr int kULow = 77, kUHigh = 135;
constexpr int kUTarget = 110;
constexpr int kPreviewVDivisor = 1126590;
constexpr int kCaptureVDivisor = 563295;
constexpr int kUDivisor = 857820;
constexpr int kCaptureBlur = 11;

constexpr int kPreviewPreferredV[8] = {153, 155, 157, 159, 161, 163, 165, 166};
constexpr int kCapturePreferredV[8] = {153, 157, 159, 161, 163, 165, 166, 170};

inline bool inWindow(int V, int U) { return V >= kVLow && V <= kVHigh && U >= kULow && U <= kUHigh; }

// (pref - V)(V - 133)(180 - V): the pull towards the preferred value, zero at the window's edges.
inline int vPull(int pref, int V) { return (pref - V) * (V - kVLow) * (kVHigh - V); }

inline int uPull(int U) {
  const int d = kUTarget - U;
  return d * d * d;
}

// The divisions are by constants, so each compiles to a multiply and shift.
inline void previewStep(uint8_t* pair, int pref, int m) {
  const int V = pair[0], U = pair[1];
  if (!inWindow(V, U)) return;
  pair[0] = static_cast<uint8_t>(V + vPull(pref, V) * m / kPreviewVDivisor);
  pair[1] = static_cast<uint8_t>(U + uPull(U) * m / kUDivisor);
}

inline void shiftU(uint8_t* pair, int m) {
  pair[1] = static_cast<uint8_t>(pair[1] + uPull(pair[1]) * m / kUDivisor);
}

}  // namespace

int colorMaskWeight(int i) { return i < 200 ? i * (400 - i) / 200 : i; }

}  // namespace lumesse

using namespace lumesse;

ColorTrans::ColorTrans() = default;
ColorTrans::~ColorTrans() = default;
void ColorTrans::init() {}

void ColorTrans::run_color_preview(uint8_t* frame, int width, int height, int level, uint8_t* weights,
                                   int* faceBox, int) {
  const int pref = kPreviewPreferredV[level - 1];
  LUMESSE_LOGE(kSkinLogTag, "Start RunTrans_avr_preview_test colorlevel(%d) pref_level(%d)  \n", level, pref);
  const int left = faceBox[0], right = faceBox[1], top = faceBox[2], bottom = faceBox[3];
  if (bottom < top) return;
  const int boxW = right - left + 1;
  uint8_t* chroma = frame + static_cast<size_t>(width) * height;
  const size_t chromaStride = 2 * static_cast<size_t>(width >> 1);
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* w = weights + static_cast<size_t>(y - top) * boxW - left;
    uint8_t* row = chroma + static_cast<size_t>(y >> 1) * chromaStride;
    for (int x = left; x <= right; ++x) {
      if (w[x] != 0) previewStep(row + 2 * (x >> 1), pref, w[x]);
    }
  }
}

void ColorTrans::run_color_capture(uint8_t* frame, int width, int height, int level, uint8_t* mask,
                                   int* faceBox) {
  const int pref = kCapturePreferredV[level - 1];
  LUMESSE_LOGE(kSkinLogTag, "Start run_color_capture colorlevel(%d) pref_level(%d)  \n", level, pref);
  const int left = faceBox[0], right = faceBox[1], top = faceBox[2], bottom = faceBox[3];
  const int boxW = right - left + 1, boxH = bottom - top + 1;
  if (boxW < 1 || boxH < 1) return;
  uint8_t* chroma = frame + static_cast<size_t>(width) * height;
  const size_t chromaStride = 2 * static_cast<size_t>(width >> 1);
  auto pairOf = [&](int x, int y) {
    return chroma + static_cast<size_t>(y >> 1) * chromaStride + 2 * (x >> 1);
  };

  // Shifted V by (V, weight): one table per call instead of a division per pixel.
  std::array<int, 256> curve;
  for (int i = 0; i < 256; ++i) curve[i] = colorMaskWeight(i);
  std::array<int, 256> pull;
  for (int V = 0; V < 256; ++V) pull[V] = vPull(pref, V);

  // The map holds V' for every row pair, saturated to a byte (a strongly coloured pixel must not
  // wrap round to the opposite colour).
  const int pairs = (boxH + 1) / 2;
  cv::Mat T(boxH, boxW, CV_8UC1);
  for (int k = 0; k < pairs; ++k) {
    const uint8_t* m = mask + static_cast<size_t>(2 * k) * boxW;
    uint8_t* t0 = T.ptr<uint8_t>(2 * k);
    for (int i = 0; i < boxW; ++i) {
      const int V = pairOf(left + i, top + 2 * k)[0];
      const int shifted = V + pull[V] * curve[m[i]] / kCaptureVDivisor;
      t0[i] = static_cast<uint8_t>(std::clamp(shifted, 0, 255));
    }
    if (2 * k + 1 < boxH) std::copy(t0, t0 + boxW, T.ptr<uint8_t>(2 * k + 1));
  }
  cv::blur(T, T, cv::Size(kCaptureBlur, kCaptureBlur), cv::Point(-1, -1), cv::BORDER_REFLECT_101);

  for (int k = 0; k < pairs; ++k) {
    const uint8_t* m0 = mask + static_cast<size_t>(2 * k) * boxW;
    const bool lower = 2 * k + 1 < boxH;
    const uint8_t* m1 = lower ? m0 + boxW : nullptr;
    const uint8_t* t0 = T.ptr<uint8_t>(2 * k);
    const uint8_t* t1 = lower ? T.ptr<uint8_t>(2 * k + 1) : nullptr;
    for (int i = 0; i < boxW; ++i) {
      if (m0[i] == 0) continue;
      uint8_t* a = pairOf(left + i, top + 2 * k);
      if (inWindow(a[0], a[1])) {
        a[0] = t0[i];
        shiftU(a, m0[i]);
      }
      if (!lower) continue;
      uint8_t* b = pairOf(left + i, top + 2 * k + 1);
      if (inWindow(b[0], b[1])) {
        b[0] = t1[i];
        shiftU(b, m1[i]);
      }
    }
  }
}

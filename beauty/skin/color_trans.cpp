#include "beauty/skin/color_trans.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "beauty/skin/box_mean.h"
#include "beauty/skin/skin_common.h"
#include "beauty/skin/skin_kernels.h"
#include "common/face_records.h"
#include "common/parallel_bands.h"

namespace lumesse {
namespace {

constexpr int kCaptureVDivisor = 563295;
constexpr int kCaptureBlur = 11;

constexpr int kPreviewPreferredV[8] = {153, 155, 157, 159, 161, 163, 165, 166};
constexpr int kCapturePreferredV[8] = {153, 157, 159, 161, 163, 165, 166, 170};

// The capture's shifted V of every (weight byte, V) pair, once per process.
struct ShiftTables {
  uint8_t captureV[8][256][256];  // [level][weight byte][V], saturated
};

const ShiftTables& shiftTables() {
  static const std::unique_ptr<ShiftTables> tables = [] {
    auto t = std::make_unique<ShiftTables>();
    for (int m = 0; m < 256; ++m) {
      for (int level = 0; level < 8; ++level) {
        const int w = colorMaskWeight(m);
        for (int V = 0; V < 256; ++V) {
          const int shifted = V + vPull(kCapturePreferredV[level], V) * w / kCaptureVDivisor;
          // Saturated: a strongly coloured pixel must not wrap round to the opposite colour.
          t->captureV[level][m][V] = static_cast<uint8_t>(std::clamp(shifted, 0, 255));
        }
      }
    }
    return t;
  }();
  return *tables;
}

// One row of the capture map: the shifted V of each pixel from its weight byte and the V of its
// chroma pair; pixels left + i, left + i + 1 with left + i even share a pair.
void captureMapRow(const uint8_t (&shifted)[256][256], const uint8_t* weights, const uint8_t* chromaRow,
                   int left, int n, uint8_t* out) {
  int i = 0;
  if (left & 1) out[i++] = shifted[weights[0]][chromaRow[left - 1]];
  for (; i + 1 < n; i += 2) {
    const uint8_t V = chromaRow[left + i];
    const uint8_t a = shifted[weights[i]][V], b = shifted[weights[i + 1]][V];
    out[i] = a;
    out[i + 1] = b;
  }
  if (i < n) out[i] = shifted[weights[i]][chromaRow[left + i]];
}

// Pixels left .. left + n - 1 of a row: one alone on its chroma pair at either end goes to lone(i),
// the whole pairs between them to whole(i, count).
template <class Lone, class Whole>
void splitPairs(int left, int n, Lone lone, Whole whole) {
  int i = 0;
  if (left & 1) lone(i++);
  const int count = (n - i) / 2;
  whole(i, count);
  i += 2 * count;
  if (i < n) lone(i);
}

// The visits (map value, weight) of one pixel to its chroma pair, in order.
void visitPair(uint8_t* pair, std::initializer_list<std::pair<uint8_t, uint8_t>> visits) {
  int V = pair[0], U = pair[1];
  for (const auto& [t, w] : visits) captureShiftVisit(V, U, t, w);
  pair[0] = static_cast<uint8_t>(V);
  pair[1] = static_cast<uint8_t>(U);
}

// One luma row of the box swept over its own chroma row in pixel order: map t, weights w, each visit
// gated by the weights m0 of its pair's upper row. A chroma row that two pairs reach (the lower row
// of one, the upper of the next) has all the first one's visits before the second's, as pixel order
// gives.
void shiftRow(uint8_t* row, int left, int boxW, const uint8_t* m0, const uint8_t* w, const uint8_t* t) {
  splitPairs(
      left, boxW,
      [&](int i) {
        if (m0[i] != 0) visitPair(row + ((left + i) & ~1), {{t[i], w[i]}});
      },
      [&](int i, int whole) { captureShiftRowPairs(row + left + i, t + i, w + i, m0 + i, whole); });
}

// The shift of a row pair whose two luma rows share a chroma row: the upper row's weights m0 and
// mean map t0, the lower row's weights m0 + boxW and map t1, every visit of a chroma pair in order.
void shiftSharedPair(uint8_t* row, int left, int boxW, const uint8_t* m0, const uint8_t* t0,
                     const uint8_t* t1) {
  const uint8_t* m1 = m0 + boxW;
  splitPairs(
      left, boxW,
      [&](int i) {
        if (m0[i] != 0) visitPair(row + ((left + i) & ~1), {{t0[i], m0[i]}, {t1[i], m1[i]}});
      },
      [&](int i, int whole) {
        captureShiftSharedPairs(row + left + i, t0 + i, m0 + i, t1 + i, m1 + i, whole);
      });
}

// The face box as the shifts take it: inside the frame, and above a last row of odd height, whose
// chroma row lies beyond the frame's width * height * 3 / 2 bytes. False for a box that is empty or
// does not lie inside the frame.
bool chromaBox(int width, int height, const int* faceBox, int& bottom) {
  const int left = faceBox[0], right = faceBox[1], top = faceBox[2];
  bottom = std::min(faceBox[3], 2 * (height >> 1) - 1);
  return left >= 0 && top >= 0 && right < width && faceBox[3] < height && left <= right && top <= bottom;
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
  if (!levelActive(level)) return;  // no preferred V
  const int pref = kPreviewPreferredV[level - 1];
  LUMESSE_LOGE(kSkinLogTag, "Start RunTrans_avr_preview_test colorlevel(%d) pref_level(%d)  \n", level, pref);
  const int left = faceBox[0], right = faceBox[1], top = faceBox[2];
  int bottom = 0;
  if (!chromaBox(width, height, faceBox, bottom)) return;
  const int boxW = right - left + 1;
  uint8_t* chroma = frame + static_cast<size_t>(width) * height;
  const size_t chromaStride = 2 * static_cast<size_t>(width >> 1);
  auto single = [&](uint8_t* pair, int w) {
    int V = pair[0], U = pair[1];
    previewShiftStep(V, U, pref, w);
    pair[0] = static_cast<uint8_t>(V);
    pair[1] = static_cast<uint8_t>(U);
  };
  // A pixel alone on its pair at either end; between them, whole pairs. Two rows that share a
  // chroma row go together: the upper row's visits of each pair, then the lower row's.
  const int first = (left & 1) ? left + 1 : left;
  const int pairs = (right + 1 - first) / 2;
  const bool lastAlone = first + 2 * pairs == right;
  for (int y = top; y <= bottom;) {
    const bool both = (y & 1) == 0 && y + 1 <= bottom;
    uint8_t* row = chroma + static_cast<size_t>(y >> 1) * chromaStride;
    const uint8_t* w0 = weights + static_cast<size_t>(y - top) * boxW - left;
    const uint8_t* w1 = both ? w0 + boxW : nullptr;
    if (left & 1) {
      single(row + 2 * (left >> 1), w0[left]);
      if (both) single(row + 2 * (left >> 1), w1[left]);
    }
    if (both) {
      previewShiftTwoRows(row + first, w0 + first, w1 + first, pref, pairs);
    } else {
      previewShiftPairs(row + first, w0 + first, pref, pairs);
    }
    if (lastAlone) {
      single(row + right, w0[right]);
      if (both) single(row + right, w1[right]);
    }
    y += both ? 2 : 1;
  }
}

void ColorTrans::run_color_capture(uint8_t* frame, int width, int height, int level, uint8_t* mask,
                                   int* faceBox) {
  captureColourShift(frame, width, height, level, mask, faceBox, kMaxBands);
}

void lumesse::captureColourShift(uint8_t* frame, int width, int height, int level, uint8_t* mask,
                                 const int* faceBox, int maxBands) {
  if (!levelActive(level)) return;  // no preferred V
  const int pref = kCapturePreferredV[level - 1];
  LUMESSE_LOGE(kSkinLogTag, "Start run_color_capture colorlevel(%d) pref_level(%d)  \n", level, pref);
  const int left = faceBox[0], right = faceBox[1], top = faceBox[2];
  int bottom = 0;
  if (!chromaBox(width, height, faceBox, bottom)) return;
  const int boxW = right - left + 1, boxH = bottom - top + 1;
  uint8_t* chroma = frame + static_cast<size_t>(width) * height;
  const size_t chromaStride = 2 * static_cast<size_t>(width >> 1);
  auto chromaRow = [&](int y) { return chroma + static_cast<size_t>(y >> 1) * chromaStride; };
  const ShiftTables& tables = shiftTables();
  const auto& shiftedV = tables.captureV[level - 1];

  // The map holds V' once for each row pair, which both its rows read. The whole map is made first,
  // so the shifts never reach what it reads.
  const int pairs = (boxH + 1) / 2;
  cv::Mat map(pairs, boxW, CV_8UC1);
  forEachBand(
      0, pairs - 1, kMinBandRows / 2,
      [&](int first, int last) {
        for (int k = first; k <= last; ++k) {
          captureMapRow(shiftedV, mask + static_cast<size_t>(2 * k) * boxW, chromaRow(top + 2 * k), left,
                        boxW, map.ptr<uint8_t>(k));
        }
      },
      maxBands);
  // T, the map's 11 x 11 mean, comes a row at a time, and each row is shifted as soon as it is
  // complete. When the rows of a pair share a chroma row (an even top), the pair is shifted at its
  // lower row, every visit of a chroma pair in order; else each row is shifted on its own chroma
  // row, gated by its pair's upper row. The bands are cut on even frame rows, so each chroma row is
  // shifted by one band, in pixel order.
  const bool shared = (top & 1) == 0;
  forEachBandMayThrow(
      top, bottom, kMinBandRows,
      [&](int firstRow, int lastRow) {
        std::vector<uint8_t> upperT(static_cast<size_t>(boxW));
        const int y0 = firstRow - top;
        boxMeanRows([&](int y) { return map.ptr<uint8_t>(y / 2); }, boxW, boxH, 0, y0, boxW,
                    lastRow - firstRow + 1, kCaptureBlur,
                    [&](int band, const uint8_t* means) {
                      const int y = y0 + band;
                      const bool upper = y % 2 == 0;
                      if (shared && upper && y + 1 < boxH) {
                        std::copy(means, means + boxW, upperT.data());
                        return;
                      }
                      if (y + 1 < boxH) {
                        // The next rows' weights and chroma, read long ago for the map.
                        const int next = y + 1, rows = std::min(2, boxH - next);
                        prefetchRow(mask + static_cast<size_t>(next) * boxW, rows * boxW);
                        prefetchRow(chromaRow(top + next) + (left & ~1), boxW + 1);
                      }
                      const int k = y / 2;
                      const uint8_t* m0 = mask + static_cast<size_t>(2 * k) * boxW;
                      if (shared && !upper) {
                        shiftSharedPair(chromaRow(top + y), left, boxW, m0, upperT.data(), means);
                      } else {
                        shiftRow(chromaRow(top + y), left, boxW, m0, upper ? m0 : m0 + boxW, means);
                      }
                    });
      },
      maxBands);
}

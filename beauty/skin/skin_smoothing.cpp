#include "beauty/skin/skin_smoothing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "beauty/skin/box_mean.h"
#include "beauty/skin/skin_common.h"
#include "beauty/skin/skin_kernels.h"
#include "beauty/skin/upscale.h"
#include "common/face_records.h"
#include "common/parallel_bands.h"

namespace lumesse {
namespace {

constexpr double kPreviewStrength[8] = {0.1, 0.2, 0.25, 0.3, 0.4, 0.45, 0.5, 0.55};
constexpr double kCaptureStrength[8] = {0.25, 0.38, 0.5, 0.6, 0.68, 0.75, 0.8, 0.85};
constexpr int kQuarterFaceSize = 300;  // preview faces from here are blurred at quarter size
constexpr int kReducedFaceSize = 500;  // capture faces above this are filtered at reduced size
constexpr double kSigmaRangeDark = 0.02;
constexpr double kSigmaRangeLight = 0.05;

inline int boxKernel(int faceSize) { return ((faceSize + 30) / 60) * 2 + 1; }

// A face box that lies inside a w x h frame; the smoothing reads and writes nothing beyond it.
bool insideFrame(const int* box, int w, int h) {
  return box[0] >= 0 && box[2] >= 0 && box[1] < w && box[3] < h;
}

// Overlay of the smoothed value c by the detail level beta, computed exactly as a double.
double overlay(int c, double beta) {
  return c < 128 ? 2.0 * c * beta / 255.0 : 255.0 - 2.0 * (255.0 - c) * (255.0 - beta) / 255.0;
}

std::array<uint8_t, 65536> buildOverlayLut() {
  std::array<uint8_t, 65536> t{};
  for (int r = 0; r < 256; ++r) {
    const double beta = r >= 128 ? r : std::min(r + 7.0, (r + 127) / 2.0);
    for (int c = 0; c < 256; ++c) t[r * 256 + c] = static_cast<uint8_t>(std::floor(overlay(c, beta) + 0.5));
  }
  return t;
}

}  // namespace

const uint8_t* highpassOverlayLut() {
  static const std::array<uint8_t, 65536> table = buildOverlayLut();
  return table.data();
}

}  // namespace lumesse

using namespace lumesse;

SkinSmoothing::SkinSmoothing()
    : valid(false),
      output(nullptr),
      source(nullptr),
      mask(nullptr),
      result(nullptr),
      resultExternal(false),
      step(0),
      width(0),
      height(0),
      pixelCount(0),
      level(0),
      strength(0.0),
      faceBox{0, 0, 0, 0},
      boxWidth(0),
      boxHeight(0),
      resultMade(false),
      bandLimit(kMaxBands) {}

SkinSmoothing::~SkinSmoothing() { freeOwnedResult(); }

void SkinSmoothing::freeOwnedResult() {
  if (!resultExternal && result) {
    std::free(result);
    result = nullptr;
  }
}

void SkinSmoothing::ensureOwnedResult() {
  if (resultExternal) return;
  freeOwnedResult();
  result = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(boxWidth) * boxHeight));
}

void SkinSmoothing::storeBox(const int* box) {
  std::copy(box, box + 4, faceBox);
  boxWidth = box[1] - box[0] + 1;
  boxHeight = box[3] - box[2] + 1;
}

void SkinSmoothing::storeSetup(unsigned char* out, unsigned char* src, unsigned char* maskPlane, int w, int h,
                               int lvl, int stepBytes, unsigned char* resultPlane) {
  output = out;
  source = src;
  mask = maskPlane;
  width = w;
  height = h;
  pixelCount = w * h;
  level = lvl;
  result = resultPlane;
  resultExternal = resultPlane != nullptr;
  step = stepBytes;
  valid = out && src && maskPlane && w != 0 && h != 0 && levelActive(lvl);
  std::fill(faceBox, faceBox + 4, 0);
  boxWidth = boxHeight = 0;
}

void SkinSmoothing::init_Preview(unsigned char* out, unsigned char* src, unsigned char* maskPlane, int w,
                                 int h, int lvl, unsigned char* resultPlane) {
  if (!levelActive(lvl)) return;
  storeSetup(out, src, maskPlane, w, h, lvl, 1, resultPlane);
  strength = kPreviewStrength[lvl - 1];
}

void SkinSmoothing::init(unsigned char* out, unsigned char* src, unsigned char* maskPlane, int w, int h,
                         int lvl, int stepBytes, unsigned char* resultPlane) {
  storeSetup(out, src, maskPlane, w, h, lvl, stepBytes, resultPlane);
  if (levelActive(lvl)) strength = kCaptureStrength[lvl - 1];
}

void SkinSmoothing::make_smoothing_imgs(int* box, int faceSize, int* spotList, int skinBrightnessBand) {
  // A result made for an earlier face is not this one's: only a filtered plane is blended.
  resultMade = false;
  if (!valid || box[1] - box[0] <= 0 || box[3] - box[2] <= 0 || !insideFrame(box, width, height)) return;
  storeBox(box);
  ensureOwnedResult();
  if (!result) return;
  const double sigmaR = skinBrightnessBand < 2 ? kSigmaRangeDark : kSigmaRangeLight;
  const int sigmaS = boxKernel(faceSize);
  const double scale = faceSize > kReducedFaceSize ? static_cast<double>(kReducedFaceSize) / faceSize : -1.0;
  // A face size whose filter has no proper weights (a negative spatial sigma) leaves the plane
  // unwritten, and the face is not blended.
  if (!filterRegion(source, boxWidth, boxHeight, result, spotList, faceSize, 1, sigmaS, sigmaR, 1, scale, -1,
                    -1))
    return;
  over_high_box_Y_roi_ocv(result, result, std::max(faceSize / 300, 3));
  resultMade = true;
}

bool SkinSmoothing::concealsInPlace(int faceSize) const {
  return valid && step == 1 && faceSize <= kReducedFaceSize;
}

void SkinSmoothing::over_high_box_Y_roi_ocv(unsigned char* dst, unsigned char*, int r) {
  // The blur's window is 2r + 1 wide: there is none for a negative radius, nor an int for a huge one.
  if (r < 0 || r > (std::numeric_limits<int>::max() - 1) / 2) return;
  const int k = 2 * r + 1;
  // The box's luma: read in place from a plain luma plane, gathered first from an interleaved one.
  cv::Mat samples;
  if (step != 1) {
    samples.create(boxHeight, boxWidth, CV_8UC1);
    for (int y = 0; y < boxHeight; ++y) {
      const unsigned char* row = source + static_cast<size_t>(step) * ((faceBox[2] + y) * width + faceBox[0]);
      uint8_t* s = samples.ptr<uint8_t>(y);
      for (int x = 0; x < boxWidth; ++x) s[x] = row[static_cast<size_t>(step) * x];
    }
  }
  const bool inPlace = step == 1;
  const PlaneRow row = [&](int y) -> const uint8_t* {
    return inPlace ? source + static_cast<size_t>(y) * width : samples.ptr<uint8_t>(y);
  };
  const int x0 = inPlace ? faceBox[0] : 0, y0 = inPlace ? faceBox[2] : 0;
  const uint8_t* lut = highpassOverlayLut();
  // Each row of the blur is overlaid as it comes; the bands read the luma, which none writes.
  forEachBandMayThrow(
      0, boxHeight - 1, kMinBandRows,
      [&](int first, int last) {
        boxMeanRows(row, inPlace ? width : boxWidth, inPlace ? height : boxHeight, x0, y0 + first, boxWidth,
                    last - first + 1, k, [&](int y, const uint8_t* blurred) {
                      overlayRow(dst + static_cast<size_t>(first + y) * boxWidth, row(y0 + first + y) + x0,
                                 blurred, lut, boxWidth);
                    });
      },
      bandLimit);
}

void SkinSmoothing::blendingMaskY_roi(unsigned char* out, unsigned char* orig, unsigned char* res,
                                      unsigned char* maskPlane, double s, int stepBytes) {
  blendBoxRows(out, orig, res, maskPlane, s, stepBytes, 0, boxHeight);
}

// Box rows y0 .. y1 - 1 of the blend.
void SkinSmoothing::blendBoxRows(unsigned char* out, const unsigned char* orig, const unsigned char* res,
                                 const unsigned char* maskPlane, double s, int stepBytes, int y0, int y1) {
  // The strength is the caller's: one beyond an int's range in 64ths takes the nearest int.
  const int a = static_cast<int>(std::clamp(s * 64, static_cast<double>(std::numeric_limits<int>::min()),
                                            static_cast<double>(std::numeric_limits<int>::max())));
  for (int y = y0; y < y1; ++y) {
    const size_t frameRow = static_cast<size_t>(faceBox[2] + y) * width + faceBox[0];
    const uint8_t* m = maskPlane + static_cast<size_t>(y) * boxWidth;
    const uint8_t* r = res + static_cast<size_t>(y) * boxWidth;
    if (stepBytes < 2) {
      if (y + 1 < y1) {
        prefetchRow(orig + frameRow + width, boxWidth);
        prefetchRow(r + boxWidth, boxWidth);
        prefetchRow(m + boxWidth, boxWidth);
      }
      blendRow(out + frameRow, orig + frameRow, r, m, a, boxWidth);
      continue;
    }
    for (int x = 0; x < boxWidth; ++x) {
      if (m[x] == 0) continue;
      const size_t i = static_cast<size_t>(stepBytes) * (frameRow + x);
      out[i] = blendedByte(orig[i], r[x], int64_t{m[x]} * a);
    }
  }
}

void SkinSmoothing::blend_results() {
  if (resultMade && result) blendingMaskY_roi(output, source, result, mask, strength, step);
  freeOwnedResult();
}

void SkinSmoothing::blendFrameRows(int first, int last) {
  if (!resultMade || !result) return;
  blendBoxRows(output, source, result, mask, strength, step, std::max(first - faceBox[2], 0),
               std::min(last - faceBox[2] + 1, boxHeight));
}

void SkinSmoothing::get_smoothing_result_roi_Preview(int* box, int faceSize) {
  if (!valid || box[1] - box[0] < 1 || box[3] - box[2] < 1 || !insideFrame(box, width, height)) return;
  // A face size whose blur has no window (a negative one) smooths nothing.
  if (faceSize < kQuarterFaceSize && boxKernel(faceSize) < 1) return;
  storeBox(box);
  if (!resultExternal) ensureOwnedResult();
  if (!result) return;
  const cv::Mat plane(height, width, CV_8UC1, source);
  const cv::Mat region = plane(cv::Rect(faceBox[0], faceBox[2], boxWidth, boxHeight));
  cv::Mat res(boxHeight, boxWidth, CV_8UC1, result);
  if (faceSize < kQuarterFaceSize) {
    const int k = boxKernel(faceSize);
    cv::blur(region, res, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_DEFAULT);
  } else {
    const int qw = boxWidth >> 2, qh = boxHeight >> 2;
    if (qw < 1 || qh < 1) return;
    std::vector<uint8_t> owned;
    uint8_t* quarterData = result + static_cast<size_t>(boxWidth) * boxHeight;
    if (!resultExternal) {
      owned.resize(static_cast<size_t>(qw) * qh);
      quarterData = owned.data();
    }
    cv::Mat quarter(qh, qw, CV_8UC1, quarterData);
    cv::resize(region, quarter, cv::Size(qw, qh), 0, 0, cv::INTER_NEAREST);
    const int k = boxKernel(faceSize >> 2);
    cv::blur(quarter, quarter, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_DEFAULT);
    // Boxes that are not multiples of 4 get the last up-scaled column and row repeated.
    upscaleMaskInto(quarter, 4, res);
  }
  blendingMaskY_roi(output, source, result, mask, strength, step);
  if (!resultExternal) freeOwnedResult();
}

// Edge-preserving recursive filter (domain transform, Q10 luma, Q11 weights) and spot concealment.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "beauty/skin/skin_common.h"
#include "beauty/skin/skin_kernels.h"
#include "beauty/skin/skin_smoothing.h"
#include "common/parallel_bands.h"

namespace {

constexpr int kQ = 10;  // luma in Q10
constexpr double kInv255 = 0.00392157;
constexpr int kMinSpotRadius = 7, kMaxSpotRadius = 99;
constexpr int kMaxSpots = 99;

// Lifts the listed spots of an extentW x extentH plane (stride extentW) toward the brightness
// around them. Without reduction (scale <= 0) the spot offsets count from (originX, originY) and the
// kernel is weighted by the level; with it they are scaled into the reduced plane, at full weight.
void concealSpots(unsigned char* img, int extentW, int extentH, int originX, int originY, const int* spotList,
                  int radius, double scale, int level) {
  if (!spotList) return;
  const bool reduce = scale > 0.0;
  int r = std::clamp(radius, kMinSpotRadius, kMaxSpotRadius);
  if (reduce) r = static_cast<int>(r * scale);
  const int K = r % 2 ? r : r + 1;
  const int half = K / 2;
  cv::Mat kernel = cv::Mat::zeros(K, K, CV_8UC1);
  cv::circle(kernel, cv::Point(half, half), static_cast<int>(K * 0.37), cv::Scalar(255), -1, cv::LINE_8, 0);
  const int m = (K / 5) * 2 + 1;
  cv::blur(kernel, kernel, cv::Size(m, m), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  if (!reduce) kernel.convertTo(kernel, CV_8U, level * 0.125);

  std::vector<int> L, T;
  for (int i = 0; i < kMaxSpots; ++i) {
    // The terminating x may end the list: its y is not read.
    const int sx = spotList[2 * i];
    if ((reduce ? static_cast<int>(sx * scale) : sx) <= 0) break;
    const int sy = spotList[2 * i + 1];
    // The offsets are the caller's: centres and window edges are worked out in 64 bits, and a
    // window that is not empty lies in the plane.
    const int64_t cx = reduce ? static_cast<int>(sx * scale) : int64_t{originX} + sx;
    const int64_t cy = reduce ? static_cast<int>(sy * scale) : int64_t{originY} + sy;
    const int64_t top = std::max<int64_t>(cy - half, 1),
                  bottom = std::min<int64_t>(cy + half + 1, extentH - 1);
    const int64_t left = std::max<int64_t>(cx - half, 1),
                  right = std::min<int64_t>(cx + half + 1, extentW - 1);
    if (bottom <= top || right <= left) continue;
    const int y0 = static_cast<int>(top), y1 = static_cast<int>(bottom);
    const int x0 = static_cast<int>(left), x1 = static_cast<int>(right);
    auto px = [&](int x, int y) -> unsigned char& { return img[static_cast<size_t>(y) * extentW + x]; };
    L.resize(y1 - y0);
    T.resize(x1 - x0);
    for (int y = y0; y < y1; ++y) L[y - y0] = px(x0 - 1, y) + px(x1, y);
    for (int x = x0; x < x1; ++x) T[x - x0] = px(x, y0 - 1) + px(x, y1);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* k = kernel.ptr<uint8_t>(y - y0);
      for (int x = x0; x < x1; ++x) {
        unsigned char& p = px(x, y);
        const int fill = (L[y - y0] + T[x - x0]) >> 2;
        const int lifted = (k[x - x0] * fill + (255 - k[x - x0]) * p) / 255;
        if (lifted > p) p = static_cast<unsigned char>(lifted);
      }
    }
  }
}

// The recursion factor a = exp(-sqrt 2 / sigmaH) of iteration it, sigmaH = sigma sqrt 3
// 2^(iterations - 1 - it) / sqrt(4^iterations - 1).
double recursionFactor(int sigma, int iterations, int it) {
  const int e = iterations - 1 - it;
  const double sigmaH =
      sigma * std::sqrt(3.0) * std::pow(2.0, e) / std::sqrt(std::pow(4.0, iterations) - 1.0);
  return std::exp(-std::sqrt(2.0) / sigmaH);
}

// Whether the weights V[d] = a^(1 + ratio d) in Q11 are numbers below 2048, 256 for each channel:
// only then does every step move a value towards its neighbour without passing it (a of 0 up to
// below 1, and a ratio of 0 or more).
bool properWeights(int channels, double ratio, int sigma, int iterations) {
  if (channels < 1 || !(ratio >= 0.0) || !std::isfinite(ratio)) return false;
  for (int it = 0; it < iterations; ++it) {
    const double a = recursionFactor(sigma, iterations, it);
    if (!(a >= 0.0 && a < 1.0)) return false;
  }
  return true;
}

}  // namespace

int lumesse::spotKernelHalf(int faceSize) {
  const int r = std::clamp(faceSize * 5 / 109, kMinSpotRadius, kMaxSpotRadius);
  return (r % 2 ? r : r + 1) / 2;
}

void SkinSmoothing::DTFilter(unsigned char* src, int w, int h, unsigned char* dst, int* spotList,
                             int faceSize, int channels, int sigmaS, double sigmaR, int iterations,
                             double scale, int x0, int y0) {
  filterRegion(src, w, h, dst, spotList, faceSize, channels, sigmaS, sigmaR, iterations, scale, x0, y0);
}

bool SkinSmoothing::filterRegion(unsigned char* src, int w, int h, unsigned char* dst, int* spotList,
                                 int faceSize, int channels, int sigmaS, double sigmaR, int iterations,
                                 double scale, int x0, int y0) {
  if (w < 1 || h < 1) return false;
  if (x0 < 0) x0 = faceBox[0];
  if (y0 < 0) y0 = faceBox[2];
  if (x0 < 0 || y0 < 0 || x0 > width - w || y0 > height - h) return false;  // only a region of the frame
  const bool reduce = scale > 0.0;
  const int sigma = reduce ? static_cast<int>(sigmaS * scale) : sigmaS;
  const double ratio = (static_cast<double>(sigma) / sigmaR) * kInv255;
  // Arguments without such weights are refused before anything is written, the frame included.
  if (!properWeights(channels, ratio, sigma, iterations)) return false;
  int wr = w, hr = h;
  cv::Mat reduced;
  unsigned char* region = nullptr;
  ptrdiff_t regionStride = width;
  if (reduce || step != 1) {
    cv::Mat full;
    if (step == 1) {
      full = cv::Mat(height, width, CV_8UC1, src)(cv::Rect(x0, y0, w, h));
    } else {
      full.create(h, w, CV_8UC1);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          full.at<uint8_t>(y, x) =
              src[static_cast<size_t>(step) * ((y0 + y) * static_cast<size_t>(width) + x0 + x)];
        }
      }
    }
    if (reduce) {
      wr = std::max(static_cast<int>(w * scale), 1);
      hr = std::max(static_cast<int>(h * scale), 1);
      cv::resize(full, reduced, cv::Size(wr, hr), 0, 0, cv::INTER_LINEAR);
    } else {
      reduced = full;
    }
    region = reduced.data;
    regionStride = wr;
    // The plane filtered here: the reduced region, or the box's own copy of the luma, whose spots
    // lie at their offsets from its corner.
    concealSpots(region, wr, hr, 0, 0, spotList, faceSize * 5 / 109, reduce ? scale : -1.0, level);
  } else {
    SpotConcealer(src, spotList, faceSize * 5 / 109, -1.0);
    region = src + static_cast<size_t>(y0) * width + x0;
  }

  const size_t N = static_cast<size_t>(wr) * hr;
  // The differences between neighbours are those of the region's bytes, which stay as they are
  // while the filter runs; the Q10 values are the only plane. The rows,
  // and for the vertical passes the columns, are independent, so each stage runs in bands that read
  // only what the stage before has finished. The bands take sizes and pointers by value: a store
  // through a plane could otherwise be taken to change them, and they would be read again for every
  // pixel.
  std::unique_ptr<int32_t[]> Ibuf(new int32_t[N]);
  int32_t* const I = Ibuf.get();
  const unsigned char* const bytes = region;
  const ptrdiff_t stride = regionStride;
  const int rows = hr, cols = wr, limit = bandLimit;
  const auto rowBands = [rows, limit](const auto& band) {
    lumesse::forEachBandMayThrow(0, rows - 1, lumesse::kMinBandRows, band, limit);
  };
  rowBands([=](int first, int last) {
    for (int y = first; y <= last; ++y) {
      const unsigned char* b = bytes + y * stride;
      int32_t* out = I + static_cast<size_t>(y) * cols;
      for (int x = 0; x < cols; ++x) out[x] = b[x] << kQ;
    }
  });

  std::vector<int> V(static_cast<size_t>(channels) * 256);
  const int* const Vd = V.data();
  for (int it = 0; it < iterations; ++it) {
    const double a = recursionFactor(sigma, iterations, it);
    for (size_t d = 0; d < V.size(); ++d) V[d] = static_cast<int>(std::pow(a, 1.0 + ratio * d) * 2048.0);
    // Top to bottom, then bottom to top, a row at a time over a band of columns; the upward pass
    // weights by the difference of the pixel it has just finished (the one below). The weight of
    // the vertical difference between rows y - 1 and y, Q11 (at most 2048), is made for each step.
    lumesse::forEachBandMayThrow(
        0, cols - 1, lumesse::kMinBandRows,
        [=](int c0, int c1) {
          const int n = c1 - c0 + 1;
          std::vector<int16_t> weights(static_cast<size_t>(n));
          int16_t* const wv = weights.data();
          const auto weightsAbove = [=](int y) {
            const unsigned char *b = bytes + y * stride + c0, *above = b - stride;
            for (int x = 0; x < n; ++x) wv[x] = static_cast<int16_t>(Vd[std::abs(b[x] - above[x])]);
            return wv;
          };
          const auto at = [=](int y) { return static_cast<size_t>(y) * cols + c0; };
          for (int y = 1; y < rows; ++y)
            lumesse::recursiveStepRow(I + at(y), I + at(y - 1), weightsAbove(y), n);
          for (int y = rows - 2; y >= 0; --y)
            lumesse::recursiveStepRow(I + at(y), I + at(y + 1), weightsAbove(y + 1), n);
        },
        limit);
    // Left to right and right to left. Each row is one chain of dependent steps; the rows are
    // independent, so a group of them is laid out column by column (t[x * n + j] is row j's pixel
    // x, wt the same for the weight of the difference between pixels x - 1 and x) and stepped
    // across its rows at once, as the vertical passes step across columns.
    rowBands([=](int first, int last) {
      constexpr int kRows = 32;
      std::vector<int32_t> t(static_cast<size_t>(kRows) * cols);
      std::vector<int16_t> wt(static_cast<size_t>(kRows) * cols);
      for (int row0 = first; row0 <= last; row0 += kRows) {
        const int n = std::min(kRows, last + 1 - row0);
        for (int j = 0; j < n; ++j) {
          const int32_t* r = I + static_cast<size_t>(row0 + j) * cols;
          const unsigned char* b = bytes + (row0 + j) * stride;
          t[j] = r[0];
          for (int x = 1; x < cols; ++x) {
            t[static_cast<size_t>(x) * n + j] = r[x];
            wt[static_cast<size_t>(x) * n + j] = static_cast<int16_t>(Vd[std::abs(b[x] - b[x - 1])]);
          }
        }
        int32_t* const tc = t.data();
        const int16_t* const wc = wt.data();
        const auto at = [n](int x) { return static_cast<size_t>(x) * n; };
        for (int x = 1; x < cols; ++x) lumesse::recursiveStepRow(tc + at(x), tc + at(x - 1), wc + at(x), n);
        for (int x = cols - 2; x >= 0; --x)
          lumesse::recursiveStepRow(tc + at(x), tc + at(x + 1), wc + at(x + 1), n);
        for (int j = 0; j < n; ++j) {
          int32_t* r = I + static_cast<size_t>(row0 + j) * cols;
          for (int x = 0; x < cols; ++x) r[x] = tc[at(x) + j];
        }
      }
    });
  }
  int32_t* const Idata = I;

  // Back to bytes, through a local pointer: a store through the matrix's own would make the compiler
  // read that pointer again for every pixel.
  const auto toBytes = [&](unsigned char* out) {
    for (size_t i = 0; i < N; ++i) out[i] = static_cast<unsigned char>(Idata[i] >> kQ);
  };
  if (!reduce) {
    toBytes(dst);
    return true;
  }
  // The reduced copy is read no more: it takes the filtered bytes.
  toBytes(reduced.data);
  cv::Mat out(h, w, CV_8UC1, dst);
  cv::resize(reduced, out, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
  return true;
}

void SkinSmoothing::SpotConcealer(unsigned char* img, int* spotList, int radius, double scale) {
  const bool reduce = scale > 0.0;
  const int extentW = reduce ? std::max(static_cast<int>(boxWidth * scale), 1) : width;
  const int extentH = reduce ? std::max(static_cast<int>(boxHeight * scale), 1) : height;
  concealSpots(img, extentW, extentH, reduce ? 0 : faceBox[0], reduce ? 0 : faceBox[2], spotList, radius,
               scale, level);
}

#include "Landmark_Tracker/image_process/eye_crops.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/int_range.h"
#include "common/kernels/similarity_sampler.h"

namespace lumesse {
namespace {

using kernels::BilinearTap;
using kernels::SimilarityGrid;

// Output size and where the left eye lands.
struct CropGeometry {
  int W, H, mx, my;
};

// The eye distance in Q8: the smallest D from dx * 256 up with D^2 >= (dx^2 + dy^2) * 65536. The
// search starts just below the square root, which the count would reach anyway.
int64_t eyeDistanceQ8(int64_t dx, int64_t dy) {
  const int64_t target = (dx * dx + dy * dy) * 65536;
  int64_t d = dx * 256;
  if (d >= 0) {
    const int64_t below = static_cast<int64_t>(std::sqrt(static_cast<double>(target))) - 1;
    if (below > d) d = below;
  }
  while (d * d < target) ++d;
  return d;
}

// The grid that puts the left eye at (mx, my) and the right eye at (W - 1 - mx, my); dx is not 0.
SimilarityGrid eyeGrid(int lx, int ly, int rx, int ry, const CropGeometry& g) {
  const int64_t dx = rx - lx, dy = ry - ly;
  const int64_t d = eyeDistanceQ8(dx, dy);
  const int64_t c = (dx << 20) / d, s = (dy << 20) / d;
  const int64_t span = g.W - 2 * g.mx - 1;
  const int64_t step = span == 0 ? 0 : (d * 16) / span;
  const int64_t halfW = (g.W * step) >> 1, halfH = (g.H * step) >> 1;
  // The left eye's offset from the crop centre, in units of four source pixels.
  const int64_t ex = (g.mx * step - halfW + 8192) >> 14, ey = (g.my * step - halfH + 8192) >> 14;
  return {(int64_t{lx} << 10) - (c * ex - s * ey),
          (int64_t{ly} << 10) - (c * ey + s * ex),
          c,
          s,
          step,
          halfW,
          halfH};
}

// Eye arrays name the same column for both eyes at the caller's risk: the right one moves over.
SimilarityGrid eyeGridFromArray(int* eyes, const CropGeometry& g) {
  if (eyes[2] == eyes[0]) ++eyes[2];
  return eyeGrid(eyes[0], eyes[1], eyes[2], eyes[3], g);
}

// Source pixel (Q10 position >> 10) of an output pixel, plus `extra`.
void cornerOf(const SimilarityGrid& grid, int i, int j, int extra, int* out) {
  int64_t x, y;
  grid.at(i, j, x, y);
  out[0] = static_cast<int>((x >> 10) + extra);
  out[1] = static_cast<int>((y >> 10) + extra);
}

enum class Corners { kNone, kBothPlusOne, kFirstPlusOne };

int squareCrop(const uint8_t* src, int width, int height, int* eyes, uint8_t* dst, int n, int my,
               Corners corners, int* cornerOut) {
  if (n < 1) return 1;
  std::memset(dst, 0, static_cast<size_t>(n) * n);
  // The geometry, and with it the corners, needs no pixel; a source without any leaves the crop 0.
  const SimilarityGrid grid = eyeGridFromArray(eyes, {n, n, n / 4, my});
  if (width >= 1 && height >= 1) kernels::warpSimilarity(src, width, height, 1, grid, dst, n, n);
  if (corners != Corners::kNone) {
    cornerOf(grid, 0, 0, 1, cornerOut);
    cornerOf(grid, n - 1, n - 1, corners == Corners::kBothPlusOne ? 1 : 0, cornerOut + 2);
  }
  return 1;
}

int partialRow(int n) { return (n * 6554) >> 15; }

void nolbCrop(const uint8_t* src, int width, int height, int channels, uint8_t* dst, int W, int H, int lx,
              int ly, int rx, int ry, int mx, int my, int* cornerX, int* cornerY) {
  if (W < 1 || H < 1) return;
  const int ch = channels == 1 ? 1 : 3;
  if (width < 1 || height < 1) {  // nothing to sample: a crop of 0, its corners at the origin
    std::memset(dst, 0, static_cast<size_t>(W) * H * ch);
    for (int k = 0; k < 4; ++k) cornerX[k] = cornerY[k] = 0;
    return;
  }
  const SimilarityGrid grid = eyeGrid(lx, ly, rx == lx ? lx + 1 : rx, ry, {W, H, mx, my});
  kernels::warpSimilarity(src, width, height, ch, grid, dst, W, H);
  const int corner[4][2] = {{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}};
  for (int k = 0; k < 4; ++k) {
    int64_t x, y;
    grid.at(corner[k][0], corner[k][1], x, y);
    const BilinearTap t = kernels::bilinearTap(x, y, width, height);
    cornerX[k] = (t.a + t.b) / 2;
    cornerY[k] = (t.rowA + t.rowB) / 2;
  }
}

// Reads chroma byte `which` (0 U, 1 V) at chroma column x, row y of the source.
struct ChromaSource {
  const uint8_t* base;
  int halfW, halfH;
  bool interleaved, vFirst;
  int at(int which, int x, int y) const {
    const size_t i = static_cast<size_t>(y) * halfW + x;
    if (!interleaved) return base[which * static_cast<size_t>(halfW) * halfH + i];
    return base[2 * i + ((which == 1) == vFirst ? 0 : 1)];
  }
};

int chromaCrop(const uint8_t* src, int width, int height, int* eyes, uint8_t* dst, int n, bool interleaved,
               bool vFirst) {
  const int h = (3 * n) / 4;
  if (n < 1 || h < 1) return 1;
  const size_t luma = static_cast<size_t>(n) * h, plane = luma / 4;
  std::memset(dst, 0, luma * 3 / 2);
  const SimilarityGrid grid = eyeGridFromArray(eyes, {n, h, n / 7, -((h * 22938) >> 15)});
  if (width < 2 || height < 2) return 1;  // no chroma pixel to sample: the crop stays 0
  kernels::warpSimilarity(src, width, height, 1, grid, dst, n, h);
  const ChromaSource chroma{src + static_cast<size_t>(width) * height, width / 2, height / 2, interleaved,
                            vFirst};
  uint8_t* u = dst + luma;
  uint8_t* v = u + plane;
  size_t next = 0;
  for (int j = 0; j < h; j += 2) {
    for (int i = 0; i < n && next < plane; i += 2, ++next) {
      int64_t x, y;
      grid.at(i, j, x, y);
      const int fx = static_cast<int>(x & 1023);
      const int64_t xc = (x >> 10) / 2, yc = (y >> 10) / 2;
      int a, b;
      kernels::clampPair(xc, chroma.halfW, a, b);
      const int row = yc < 0 ? 0 : static_cast<int>(yc < chroma.halfH - 1 ? yc : chroma.halfH - 1);
      u[next] = static_cast<uint8_t>(kernels::lerpQ10(chroma.at(0, a, row), chroma.at(0, b, row), fx));
      v[next] = static_cast<uint8_t>(kernels::lerpQ10(chroma.at(1, a, row), chroma.at(1, b, row), fx));
    }
  }
  return 1;
}

// The double-precision 40 x 50 geometry.
constexpr int kAffineW = 40, kAffineH = 50;

struct AffineCrop {
  double x0, y0, ex, ey, ax, ay;
};

// All in double: the distance of eyes far apart, and the crop's first sample beside them, can lie
// beyond the int range.
bool affineCrop(SMyPoint2 l, SMyPoint2 r, AffineCrop& g) {
  g.ex = static_cast<double>(r.x) - l.x;
  g.ey = static_cast<double>(r.y) - l.y;
  if (g.ex == 0) return false;
  const double d = g.ex * 10 / 20, t = g.ey * d / g.ex, m = std::fabs(t) * (d * 15 / 10) / d;
  const double x0 = l.y > r.y ? l.x - d - m : l.x - d + m;
  const double y0 = l.y > r.y ? l.y + std::fabs(t) - d * 15 / 10 : l.y - std::fabs(t) - d * 15 / 10;
  g.x0 = std::trunc(x0 + 0.5);  // a half added, then truncated toward zero, as the library rounds
  g.y0 = std::trunc(y0 + 0.5);
  g.ax = l.x * 0.1 - g.x0 * 0.0667 - r.x * 0.0333;
  g.ay = l.y * 0.1 - g.y0 * 0.0667 - r.y * 0.0333;
  return true;
}

double clampTo(double v, int size) { return v < 0 ? 0 : (v >= size ? size - 1 : v); }

// The sample at crop column c, row r; false when its 2 x 2 block would end past the plane.
bool affineSample(const uint8_t* src, int width, int height, const AffineCrop& g, int c, int r,
                  uint8_t& out) {
  const double sx = clampTo(g.x0 + c * (g.ex * 0.05) + g.ax * r, width);
  const double sy = clampTo(g.y0 + c * (g.ey * 0.05) + g.ay * r, height);
  const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
  const double fx = sx - ix, fy = sy - iy;
  const int64_t at = int64_t{iy} * width + ix;
  if (at + width + 1 >= int64_t{width} * height) return false;
  const double p00 = src[at], p01 = src[at + 1], p10 = src[at + width], p11 = src[at + width + 1];
  out = static_cast<uint8_t>(p00 + (p01 - p00) * fx + (p10 - p00) * fy + fx * fy * (p00 + p11 - p01 - p10));
  return true;
}

}  // namespace
}  // namespace lumesse

void nolb_affine_trans(unsigned char* src, int width, int height, int channels, unsigned char* dst, int W,
                       int H, caEyeROI eyes, caEyeROI margins, int* cornerX, int* cornerY) {
  lumesse::nolbCrop(src, width, height, channels, dst, W, H, eyes.lx, eyes.ly, eyes.rx, eyes.ry, margins.lx,
                    margins.ly, cornerX, cornerY);
}

void nolb_affine_transAge(unsigned char* src, int width, int height, int channels, unsigned char* dst, int W,
                          int H, SMyPoint2 L, SMyPoint2 R, int* cornerX, int* cornerY) {
  lumesse::nolbCrop(src, width, height, channels, dst, W, H, L.x, L.y, R.x, R.y, 11, 15, cornerX, cornerY);
}

int compen_geometry_fd(unsigned char* src, int width, int height, int* eyes, unsigned char* dst, int n) {
  return lumesse::squareCrop(src, width, height, eyes, dst, n, n / 5, lumesse::Corners::kNone, nullptr);
}

int compen_geometry_fd_JUXFD_Second(unsigned char* src, int width, int height, int* eyes, unsigned char* dst,
                                    int n) {
  return lumesse::squareCrop(src, width, height, eyes, dst, n, n / 3, lumesse::Corners::kNone, nullptr);
}

int compen_geometry_fd_ref(unsigned char* src, int width, int height, int* eyes, unsigned char* dst, int n,
                           int* corners) {
  return lumesse::squareCrop(src, width, height, eyes, dst, n, n / 5, lumesse::Corners::kBothPlusOne,
                             corners);
}

int compen_geometry_partial_fd(unsigned char* src, int width, int height, int* eyes, unsigned char* dst,
                               int n, int* corners) {
  return lumesse::squareCrop(src, width, height, eyes, dst, n, lumesse::partialRow(n),
                             lumesse::Corners::kFirstPlusOne, corners);
}

int compen_geometry_45degree(unsigned char* src, int width, int height, int* eyes, unsigned char* dst, int n,
                             int* corners, int* geometry) {
  const int result = compen_geometry_partial_fd(src, width, height, eyes, dst, n, corners);
  geometry[0] = n / 4;
  geometry[1] = lumesse::partialRow(n);
  geometry[2] = geometry[3] = n - 2 * (n / 4) - 1;
  return result;
}

int compen_geometry_420p(unsigned char* src, int width, int height, int* eyes, unsigned char* dst, int n) {
  return lumesse::chromaCrop(src, width, height, eyes, dst, n, false, false);
}

int compen_geometry_420sp(unsigned char* src, int width, int height, int* eyes, unsigned char* dst, int n,
                          int flag) {
  return lumesse::chromaCrop(src, width, height, eyes, dst, n, true, flag != 0);
}

void recompen_geometry_partial_fd(SMyRect2* rect, int* corners, int n) {
  // In 64 bits: corners far apart, and sides carried back by a large scale, pass the int range; a
  // side beyond it stops at its end.
  const int64_t span = int64_t{corners[2]} - corners[0];
  const int64_t k = span == 0 ? 0 : (int64_t{n} << 15) / span;
  auto back = [k](int v, int corner) {
    return lumesse::saturateToInt((k == 0 ? 0 : (int64_t{v} << 15) / k) + corner);
  };
  rect->left = back(rect->left, corners[0]);
  rect->right = back(rect->right, corners[0]);
  rect->top = back(rect->top, corners[1]);
  rect->bottom = back(rect->bottom, corners[1]);
}

void affine_trans(unsigned char* src, unsigned char* dst, int width, int height, SMyPoint2 L, SMyPoint2 R) {
  std::memset(dst, 0, lumesse::kAffineW * lumesse::kAffineH);
  lumesse::AffineCrop g;
  if (width < 1 || height < 1 || !lumesse::affineCrop(L, R, g)) return;
  unsigned char* out = dst;
  for (int r = 0; r < lumesse::kAffineH; ++r)
    for (int c = 0; c < lumesse::kAffineW; ++c)
      if (lumesse::affineSample(src, width, height, g, c, r, *out)) ++out;
}

void affine_trans_fr_with_mask(unsigned char* src, unsigned char* dst, int width, int height, SMyPoint2 L,
                               SMyPoint2 R, int dstSize, int* mask) {
  if (dstSize < 1) return;
  std::memset(dst, 0, static_cast<size_t>(dstSize));
  lumesse::AffineCrop g;
  if (width < 1 || height < 1 || !lumesse::affineCrop(L, R, g)) return;
  int written = 0;
  for (int c = 0; c < lumesse::kAffineW; ++c)
    for (int r = 0; r < lumesse::kAffineH && written < dstSize; ++r)
      if (mask[c * lumesse::kAffineH + r] == 1 &&
          lumesse::affineSample(src, width, height, g, c, r, dst[written]))
        ++written;
}

#include "Landmark_Tracker/image_process/image_rotate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "common/int_range.h"
#include "common/kernels/point_turn.h"
#include "common/kernels/turn.h"

namespace lumesse {
namespace {

constexpr double kDegreesToRadians = 0.0174532889;
// The fixed turn of about 25 degrees: cosine 0.90625 and sine 0.4228516 in Q20.
constexpr int64_t kCos25Q20 = 950272, kSin25Q20 = 443392;

// Turn by a Q20 rotation (C, S) about the centre; outside samples give 0. Products are taken in
// 64 bits so that wide planes cannot overflow.
void rotateQ20(const uint8_t* src, int w, int h, int64_t c, int64_t s, uint8_t* dst) {
  const int cx = w >> 1, cy = h >> 1;
  const int64_t bx = (int64_t{w} << 19) + 524288, by = (int64_t{h} << 19) + 524288;
  for (int r = 0; r < h; ++r) {
    uint8_t* out = dst + static_cast<size_t>(r) * w;
    for (int col = 0; col < w; ++col) {
      const int64_t dx = col - cx, dy = r - cy;
      const int64_t x = (bx + c * dx - s * dy) >> 20, y = (by + s * dx + c * dy) >> 20;
      out[col] = (x >= 0 && x < w && y >= 0 && y < h) ? src[y * w + x] : 0;
    }
  }
}

// Quarter turns stretched to the unchanged frame. Steps and positions in 64 bits: 1024 times a side
// of 2^21 pixels or more is beyond an int.
void rotateQuarterStretched(const uint8_t* src, int w, int h, bool clockwise, uint8_t* dst) {
  const int64_t sx = (int64_t{w} << 10) / h, sy = (int64_t{h} << 10) / w;
  for (int r = 0; r < h; ++r) {
    const int64_t across = (r * sx) >> 10;
    for (int c = 0; c < w; ++c) {
      const int64_t down = (c * sy) >> 10;
      const int64_t row = clockwise ? h - 1 - down : down, col = clockwise ? across : w - 1 - across;
      dst[static_cast<size_t>(r) * w + c] = src[static_cast<size_t>(row) * w + col];
    }
  }
}

// The 45-degree turns. The destination fills from its first byte while j runs down the rows and i
// down the columns; a sample that falls outside zeroes ahead to a bound where the source may start.
// In 64 bits: 1024 times the height passes an int from 2^21 rows, and 724 times the sum of the half
// sides plus 1024 times half the width from about 2.46 million columns.
void rotate45(const uint8_t* src, int w, int h, bool positive, uint8_t* dst) {
  const int64_t cx = w >> 1, cy = h >> 1, k = kernels::kCos45Q10;
  const int64_t a = k * (cx + cy) + 1024 * (positive ? cx : cy);
  const int64_t b = positive ? k * (cy - cx) + 1024 * cy : k * (cx - cy) + 1024 * cx;
  for (int j = h - 1; j >= 0; --j) {
    uint8_t* out = dst + static_cast<size_t>(h - 1 - j) * w + (w - 1);  // out[-i] is column i
    int i = w - 1;
    while (i >= 0) {
      const int64_t x = positive ? (a - k * (i + j)) >> 10 : (b + k * (j - i)) >> 10;
      const int64_t y = positive ? (b + k * (i - j)) >> 10 : (a - k * (i + j)) >> 10;
      if (x >= 0 && x < w && y >= 0 && y < h) {
        out[-i] = src[static_cast<size_t>(y * w + x)];
        --i;
        continue;
      }
      // The rest of the row lies outside (right of or above the image for 45, right of or below
      // it for -45), or the row resumes after a bound.
      const bool rowEnds = positive ? (x >= 0 && y < h) : (x >= 0 && y >= 0);
      int64_t bound = 0;
      if (!rowEnds) {
        if (positive)
          bound = y >= h ? j - (b - 1024 * int64_t{h}) / k : a / k - j;
        else
          bound = x < 0 ? j + b / k : a / k - j;
      }
      if (!rowEnds && i - bound <= 1) {
        out[-i] = 0;
        --i;
      } else {
        const int first = static_cast<int>(bound < 0 ? 0 : bound);  // never past the first column
        for (int z = i; z >= first; --z) out[-z] = 0;
        i = first - 1;
      }
    }
  }
}

struct Turned {
  double x, y;
};

// The rectangle maps work in 64 bits and in double: the centre, the sides and the turned corners
// of a rectangle near the ends of the int range lie beyond it; a corner there stops at its end.

// (dx, dy) of the rectangle's centre from (cx, cy), y pointing up.
Turned centreOffset(const SMyRect2& r, int cx, int cy) {
  return {static_cast<double>(((int64_t{r.left} + r.right) >> 1) - cx),
          static_cast<double>(cy - ((int64_t{r.top} + r.bottom) >> 1))};
}

// Truncation toward zero of a turned offset, which stays within a few times the int range.
int64_t truncated(double v) { return static_cast<int64_t>(v); }

void rectAt(int64_t left, int64_t top, int64_t width, int64_t height, SMyRect2* out) {
  out->left = saturateToInt(left);
  out->top = saturateToInt(top);
  out->right = saturateToInt(left + width);
  out->bottom = saturateToInt(top + height);
}

void position25(SMyRect2* rect, int cx, int cy, bool left) {
  constexpr double kCos = 0.90630778703665, kSin = 0.422618261740699;
  const int64_t rw = int64_t{rect->right} - rect->left, rh = int64_t{rect->bottom} - rect->top;
  const Turned d = centreOffset(*rect, cx, cy);
  const double sign = left ? 1.0 : -1.0;
  rectAt(truncated(cx + d.x * kCos + sign * d.y * kSin) - (rw >> 1),
         truncated(cy - (d.y * kCos - sign * d.x * kSin)) - (rh >> 1), rw, rh, rect);
}

// Orientation code of the quarter and half turns of ipf_RotateImg, or -1.
int codeForDegrees(int angle) {
  switch (angle) {
    case 90:
      return 2;
    case 180:
      return 3;
    case 270:
      return 0;
    default:
      return -1;
  }
}

}  // namespace
}  // namespace lumesse

void Rotate(unsigned char* src, int w, int h, int angle, unsigned char* dst) {
  if (w < 1 || h < 1) return;
  switch (angle) {
    case 0:
      std::memcpy(dst, src, static_cast<size_t>(w) * h);
      return;
    case 90:
    case -90:
      lumesse::rotateQuarterStretched(src, w, h, angle == 90, dst);
      return;
    case 45:
    case -45:
      lumesse::rotate45(src, w, h, angle == 45, dst);
      return;
    default: {
      const double a = -static_cast<double>(angle) * lumesse::kDegreesToRadians;  // any int negates
      const int64_t c = static_cast<int64_t>(static_cast<int>(std::cos(a) * 1024)) * 1024;
      const int64_t s = static_cast<int64_t>(static_cast<int>(std::sin(a) * 1024)) * 1024;
      lumesse::rotateQ20(src, w, h, c, s, dst);
    }
  }
}

void Rotate_25(unsigned char* src, int w, int h, int direction, unsigned char* dst) {
  if (w < 1 || h < 1) return;
  lumesse::rotateQ20(src, w, h, lumesse::kCos25Q20, direction > 0 ? -lumesse::kSin25Q20 : lumesse::kSin25Q20,
                     dst);
}

void ipf_RotateImg(unsigned char* src, int w, int h, int angle, unsigned char* dst) {
  const int code = lumesse::codeForDegrees(angle);
  if (code >= 0) lumesse::kernels::turnGrey(src, w, h, dst, code, false);
}

void ipf_RotateImgYUV420sp(unsigned char* src, int w, int h, int angle, unsigned char* dst) {
  if (w < 1 || h < 1) return;
  const size_t luma = static_cast<size_t>(w) * h;
  const int pw = w >> 1, ph = h >> 1;
  const int code = lumesse::codeForDegrees(angle);
  if (code < 0) {
    std::memcpy(dst, src, luma + static_cast<size_t>(ph) * pw * 2);
    return;
  }
  lumesse::kernels::turnGrey(src, w, h, dst, code, false);
  lumesse::kernels::turnPixels(src + luma, pw, ph, 2, dst + luma,
                               lumesse::kernels::turnMap(pw, ph, code, false));
}

void rotate_flip_Y(unsigned char* src, unsigned char* dst, int w, int h, int orientation, int mirror) {
  lumesse::kernels::turnGrey(src, w, h, dst, orientation, mirror == 1);
}

void FlipX(unsigned char* src, int w, int h, unsigned char* dst) {
  if (w < 1 || h < 1) return;
  for (int r = 0; r < h; ++r) {
    const size_t at = static_cast<size_t>(r) * w;
    lumesse::kernels::reverseBytes(src + at, static_cast<size_t>(w), dst + at);
  }
}

void crop_rotatedrect(unsigned char* src, int w, int h, SMyRect2 rect, unsigned char* dst, int inColumns,
                      int extra, int angle) {
  if (w < 1 || h < 1 || rect.top >= rect.bottom || rect.right <= rect.left) return;
  std::unique_ptr<unsigned char[]> turned(new (std::nothrow) unsigned char[static_cast<size_t>(w) * h]);
  if (!turned) return;
  Rotate(src, w, h, angle, turned.get());
  const int cols = rect.right - rect.left;
  const int y0 = std::max(rect.top, 0), y1 = std::min(rect.bottom, h);
  const int x0 = std::max(rect.left, 0), x1 = std::min(rect.right, w);
  if (x0 >= x1) return;
  for (int y = y0; y < y1; ++y)
    std::memcpy(dst + static_cast<size_t>(y - rect.top) * cols + (x0 - rect.left),
                turned.get() + static_cast<size_t>(y) * w + x0, static_cast<size_t>(x1 - x0));
}

void InvRotate(SMyRect2 rect, int cx, int cy, int angle, SMyRect2* out) {
  const double a = angle * lumesse::kDegreesToRadians, c = std::cos(a), s = std::sin(a);
  const lumesse::Turned d = lumesse::centreOffset(rect, cx, cy);
  const int64_t side = int64_t{rect.right} - rect.left;
  lumesse::rectAt(cx + lumesse::truncated(d.x * c - d.y * s) - (side >> 1),
                  cy - lumesse::truncated(d.x * s + d.y * c) - (side >> 1), side, side, out);
}

void RotateRect(SMyRect2 rect, int cx, int cy, int angle, SMyRect2* out) {
  const double a = angle * lumesse::kDegreesToRadians, c = std::cos(a), s = std::sin(a);
  const lumesse::Turned d = lumesse::centreOffset(rect, cx, cy);
  const int64_t side = int64_t{rect.right} - rect.left;
  lumesse::rectAt(cx + lumesse::truncated(d.x * c + d.y * s) - (side >> 1),
                  cy - lumesse::truncated(d.y * c - d.x * s) - (side >> 1), side, side, out);
}

void Position_25L2Org(SMyRect2* rect, int cx, int cy) { lumesse::position25(rect, cx, cy, true); }

void Position_25R2Org(SMyRect2* rect, int cx, int cy) { lumesse::position25(rect, cx, cy, false); }

void ipf_InvRotateROI(caFaceROI roi, caFaceROI* out, int angle, int w, int h) {
  // The far side of a box, and its distance from the far edge, in 64 bits; beyond the int range
  // the position stops at its end.
  auto fromFar = [](int size, int start, int extent) {
    return lumesse::saturateToInt(int64_t{size} - 1 - (int64_t{start} + extent));
  };
  switch (angle) {
    case 180:
      *out = {fromFar(w, roi.x, roi.width), fromFar(h, roi.y, roi.height), roi.width, roi.height};
      break;
    case 270:
      *out = {roi.y, fromFar(h, roi.x, roi.width), roi.height, roi.width};
      break;
    case 90:
      *out = {fromFar(w, roi.y, roi.height), roi.x, roi.height, roi.width};
      break;
    default:
      break;
  }
}

void get_rotatedpoint45degree_IP(int x, int y, int* outX, int* outY, int cx, int cy, bool clockwise) {
  lumesse::kernels::turnPoint45(x, y, cx, cy, clockwise, outX, outY);
}

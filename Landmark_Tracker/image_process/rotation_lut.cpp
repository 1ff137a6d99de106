#include "Landmark_Tracker/image_process/rotation_lut.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/int_range.h"
#include "common/rounding.h"

namespace lumesse {
namespace {

constexpr double kPi = 3.141592;
constexpr int kOne = 4096;  // Q12

struct Turn {
  int c, s;  // Q12 cosine and sine
};

int roundQ12(double v) { return addHalfTruncate(v * kOne); }

// The degrees times pi truncated before the division, the sign dropped. The truncation stays in
// double: the product of a large angle lies beyond the range of an int.
double truncatedRadians(int angle) { return std::fabs(std::trunc(angle * kPi)) / 180.0; }

// The tables' turn.
Turn tableTurn(int angle) {
  const double radians = truncatedRadians(angle);
  return {roundQ12(std::cos(radians)), roundQ12(std::sin(radians))};
}

// The direct turn of points and boxes: non-positive angles as the tables do with the sine negated,
// positive angles without the truncation.
Turn directTurn(int angle) {
  if (angle < 1) {
    const double radians = truncatedRadians(angle);
    return {roundQ12(std::cos(radians)), addHalfTruncate(-std::sin(radians) * kOne)};
  }
  const double radians = angle * kPi / 180.0;
  return {roundQ12(std::cos(radians)), roundQ12(std::sin(radians))};
}

// The turned frame of a source: its size and half size.
struct Frame {
  int width, height, halfW, halfH;
};

// In 64 bits: 4096 times half a side of 2^19 pixels or more is beyond an int. A frame whose sides
// an int cannot hold has no pixels.
Frame turnedFrame(int width, int height, const Turn& t) {
  const int64_t cx = width >> 1, cy = height >> 1;
  const int64_t w2 = 2 * (cx * t.c + cy * t.s), h2 = 2 * (cy * t.c + cx * t.s);
  if ((w2 >> 12) > INT32_MAX || (h2 >> 12) > INT32_MAX) return {0, 0, 0, 0};
  return {static_cast<int>(w2 >> 12), static_cast<int>(h2 >> 12), static_cast<int>(w2 >> 13),
          static_cast<int>(h2 >> 13)};
}

// Source pixel of turned pixel (u, v); `negative` picks the turn for negative angles. In 64 bits,
// as the frame.
void sourceOf(int u, int v, const Frame& f, const Turn& t, int cx, int cy, bool negative, int64_t& x,
              int64_t& y) {
  const int64_t du = u - f.halfW, dv = v - f.halfH;
  if (negative) {
    x = cx + ((t.c * du - t.s * dv) >> 12);
    y = cy + ((t.s * du + t.c * dv) >> 12);
  } else {
    x = cx + ((t.c * du + t.s * dv) >> 12);
    y = cy + ((t.c * dv - t.s * du) >> 12);
  }
}

struct Offset {
  int64_t x, y;
};

// An offset from the source centre turned directly (not through a table). In 64 bits: 4096 times
// an offset of 2^19 pixels or more is beyond an int.
Offset turnOffset(int angle, int64_t dx, int64_t dy) {
  const Turn t = directTurn(angle);
  return {(t.c * dx - t.s * dy) >> 12, (t.s * dx + t.c * dy) >> 12};
}

// A table entry clamped to the source; below 1 becomes 0.
int clampEntry(int v, int size) { return v < 1 ? 0 : (v >= size ? size - 1 : v); }

unsigned char* zeroedBuffer(int width, int height) {
  if (width < 1 || height < 1) return nullptr;
  return static_cast<unsigned char*>(std::calloc(static_cast<size_t>(width) * height, 1));
}

}  // namespace
}  // namespace lumesse

VLCImageRotationLUT::VLCImageRotationLUT()
    : m_nWidth(0), m_nHeight(0), m_pNegTable(nullptr), m_pPosTable(nullptr) {}

VLCImageRotationLUT::~VLCImageRotationLUT() { releaseTables(); }

void VLCImageRotationLUT::releaseTables() {
  std::free(m_pNegTable);
  std::free(m_pPosTable);
  m_pNegTable = m_pPosTable = nullptr;
  m_nWidth = m_nHeight = 0;
}

void VLCImageRotationLUT::Make_LUT(int width, int height, int angle) {
  releaseTables();
  const lumesse::Turn t = lumesse::tableTurn(angle);
  const lumesse::Frame f = lumesse::turnedFrame(width, height, t);
  if (f.width < 1 || f.height < 1 || width < 1 || height < 1) return;
  // Two ints an entry: a frame of about 2^61 pixels or more has tables whose byte count wraps.
  if (static_cast<size_t>(f.width) > SIZE_MAX / (2 * sizeof(int)) / static_cast<size_t>(f.height)) return;
  const size_t entries = static_cast<size_t>(f.width) * f.height * 2;
  int* neg = static_cast<int*>(std::malloc(entries * sizeof(int)));
  int* pos = static_cast<int*>(std::malloc(entries * sizeof(int)));
  if (neg == nullptr || pos == nullptr) {
    std::free(neg);
    std::free(pos);
    return;
  }
  std::memset(neg, 0xFF, entries * sizeof(int));  // -1 everywhere
  std::memset(pos, 0xFF, entries * sizeof(int));
  const int cx = width >> 1, cy = height >> 1;
  for (int v = 0; v < f.height; ++v) {
    for (int u = 0; u < f.width; ++u) {
      const size_t at = (static_cast<size_t>(v) * f.width + u) * 2;
      for (int* table : {neg, pos}) {
        int64_t x, y;
        lumesse::sourceOf(u, v, f, t, cx, cy, table == neg, x, y);
        if (x >= 0 && x < width && y >= 0 && y < height) {
          table[at] = static_cast<int>(x);
          table[at + 1] = static_cast<int>(y);
        }
      }
    }
  }
  m_pNegTable = neg;
  m_pPosTable = pos;
  m_nWidth = f.width;
  m_nHeight = f.height;
}

unsigned char* VLCImageRotationLUT::RotateAllRegion(unsigned char* img, int width, int height, int angle) {
  if (m_pNegTable != nullptr && m_pPosTable != nullptr) {
    unsigned char* out = lumesse::zeroedBuffer(m_nWidth, m_nHeight);
    if (out == nullptr) return nullptr;
    const int* table = tableFor(angle);
    for (size_t i = 0; i < static_cast<size_t>(m_nWidth) * m_nHeight; ++i)
      if (table[2 * i] != -1) out[i] = img[table[2 * i] + static_cast<size_t>(width) * table[2 * i + 1]];
    return out;
  }
  // No tables: a fixed 30-degree turn computed on the fly.
  const lumesse::Turn t{3547, 2048};
  const lumesse::Frame f = lumesse::turnedFrame(width, height, t);
  m_nWidth = f.width;
  m_nHeight = f.height;
  unsigned char* out = lumesse::zeroedBuffer(f.width, f.height);
  if (out == nullptr || f.height < 1) return out;
  const int cx = width >> 1, cy = height >> 1;
  for (int v = 0; v < f.height; ++v)
    for (int u = 0; u < f.width; ++u) {
      int64_t x, y;
      lumesse::sourceOf(u, v, f, t, cx, cy, angle != 30, x, y);
      if (x >= 0 && x < width && y >= 0 && y < height)
        out[static_cast<size_t>(v) * f.width + u] = img[static_cast<size_t>(y) * width + x];
    }
  return out;
}

bool VLCImageRotationLUT::tableEntry(int64_t x, int64_t y, int angle, int& ex, int& ey) const {
  const int* table = tableFor(angle);
  if (table == nullptr) return false;
  ex = ey = -1;  // a pixel outside the turned frame comes from outside the source
  if (x >= 0 && x < m_nWidth && y >= 0 && y < m_nHeight) {
    const size_t at = (static_cast<size_t>(y) * m_nWidth + x) * 2;
    ex = table[at];
    ey = table[at + 1];
  }
  return true;
}

void VLCImageRotationLUT::RotateFaceBox(caFaceROI box, caFaceROI* out, int width, int height, int angle,
                                        int mode) {
  // The centre and its turn in 64 bits; a turned box beyond the int range stops at its end.
  const int64_t cxb = int64_t{box.x} + (box.width >> 1), cyb = int64_t{box.y} + (box.height >> 1);
  if (m_pNegTable != nullptr && m_pPosTable != nullptr && mode >= 1) {
    const lumesse::Offset o = lumesse::turnOffset(angle, cxb - (width >> 1), cyb - (height >> 1));
    *out = {lumesse::saturateToInt(((int64_t{m_nWidth} - box.width) >> 1) + o.x),
            lumesse::saturateToInt(((int64_t{m_nHeight} - box.height) >> 1) + o.y), box.width, box.height};
    return;
  }
  *out = box;
  int ex, ey;
  if (!tableEntry(cxb, cyb, angle, ex, ey)) return;
  out->x = lumesse::clampEntry(ex - (box.width >> 1), width);
  out->y = lumesse::clampEntry(ey - (box.height >> 1), height);
}

void VLCImageRotationLUT::RotatePoint(int x, int y, int* outX, int* outY, int width, int height, int angle,
                                      int mode) {
  if (m_pNegTable != nullptr && m_pPosTable != nullptr && mode >= 1) {
    const lumesse::Offset o =
        lumesse::turnOffset(angle, int64_t{x} - (width >> 1), int64_t{y} - (height >> 1));
    *outX = lumesse::saturateToInt(o.x);
    *outY = lumesse::saturateToInt(o.y);
    return;
  }
  int ex, ey;
  if (!tableEntry(x, y, angle, ex, ey)) return;
  *outX = lumesse::clampEntry(ex, width);
  *outY = lumesse::clampEntry(ey, height);
}

unsigned char* VLCImageRotationLUT::RotatePartialRegion(unsigned char* img, caFaceROI box, int width,
                                                        int height, int angle) {
  if (m_pNegTable == nullptr || m_pPosTable == nullptr) return nullptr;
  caFaceROI r;
  RotateFaceBox(box, &r, width, height, angle, 1);
  unsigned char* out = lumesse::zeroedBuffer(r.width, r.height);
  if (out == nullptr) return nullptr;
  const int* table = tableFor(angle);
  // The box's far sides in 64 bits: a box that starts near the end of the int range ends past it.
  const int64_t v0 = r.y > 0 ? r.y : 0, v1 = std::min<int64_t>(int64_t{r.y} + r.height, m_nHeight);
  const int64_t u0 = r.x > 0 ? r.x : 0, u1 = std::min<int64_t>(int64_t{r.x} + r.width, m_nWidth);
  for (int64_t v = v0; v < v1; ++v)
    for (int64_t u = u0; u < u1; ++u) {
      const size_t at = (static_cast<size_t>(v) * m_nWidth + u) * 2;
      const int ex = table[at], ey = table[at + 1];
      if (ex > 0 && ex < width && ey > 0 && ey < height)
        out[static_cast<size_t>(v - r.y) * r.width + (u - r.x)] = img[ex + static_cast<size_t>(ey) * width];
    }
  return out;
}

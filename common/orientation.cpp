#include "common/orientation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace lumesse {
namespace {

// Quarter turns walk the source down its columns; square tiles keep both planes' lines in cache.
constexpr int kTile = 64;

// dst row c, column j takes the source pixel of column c and row (height - 1 - j): a clockwise turn.
// For the counter-clockwise turn, dst row (width - 1 - c), column j takes column c, row j.
void quarterTurn(const uint8_t* src, int width, int height, uint8_t* dst, bool clockwise) {
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  for (int c0 = 0; c0 < width; c0 += kTile) {
    const int c1 = std::min(c0 + kTile, width);
    for (int j0 = 0; j0 < height; j0 += kTile) {
      const int j1 = std::min(j0 + kTile, height);
      for (int c = c0; c < c1; ++c) {
        uint8_t* out = dst + (clockwise ? static_cast<size_t>(c) : w - 1 - static_cast<size_t>(c)) * h;
        for (int j = j0; j < j1; ++j) {
          const size_t r = clockwise ? h - 1 - static_cast<size_t>(j) : static_cast<size_t>(j);
          out[j] = src[r * w + static_cast<size_t>(c)];
        }
      }
    }
  }
}

void halfTurn(const uint8_t* src, size_t size, uint8_t* dst) {
  for (size_t i = 0; i < size; ++i) dst[size - 1 - i] = src[i];
}

}  // namespace

void rotatePlane(const uint8_t* src, int width, int height, uint8_t* dst, int orientation) {
  if (src == nullptr || dst == nullptr || width < 1 || height < 1) return;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  switch (orientation) {
    case 1:
      std::memcpy(dst, src, size);
      return;
    case 2:
      quarterTurn(src, width, height, dst, false);
      return;
    case 3:
      halfTurn(src, size, dst);
      return;
    default:
      quarterTurn(src, width, height, dst, true);
      return;
  }
}

strGQFaceKeyPoint rotatedPoint(strGQFaceKeyPoint p, int width, int height, int orientation) {
  switch (orientation) {
    case 1:
      return p;
    case 2:
      return {p.y, width - 1 - p.x};
    case 3:
      return {width - 1 - p.x, height - 1 - p.y};
    default:
      return {height - 1 - p.y, p.x};
  }
}

strGQFaceKeyPoint deliveredPoint(strGQFaceKeyPoint p, int width, int height, int orientation) {
  switch (orientation) {
    case 1:
      return p;
    case 2:
      return {width - 1 - p.y, p.x};
    case 3:
      return {width - 1 - p.x, height - 1 - p.y};
    default:
      return {p.y, height - 1 - p.x};
  }
}

strGQFaceROI deliveredBox(const strGQFaceROI& box, int width, int height, int orientation) {
  strGQFaceROI out = box;
  switch (orientation) {
    case 1:
      break;
    case 2:
      out.left = width - 1 - box.bottom;
      out.right = width - 1 - box.top;
      out.top = box.left;
      out.bottom = box.right;
      break;
    case 3:
      out.left = width - 1 - box.right;
      out.right = width - 1 - box.left;
      out.top = height - 1 - box.bottom;
      out.bottom = height - 1 - box.top;
      break;
    default:
      out.left = box.top;
      out.right = box.bottom;
      out.top = height - 1 - box.right;
      out.bottom = height - 1 - box.left;
      break;
  }
  return out;
}

}  // namespace lumesse

extern "C" void rotateFrame(unsigned char* src, int width, int height, unsigned char* dst, int orientation) {
  lumesse::rotatePlane(src, width, height, dst, orientation);
}

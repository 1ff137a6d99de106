// The frame sizes the library's 32-bit arithmetic can serve.
#pragma once

#include <cstdint>

#include "common/kernels/resize.h"

namespace lumesse {

// Each side at most 65535 (the resizers' Q15 steps) and four bytes per pixel within 31 bits (the
// effects' map buffer and offsets).
inline bool frameSizeFits(int width, int height) {
  constexpr int64_t kMaxSide = kernels::kMaxResizeSide;
  constexpr int64_t kMaxBytes = INT32_MAX;
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         int64_t{width} * height * 4 <= kMaxBytes;
}

// The effects address chroma pairs of whole 2 x 2 blocks.
inline bool frameSizeEven(int width, int height) { return width % 2 == 0 && height % 2 == 0; }

}  // namespace lumesse

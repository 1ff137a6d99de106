/*
 * Resizes planes and pixel images through the kernels of common/kernels/resize.h, derives a
 * working size with its step, and copies rectangles out of an image. The resizers add little
 * beyond the pixel size; only Resize_NN tests its pointers and logs the call, the others pass
 * theirs straight on. Both region functions run through copyRegion, which lets regionRows judge
 * the rectangle before it computes any address.
 */
#include "Landmark_Tracker/image_process/image_resize.h"

#include <cstdint>
#include <cstring>

#include "Landmark_Tracker/image_process/log_tag.h"
#include "common/kernels/resize.h"
#include "platform/log.h"

namespace lumesse {
namespace {

// Low 32 bits of a pointer, as the null-pointer message shows them.
unsigned low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The checks shared by both region copies; returns the number of rows to copy, 0 for none, or -1
// for a rejected rectangle.
int regionRows(int width, int height, const SMyRect2& r, bool logRejects) {
  if (r.left < 0 || r.top < 0) {
    if (logRejects) {
      LUMESSE_LOGD(kImageProcessTag, "Region : %s<0, top %d, left %d, right %d, bottom %d",
                   r.left < 0 ? "roi_x" : "roi_y", r.top, r.left, r.right, r.bottom);
    }
    return -1;
  }
  // right and bottom are exclusive, so values equal to the plane's size pass. This rejection is
  // not logged, whatever logRejects says.
  if (r.right > width || r.bottom > height) return -1;
  const int rows = r.bottom - r.top;
  // Tested before the column order, so a rectangle without rows counts as success even when right
  // lies left of left.
  if (rows < 1) {
    // The product is formed in 64 bits because two int factors could overflow; it serves only the
    // log message.
    const int area = static_cast<int>(static_cast<long long>(rows) * (r.right - r.left));
    if (logRejects && area != 0) LUMESSE_LOGD(kImageProcessTag, "Region : region_index %d of %d", 0, area);
    return 0;
  }
  return r.right < r.left ? -1 : rows;
}

int copyRegion(const uint8_t* src, int width, int height, uint8_t* dst, const SMyRect2& r, int pixelBytes,
               bool logRejects) {
  const int rows = regionRows(width, height, r, logRejects);
  // Only -1 means failure; 0 rows goes on, skips the loop and returns 1.
  if (rows < 0) return 0;
  const size_t rowBytes = static_cast<size_t>(r.right - r.left) * pixelBytes;
  if (rowBytes == 0) return 1;  // rows without columns: nothing to copy, dst may be null
  const size_t srcStride = static_cast<size_t>(width) * pixelBytes;
  // In a grey plane 10 wide, left 2, top 1, right 5, bottom 3 starts at offset 12 and copies 3
  // bytes each from offsets 12 and 22 to dst offsets 0 and 3.
  const uint8_t* in = src + static_cast<size_t>(r.top) * srcStride + static_cast<size_t>(r.left) * pixelBytes;
  for (int y = 0; y < rows; ++y) std::memcpy(dst + y * rowBytes, in + y * srcStride, rowBytes);
  return 1;
}

}  // namespace
}  // namespace lumesse

void Resize_NN(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH) {
  using lumesse::kImageProcessTag;
  if (src == nullptr || dst == nullptr) {
    LUMESSE_LOGD(kImageProcessTag, "Resize_NN : NPE");
    LUMESSE_LOGD(kImageProcessTag, "src_data : %x, des_data : %x", lumesse::low32(src), lumesse::low32(dst));
    LUMESSE_LOGD(kImageProcessTag, "Resize_NN : %dx%d --> %dx%d", srcW, srcH, dstW, dstH);
    return;
  }
  LUMESSE_LOGD(kImageProcessTag, "Resize_NN : %dx%d --> %dx%d", srcW, srcH, dstW, dstH);
  lumesse::kernels::resizeNearestPacked<1>(src, srcW, srcH, dst, dstW, dstH);
}

void Resize_NN_Color(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH) {
  lumesse::kernels::resizeNearestPacked<3>(src, srcW, srcH, dst, dstW, dstH);
}

void Resize_NN_YUV420sp(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH) {
  lumesse::kernels::resizeNearestSemiPlanar(src, srcW, srcH, dst, dstW, dstH);
}

void Resize_NN_ARGB(int* src, int srcW, int srcH, int* dst, int dstW, int dstH) {
  // Each word is handled as one 4-byte pixel; nearest neighbour picks whole pixels without
  // blending, so the order of bytes in a word does not matter.
  lumesse::kernels::resizeNearestPacked<4>(reinterpret_cast<const uint8_t*>(src), srcW, srcH,
                                           reinterpret_cast<uint8_t*>(dst), dstW, dstH);
}

void Resize_BI(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH) {
  lumesse::kernels::resizeBilinear(src, srcW, srcH, 1, dst, dstW, dstH);
}

// The short side is scaled by the Q15 ratio of the sides: 640 x 480 with target 320 gives 24576,
// then 24576 * 320 >> 15 = 240, and a step of 65536, which is 2.0. A square source takes the first
// branch and gets target on both sides.
void setResizeFactor(int width, int height, int target, int* step, int* outW, int* outH) {
  // Signed 32-bit arithmetic; sizes up to 65535 keep every product in range. A source without
  // pixels has a ratio of 0.
  if (width <= height) {
    *outW = height == 0 ? 0 : (((width << 15) / height) * target) >> 15;
    *outH = target;
  } else {
    *outW = target;
    *outH = (((height << 15) / width) * target) >> 15;
  }
  // Rounds up, so 100 x 75 with target 50 gives a height of 37, then 38; an odd target grows by 1
  // as well.
  if (*outH & 1) ++*outH;
  // Must precede the step, which is derived from the final even width. A very narrow source can
  // leave a width of 0 (1 x 1000 with target 500), hence the test before the division.
  if (*outW & 1) ++*outW;
  *step = *outW == 0 ? 0 : (width << 15) / *outW;
}

int Region(unsigned char* src, int width, int height, unsigned char* dst, SMyRect2 rect) {
  return lumesse::copyRegion(src, width, height, dst, rect, 1, true);
}

int Region_RGB(unsigned char* src, int width, int height, unsigned char* dst, SMyRect2 rect) {
  return lumesse::copyRegion(src, width, height, dst, rect, 3, false);
}

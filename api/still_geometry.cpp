/*
 * Works out the size and scale of the capture road's working copy and maps points and boxes found
 * in it back to the still. stillWorkingCopy() supplies the inverse factor that stillPoint() and
 * stillBox() take, so both must be given the same still size. All functions are pure.
 */
#include "api/still_geometry.h"

#include <algorithm>

#include "common/int_range.h"

namespace lumesse {
namespace {

constexpr float kWorkingLongSide = 960.0f;

int shortWorkingSide(int shortSide, int longSide) {
  // For a 4000 x 3000 still, 3000 / 4000 * 960 gives 720. For 2000 x 2 it gives 0.96, truncated to
  // 0, so a caller must expect an empty side.
  return static_cast<int>(static_cast<unsigned>(static_cast<float>(shortSide) / longSide * kWorkingLongSide));
}

}  // namespace

StillWorkingCopy stillWorkingCopy(int width, int height) {
  StillWorkingCopy w;
  if (width >= height) {
    w.width = static_cast<int>(kWorkingLongSide);
    w.height = shortWorkingSide(height, width);
    w.scale = kWorkingLongSide / static_cast<float>(width);
    w.shortSide = height;
  } else {
    w.height = static_cast<int>(kWorkingLongSide);
    w.width = shortWorkingSide(width, height);
    w.scale = kWorkingLongSide / static_cast<float>(height);
    w.shortSide = width;
  }
  w.inverse = 1.0f / w.scale;
  return w;
}

strGQFaceKeyPoint stillPoint(int x, int y, float inverse, int width, int height, int orientation) {
  const float sx = static_cast<float>(x) * inverse;
  const float sy = static_cast<float>(y) * inverse;
  const float lastColumn = static_cast<float>(width - 1);
  const float lastRow = static_cast<float>(height - 1);
  // Saturating: a point of a fit gone far astray, scaled up, stays at the end of the range on its side.
  switch (orientation) {
    case kFrameTopsLeft:
      return {truncateToInt(sy), truncateToInt(lastRow - sx)};
    case kFrameTopsRight:
      return {truncateToInt(lastColumn - sy), truncateToInt(sx)};
    case kFrameUpsideDown:
      return {truncateToInt(lastColumn - sx), truncateToInt(lastRow - sy)};
    default:
      return {truncateToInt(sx), truncateToInt(sy)};
  }
}

strGQFaceROI stillBox(const strGQFaceROI& box, float inverse, int width, int height, int orientation) {
  const strGQFaceKeyPoint a = stillPoint(box.left, box.top, inverse, width, height, orientation);
  const strGQFaceKeyPoint c = stillPoint(box.right, box.bottom, inverse, width, height, orientation);
  strGQFaceROI out = box;
  // A turn can exchange the corners' order: upside down, the box's left edge lands right of its
  // right edge.
  out.left = std::min(a.x, c.x);
  out.right = std::max(a.x, c.x);
  out.top = std::min(a.y, c.y);
  out.bottom = std::max(a.y, c.y);
  return out;
}

}  // namespace lumesse

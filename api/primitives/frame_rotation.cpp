#include "api/primitives/frame_rotation.h"

#include <cstdint>
#include <utility>

#include "common/int_range.h"
#include "common/kernels/turn.h"
#include "common/orientation.h"

extern "C" {

void Rotate_Flip_Gray(unsigned char* src, unsigned char* dst, int width, int height, int orientation,
                      int mirror) {
  lumesse::kernels::turnGrey(src, width, height, dst, orientation, mirror == 1);
}

void Rotate_Flip_Img(unsigned char* src, unsigned char* dst, int width, int height, int bytesPerPixel,
                     int orientation, int mirror) {
  if (bytesPerPixel < 1) return;
  lumesse::kernels::turnPixels(src, width, height, static_cast<size_t>(bytesPerPixel), dst,
                               lumesse::kernels::turnMap(width, height, orientation, mirror == 1));
}

void Rotate_Flip_Point(int x, int y, int* outX, int* outY, int width, int height, int orientation,
                       int mirror) {
  // The mirror acts on the source, before the turn; it saturates as the turns do, so that a point
  // near the ends of the int range stays on its side.
  const int sourceX = mirror == 1 ? lumesse::saturateToInt(int64_t{width} - 1 - x) : x;
  const strGQFaceKeyPoint p = lumesse::rotatedPoint({sourceX, y}, width, height, orientation);
  *outX = p.x;
  *outY = p.y;
}

void Flip_Img_In_Place(unsigned char* img, int width, int height, int bytesPerPixel) {
  if (img == nullptr || width < 2 || height < 1 || bytesPerPixel < 1) return;
  const size_t bytes = static_cast<size_t>(bytesPerPixel), stride = bytes * width;
  for (int r = 0; r < height; ++r) {
    unsigned char* row = img + r * stride;
    for (int c = 0; c < width / 2; ++c)
      std::swap_ranges(row + c * bytes, row + (c + 1) * bytes, row + stride - (c + 1) * bytes);
  }
}

}  // extern "C"

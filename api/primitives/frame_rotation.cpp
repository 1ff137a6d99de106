#include "api/primitives/frame_rotation.h"

#include <utility>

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
  // The mirror acts on the source, before the turn.
  const strGQFaceKeyPoint p =
      lumesse::rotatedPoint({mirror == 1 ? width - 1 - x : x, y}, width, height, orientation);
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

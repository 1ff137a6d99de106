/*
 * Gives the shared colour kernels plain C entry points. Each function fixes a pixel layout and,
 * where one applies, a matrix, then passes the caller's buffers straight on. Nothing is kept
 * between calls. The template argument, not the function name, tells the byte layout.
 */
#include "api/primitives/frame_colour.h"

#include "common/kernels/colour.h"

namespace k = lumesse::kernels;

extern "C" {

void CSC_ABGR32_to_YUV422(unsigned char* src, int width, int height, unsigned char* dst) {
  k::packedToYuyv<k::Rgba32>(src, width, height, dst);
}

void CSC_YUV422_to_BGR24(unsigned char* src, int width, int height, unsigned char* dst) {
  k::yuyvToPacked<k::Bgr24>(src, width, height, dst);
}

void CSC_BGR32_to_YUV420SP(unsigned char* src, int width, int height, unsigned char* dst, int flag) {
  // The kernel reads Bgr24, three bytes per pixel, so a 640-pixel row takes 1920 bytes.
  k::packedToSemiPlanar<k::Bgr24>(src, width, height, dst, flag != 0, k::Matrix::kQ10);
}

void CSC_ABGR32_to_YUV420SP(unsigned char* src, int width, int height, unsigned char* dst, int flag) {
  k::packedToSemiPlanar<k::Rgba32>(src, width, height, dst, flag != 0, k::Matrix::kDouble);
}

void CSC_YUV420SP_to_ABGR24(unsigned char* src, int width, int height, unsigned char* dst, int flag,
                            int mode) {
  // The output is Rgba32, so dst needs width * height * 4 bytes.
  k::semiPlanarToPacked<k::Rgba32, 3>(src, width, height, dst, flag != 0,
                                      mode == 0 ? k::Matrix::kQ10 : k::Matrix::kDouble);
}

void CSC_YUV420SP_to_BGR24(unsigned char* src, int width, int height, unsigned char* dst, int flag) {
  k::semiPlanarToPacked<k::Bgr24>(src, width, height, dst, flag != 0, k::Matrix::kQ10);
}

void SOF_CSC_ABGR_to_BGR24(int* words, int width, int height, int direction, unsigned char* bgr) {
  // The direction also decides which buffer is written: bgr for 1, words for any other value.
  if (direction == 1)
    k::wordsToBytes<true>(words, k::pixelCount(width, height), bgr);
  else
    k::bytesToWords<true>(bgr, k::pixelCount(width, height), words);
}

void SOF_CSC_BGR24_to_Y(unsigned char* src, int width, int height, unsigned char* dst) {
  k::packedToGrey<k::Bgr24>(src, k::pixelCount(width, height), dst);
}

}  // extern "C"

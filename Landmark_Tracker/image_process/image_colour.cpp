/*
 * Gives the exported conversion functions their form by forwarding to the templates of
 * common/kernels/colour.h. The whole-image functions choose the byte order as a template argument,
 * reduce an int flag to a bool and, for semi-planar data, name the Q10 matrix. Only the 5-6-5
 * arithmetic for single pixels is done here. There is no state, so calls may come in any order.
 */
#include "Landmark_Tracker/image_process/image_colour.h"

#include "common/kernels/colour.h"

namespace k = lumesse::kernels;

int Limit(int v) { return k::clampByte(v); }

// The masks keep the three fields from overlapping, so adding them equals OR-ing them: r 255, g
// 128, b 8 gives 0xF800 + 0x0400 + 1 = 0xFC01.
void pxCSC_rgb24_to_rgb16(unsigned char r, unsigned char g, unsigned char b, unsigned short* out) {
  *out = static_cast<unsigned short>((b >> 3) + ((g & 252) << 3) + ((r & 248) << 8));
}

// Each field moves to the top of its byte and the low bits stay 0, so 0xFFFF unpacks to 248, 252,
// 248 rather than 255. Packing the result again restores the same word.
void pxCSC_rgb16_to_rgb24(unsigned short v, unsigned char* r, unsigned char* g, unsigned char* b) {
  *r = static_cast<unsigned char>((v & 0xF800) >> 8);
  *g = static_cast<unsigned char>((v & 0x07E0) >> 3);
  *b = static_cast<unsigned char>(v << 3);
}

void pxCSC_rgb_to_ycc(unsigned char r, unsigned char g, unsigned char b, unsigned char* y, unsigned char* cb,
                      unsigned char* cr) {
  // Limit has to come before the narrowing casts, which would turn 256 into 0.
  const k::Ycc c = k::forwardQ10(r, g, b);
  *y = static_cast<unsigned char>(Limit(c.y));
  *cb = static_cast<unsigned char>(Limit(c.u));
  *cr = static_cast<unsigned char>(Limit(c.v));
}

void pxCSC_ycc_to_rgb(unsigned char y, unsigned char cb, unsigned char cr, unsigned char* r, unsigned char* g,
                      unsigned char* b) {
  // The components are narrowed without Limit here, so this relies on inverseQ10 returning them
  // within 0..255.
  const k::Rgb c = k::inverseQ10(y, cb, cr);
  *r = static_cast<unsigned char>(c.r);
  *g = static_cast<unsigned char>(c.g);
  *b = static_cast<unsigned char>(c.b);
}

void CSC_BGR24_to_YUV422(unsigned char* src, int width, int height, unsigned char* dst) {
  k::packedToYuyv<k::Bgr24>(src, width, height, dst);
}

void CSC_YUV422_to_BGR24(unsigned char* src, int width, int height, unsigned char* dst) {
  k::yuyvToPacked<k::Bgr24>(src, width, height, dst);
}

void CSC_BGR24_to_YUV420SP(unsigned char* src, int width, int height, unsigned char* dst, int flag) {
  k::packedToSemiPlanar<k::Bgr24>(src, width, height, dst, flag != 0, k::Matrix::kQ10);
}

void CSC_RGB24_to_YUV420SP(unsigned char* src, int width, int height, unsigned char* dst, int flag) {
  k::packedToSemiPlanar<k::Rgb24>(src, width, height, dst, flag != 0, k::Matrix::kQ10);
}

// Needs the same flag that was used to pack the frame; the other value exchanges the two chroma
// components.
void CSC_YUV420SP_to_BGR24(unsigned char* src, int width, int height, unsigned char* dst, int flag) {
  k::semiPlanarToPacked<k::Bgr24>(src, width, height, dst, flag != 0, k::Matrix::kQ10);
}

void CSC_YUV420SP_to_RGB24(unsigned char* src, int width, int height, unsigned char* dst, int flag) {
  k::semiPlanarToPacked<k::Rgb24>(src, width, height, dst, flag != 0, k::Matrix::kQ10);
}

// A conversion that treats pixels one by one needs only their count, while the subsampled formats
// take width and height.
void CSC_BGR24_to_RGB16(unsigned char* src, int width, int height, unsigned short* dst) {
  k::packedToRgb565<k::Bgr24>(src, k::pixelCount(width, height), dst);
}

void CSC_BGR24_to_Y(unsigned char* src, int width, int height, unsigned char* dst, int order) {
  if (order == 1)
    k::packedToGrey<k::Bgr24>(src, k::pixelCount(width, height), dst);
  else
    k::packedToGrey<k::Rgb24>(src, k::pixelCount(width, height), dst);
}

void CSC_YUV422_to_Y(unsigned char* src, int width, int height, unsigned char* dst) {
  k::yuyvToGrey(src, width, height, dst);
}

void ConvertRGBtoY(unsigned char* src, unsigned char* dst, int width, int height) {
  // Same call as CSC_BGR24_to_Y makes for order 1, so both give identical grey values.
  k::packedToGrey<k::Bgr24>(src, k::pixelCount(width, height), dst);
}

// The direction decides which buffer is read and which is written: words is the source for 1 and
// the destination otherwise.
void CSC_ARGB_to_BGR24(int* words, int width, int height, int direction, unsigned char* bytes) {
  if (direction == 1)
    k::wordsToBytes<false>(words, k::pixelCount(width, height), bytes);
  else
    k::bytesToWords<false>(bytes, k::pixelCount(width, height), words);
}

void CSC_BGR24_to_RGB24(unsigned char* src, int width, int height, unsigned char* dst) {
  // The exchange is its own inverse, so this also turns R, G, B into B, G, R.
  k::swapOuterBytes(src, k::pixelCount(width, height), dst);
}

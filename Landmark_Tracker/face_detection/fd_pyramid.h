// The detector's image pyramid and feature planes: 24 scales, three to an octave; block means
// for whole octaves, 8.8 fixed-point bilinear steps inside one; then, per scale, three 16-bit
// block-sum planes (grey, horizontal and vertical 2 x 2 differences) and the 8-bit comparison
// code of every 3 x 3 block of each of them.
//
// Planes are row-major with the row stride equal to their width. The kernels write only their
// outputs and may run on any thread; a Pyramid belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "Landmark_Tracker/face_detection/fd_records.h"

namespace lumesse::fd {

inline constexpr int kScaleCount = 24;
inline constexpr int kScalesPerOctave = 3;
inline constexpr int kWindow = 16;
inline constexpr int kPlaneCount = 3;
inline constexpr int kWindowCells = kPlaneCount * kWindow * kWindow;  // 768
inline constexpr float kStep1 = 1.25992f;
inline constexpr float kStep2 = 1.5873984f;  // not the square of kStep1

void buildScaleTable(VLFDPRX16_SAMPLE_RATE* table);  // kScaleCount entries

// Whether the three planes of a width x height input are addressed by an int, as the scan's
// positions and cell offsets are.
inline bool planesFitInt(int width, int height) {
  return width > 0 && height > 0 && int64_t{width} * height * kPlaneCount <= INT32_MAX;
}

// (int)((float)n / scale), the size of a plane at a scale.
inline int scaledSize(int n, float scale) { return static_cast<int>(static_cast<float>(n) / scale); }

// dst (dw x dh) = means of the 2^o x 2^o blocks of src, truncated; nothing for o outside
// 0 .. kMaxBlockOctave.
inline constexpr int kMaxBlockOctave = 30;
void blockMeans(uint8_t* dst, int dw, int dh, int o, const uint8_t* src, int srcStride);
// In place: img (dw x dh, stride dw) = 2 x 2 means of img read with stride srcStride.
void halfMeans(uint8_t* img, int dw, int dh, int srcStride);
// 8.8 bilinear from sw x sh to dw x dh, each weight truncated on its own; nothing unless sw and
// sh are at least 2 and dw and dh at least 1.
void bilinearResize(const uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh);
// Three block-sum planes of ws x hs from an image; row 0 and column 0 of the difference planes are 0.
void blockSumPlanes(uint16_t* planes, const uint8_t* image, int ws, int hs);
// Three code planes from three block-sum planes; the code of the 3 x 3 block whose top-left corner
// is (x, y) is stored at (x, y); the last two rows and columns, which have no block, are 0.
void codePlanes(const uint16_t* planes, uint8_t* codes, int ws, int hs);

// Copies the 3 x 16 x 16 block-sum window with top-left corner (x, y) out of planes of ws x hs.
void copyWindow(uint16_t* window, const uint16_t* planes, int ws, int hs, int x, int y);

// The buffers of one input size and the octave bookkeeping of one pass.
class Pyramid {
 public:
  // Buffers for width x height, kept when they already hold that many pixels; false (and nothing
  // held) when memory is short.
  bool allocate(int width, int height);
  void release();
  bool ready() const { return image_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Makes scale k of `input` (width x height): the scaled image and both plane sets. Scales of a
  // pass come in increasing k from `start`; one asked for out of that order is made as if a pass
  // started there. False when the scale is smaller than a window.
  bool makeScale(const VLFDPRX16_SAMPLE_RATE* table, int k, int start, const uint8_t* input, int* ws,
                 int* hs);
  // Scale k straight from the input by one bilinear resize.
  bool makeScaleDirect(const VLFDPRX16_SAMPLE_RATE* table, int k, const uint8_t* input, int* ws, int* hs);

  uint16_t* sums() const { return sums_.get(); }
  uint8_t* codes() const { return codes_.get(); }
  uint8_t* image() const { return image_.get(); }
  uint8_t* octave() const { return octave_.get(); }

 private:
  void makePlanes(int ws, int hs);

  std::unique_ptr<uint16_t[]> sums_;
  std::unique_ptr<uint8_t[]> codes_;
  std::unique_ptr<uint8_t[]> image_;
  std::unique_ptr<uint8_t[]> octave_;
  int width_ = 0, height_ = 0;
  int octaveWidth_ = 0;  // row stride of the octave image
  int octaveHeld_ = -1;  // the octave the octave image holds, -1 for none
  size_t cells_ = 0;     // pixels of one plane the buffers hold
};

}  // namespace lumesse::fd

// Rewriting a run of neighbouring frame pixels, along a row or down a column, from their Q12
// sources in the work buffer.
//
// A run gives the same bytes as calling samplePixel for its pixels in order: Y from the taps, and
// each chroma pair from the last pixel of the run that shares it. Runs that fill a rectangle in
// either order, row after row or column after column, leave every pair with the value of its
// bottom-right written pixel, as a scan by image rows would.
#pragma once

#include <cstdint>

#include "beauty/warp/warp_frame.h"

namespace lumesse::warp {

enum class RunDirection : uint8_t { kAlongRow, kDownColumn };

// Pixel i of the run is (x0 + i, y0) or (x0, y0 + i); its sources are sx[i] and sy[i] (kRow reads
// only sx, kColumn only sy).
template <Tap kTap, RunDirection kDirection>
void resampleRun(const Nv21Pair& buffers, int x0, int y0, int count, const int32_t* sx, const int32_t* sy);

inline constexpr int kRunLength = 256;

// Gathers the sources of one row's pixels, given left to right, into runs of neighbouring pixels
// with the same tap; a gap, a change of tap or a full buffer ends a run.
class RowWriter {
 public:
  RowWriter(const Nv21Pair& buffers, int y) : buffers_(buffers), y_(y) {}
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;
  ~RowWriter() { flush(); }

  void put(int x, Tap tap, int32_t sx, int32_t sy) {
    if (count_ > 0 && (x != first_ + count_ || tap != tap_ || count_ == kRunLength)) flush();
    if (count_ == 0) {
      first_ = x;
      tap_ = tap;
    }
    sx_[count_] = sx;
    sy_[count_] = sy;
    ++count_;
  }

  void flush();

 private:
  Nv21Pair buffers_;
  int y_;
  int first_ = 0;
  int count_ = 0;
  Tap tap_ = Tap::kRow;
  int32_t sx_[kRunLength];
  int32_t sy_[kRunLength];
};

}  // namespace lumesse::warp

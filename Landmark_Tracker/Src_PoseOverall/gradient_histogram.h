// Gradient-orientation histograms of key points on a small grey patch: over an n x n window around
// each point, Gaussian-weighted gradient magnitudes are summed into 8 orientation bins per cell and
// the point's values are normalised, clipped at 0.2 and normalised again. Two sizes exist:
//   n = 16: 4 x 4 cells of 4 x 4 pixels, 128 values (the pose tracker, 80 x 80 patches);
//   n = 18: 3 x 3 cells of 6 x 6 pixels, 72 values (the contour tracker, 128 x 128 patches).
// Value index = cell column x (8 x cells) + cell row x 8 + bin; a list of points gives its
// descriptors one after another. The layout is that of the mean descriptors in the model files.
//
// Use: init once with the patch size; then per patch setSource, any number of descriptor requests,
// optionally dropSource. Descriptors are cached per integer position until the next setSource.
// One object must not be used by two threads at once.
#pragma once

#include <cstdint>
#include <memory>

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"

namespace lumesse {

template <int kWindow>
class GradientHistogram {
 public:
  static_assert(kWindow == 16 || kWindow == 18, "two sizes only");
  static constexpr int kWindowSize = kWindow;
  static constexpr int kCells = kWindow == 16 ? 4 : 3;
  static constexpr int kCellSize = kWindow / kCells;
  static constexpr int kBins = 8;
  static constexpr int kLength = kCells * kCells * kBins;
  // The window of integer position (cx, cy) spans columns cx - kLow .. cx + kWindow - 1 - kLow.
  static constexpr int kLow = kWindow / 2 - 1;
  static constexpr float kSigma = kWindow / 2.0f;

  // Storage for patches of width x height (at least the window); false when it cannot be had or the
  // size is too small. A second init replaces the first.
  bool init(int width, int height);
  void release();

  int width() const { return width_; }
  int height() const { return height_; }
  const uint16_t* weights() const { return weights_; }  // Q20, kWindow x kWindow, row = y

  // Makes a copy of `image` (of the init size, stride = width) the source and forgets the cached
  // descriptors; the gradients of a row are built when a descriptor first needs that row. Another
  // size is refused (false) and leaves no source, so that every descriptor is zero.
  bool setSource(const uint8_t* image, int width, int height);
  // Forgets the source; descriptors are zero until the next setSource.
  void dropSource() { hasSource_ = false; }
  bool hasSource() const { return hasSource_; }

  // The kLength values at the integer part of (x, y), clamped into [kLow, size - kWindow + kLow].
  // The pointer is valid until the next setSource, dropSource or release.
  const float* at(float x, float y);
  // Computes the descriptors of the points' integer positions that are not cached yet, several at
  // a time; at() then only looks them up.
  void prepare(const VLPRX13PT_KEY_POINT_2D* points, int count);
  // Descriptors at the integer parts of `count` points into out (count x kLength floats).
  void integer(const VLPRX13PT_KEY_POINT_2D* points, int count, float* out);
  // Descriptors at sub-pixel positions: bilinear blend of the four integer neighbours.
  void interpolated(const VLPRX13PT_KEY_POINT_2D* points, int count, float* out);

  // The cell histograms of the window at integer position (cx, cy) of the source before
  // normalisation, kLength values; (cx, cy) within the clamp range (for inspection).
  void sums(int cx, int cy, float* out);

  // Gradient magnitude and orientation bin of the current source, every row built (for inspection).
  const uint16_t* magnitude() {
    buildRows(0, height_ - 1);
    return magnitude_.get();
  }
  const uint8_t* bins() {
    buildRows(0, height_ - 1);
    return bins_.get();
  }

 private:
  // Pairs of window columns per cell: a cell that starts on an odd column takes one pair more.
  static constexpr int kPairStride = kCellSize / 2 + 1;
  static_assert(kCellSize % 2 == 0, "cells of whole column pairs");

  // Gradients, magnitudes, bins and spread magnitudes of the source rows first..last not built yet.
  void buildRows(int first, int last);
  void buildRow(int y);
  int pixelOf(float x, float y) const;        // the clamped integer position, as a pixel index
  void ensure(const int* pixels, int count);  // computes and caches what is missing
  float* nextPoolEntry();                     // room for one more descriptor; null when memory is short
  const float* cached(int pixel) const {
    const int slot = slot_[pixel];
    return chunks_[slot / kChunkEntries].get() + static_cast<size_t>(slot % kChunkEntries) * kLength;
  }

  int width_ = 0;
  int height_ = 0;
  bool hasSource_ = false;
  uint16_t weights_[kWindow * kWindow] = {};
  // Per window parity (of its first column), row, cell column and column pair: the pair's weights.
  int16_t pairWeights_[2][kWindow][kCells][kPairStride][16] = {};
  size_t rowPairs_ = 0;                // column pairs per row of the spread magnitudes
  std::unique_ptr<int16_t[]> spread_;  // per column pair 8 bins x 2 pixels: magnitude at its bin
  std::unique_ptr<uint16_t[]> magnitude_;
  std::unique_ptr<uint8_t[]> bins_;
  std::unique_ptr<uint8_t[]> source_;
  std::unique_ptr<uint64_t[]> rowBuilt_;     // a bit per source row
  std::unique_ptr<int16_t[]> gradientRows_;  // one row of x and one of y gradients
  // The descriptors of a source, kLength floats each, in the order they were first asked for, so
  // that those of one source lie together; a pixel's is entry slot_[pixel] of the pool while
  // stamp_[pixel] equals the source's generation_. The pool grows by chunks of kChunkEntries as a
  // source asks for more and keeps them for the next sources: a patch asks for a few hundred
  // positions, far fewer than it has pixels. Init makes the chunks of kPreparedEntries, what the
  // trackers ask of one patch, so that their calls seldom allocate.
  static constexpr int kChunkEntries = 64;
  static constexpr int kPreparedEntries = 512;
  std::unique_ptr<std::unique_ptr<float[]>[]> chunks_;
  int chunkCount_ = 0;
  int chunkRoom_ = 0;  // chunks enough for every pixel
  std::unique_ptr<int32_t[]> slot_;
  std::unique_ptr<uint32_t[]> stamp_;
  uint32_t generation_ = 0;
  int pooled_ = 0;
};

using GradientHistogram128 = GradientHistogram<16>;
using GradientHistogram72 = GradientHistogram<18>;

// exp(-(x^2 + y^2) / (2 sigma^2)) / (2 pi sigma^2), evaluated in double precision from the single-
// precision x^2 + y^2.
float gaussian2D(float x, float y, float sigma);
// n x n entries (row i, column j) of the density about ((n >> 1) - 0.5) in Q20.
void gaussianTable(uint16_t* table, unsigned n, float sigma);

// Gradient magnitude of one pixel: integer part of sqrt(float(gx^2 + gy^2)) + 0.5.
uint16_t gradientMagnitude(int gx, int gy);
// Orientation bin 0..7 of a gradient: 45-degree sectors from +x toward +y (downwards), found by
// comparisons; equal to binByAngle for every pair of 5 x 5 gradients.
int gradientBin(int gx, int gy);
// Magnitudes and bins of n gradient pairs (vector rows with the values of the two above).
void gradientMagnitudesAndBins(const int16_t* gx, const int16_t* gy, int n, uint16_t* magnitude,
                               uint8_t* bin);
// The bin by its defining formula: trunc(float(angle in [0, 2 pi)) x 4 x (1 / pi)), through atan2.
int binByAngle(int gx, int gy);

}  // namespace lumesse

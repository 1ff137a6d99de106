// The landmark model files and the tables that hold them. A view of a model is two files in one
// folder: four cascade levels of 2n rows of D signed 16-bit little-endian Q10 values (row 2i the x
// step of point i, row 2i + 1 its y step; no header), and the view's mean descriptor, D
// little-endian 32-bit floats. Bytes after those are ignored. D = 128 n for the pose model
// (n = 13 frontal, 11 per profile) and 72 n for the contour model (35, 24).
#pragma once

#include <cstdint>
#include <memory>

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"

namespace lumesse {

inline constexpr int kCascadeLevels = 4;
inline constexpr int kModelViews = 3;  // frontal, left profile, right profile

enum class LandmarkModel { kPose, kContour };

// Point count and descriptor length of a view (views other than 0 and 1 are the right profile).
int modelPointCount(LandmarkModel model, int view);
int modelDescriptorLength(LandmarkModel model, int view);

// The loaded views of one model, in the shape that the trackers read: per view a pointer to its
// four level records and to its mean descriptor (null until loaded), its point count and length.
// Owns everything; the trackers use the tables in place.
class LandmarkModelSet {
 public:
  explicit LandmarkModelSet(LandmarkModel model) : model_(model) {}

  // Reads view 0, 1 or 2 from `folder` (which ends with '/'), logging as the engine's loaders do.
  // On failure nothing of that view stays loaded.
  bool load(const char* folder, int view);
  void release();

  VLREGRESSION_MATRIX_FIX_POINT_STRUCT** levels() { return levels_; }
  float** means() { return means_; }
  int* pointCounts() { return pointCounts_; }
  int* lengths() { return lengths_; }
  bool loaded(int view) const { return view >= 0 && view < kModelViews && levels_[view] != nullptr; }

 private:
  struct ViewStorage {
    std::unique_ptr<int16_t[]> values;  // 4 x 2n x D
    std::unique_ptr<int16_t*[]> rows;   // 4 x 2n
    VLREGRESSION_MATRIX_FIX_POINT_STRUCT records[kCascadeLevels] = {};
    std::unique_ptr<float[]> mean;  // D
  };
  void unload(int view);

  LandmarkModel model_;
  ViewStorage storage_[kModelViews];
  VLREGRESSION_MATRIX_FIX_POINT_STRUCT* levels_[kModelViews] = {};
  float* means_[kModelViews] = {};
  int pointCounts_[kModelViews] = {};
  int lengths_[kModelViews] = {};
};

// File names of a view's regression matrices and mean descriptor.
const char* regressionFileName(LandmarkModel model, int view);
const char* meanFileName(LandmarkModel model, int view);

}  // namespace lumesse

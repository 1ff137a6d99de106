/*
 * Loads the regression matrices and mean descriptor of one view from two raw binary files and
 * hands them out as plain pointers. The point count and descriptor length computed from model and
 * view fix how much is read, as no header is parsed. A load first empties the view, fills its
 * storage, corrects the byte order and sets the level and mean pointers last, so a failed load
 * leaves them null. The storage owns the memory behind those pointers, so they are valid only
 * until the view is unloaded or loaded again.
 */
#include "Landmark_Tracker/Src_PoseOverall/model_file.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/log.h"

namespace lumesse {
namespace {

constexpr const char* kTag = "KRVFaceEngine_krvHPEInterface";
// Includes the terminating zero, so the longest usable path has 299 characters.
constexpr size_t kPathCapacity = 300;

// unique_ptr calls its deleter only for a non-null pointer, so fclose never sees the null of a
// failed open.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The folder and a name, or false when they do not fit the path buffer.
bool joinPath(char (&path)[kPathCapacity], const char* folder, const char* name) {
  // No separator is inserted, so the folder must end with one. snprintf returns the full length
  // wanted, which lets a cut-off path be refused instead of opened.
  const int n = std::snprintf(path, kPathCapacity, "%s%s", folder, name);
  return n >= 0 && static_cast<size_t>(n) < kPathCapacity;
}

// The files store little-endian values. On a big-endian host the bytes 34 12 read as 0x3412 and
// are swapped to 0x1234; on other hosts the body is empty.
template <class T>
void fromLittleEndian(T* values, size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < count; ++i) {
      unsigned char b[sizeof(T)];
      std::memcpy(b, &values[i], sizeof(T));
      for (size_t k = 0; k < sizeof(T) / 2; ++k) std::swap(b[k], b[sizeof(T) - 1 - k]);
      std::memcpy(&values[i], b, sizeof(T));
    }
  }
}

}  // namespace

int modelPointCount(LandmarkModel model, int view) {
  if (model == LandmarkModel::kPose) return view == 0 ? 13 : 11;
  return view == 0 ? 35 : 24;
}

// Each point contributes 128 values for pose and 72 for contour: 13 x 128 = 1664 for the frontal
// pose view, 24 x 72 = 1728 for a contour profile.
int modelDescriptorLength(LandmarkModel model, int view) {
  return modelPointCount(model, view) * (model == LandmarkModel::kPose ? 128 : 72);
}

const char* regressionFileName(LandmarkModel model, int view) {
  static const char* const kPose[] = {"regress_matrix_short_13pt.dat", "regress_matrix_short_11pt_left.dat",
                                      "regress_matrix_short_11pt_right.dat"};
  static const char* const kContour[] = {"regress_matrix_short_35pt.dat",
                                         "regress_matrix_short_24pt_left.dat",
                                         "regress_matrix_short_24pt_right.dat"};
  // Every view other than 0 and 1 selects the right profile; load has checked the range before it
  // asks for a name.
  const int v = view == 0 ? 0 : view == 1 ? 1 : 2;
  return model == LandmarkModel::kPose ? kPose[v] : kContour[v];
}

const char* meanFileName(LandmarkModel model, int view) {
  static const char* const kPose[] = {"avg_hog_13pt.dat", "avg_hog_11pt_left.dat", "avg_hog_11pt_right.dat"};
  static const char* const kContour[] = {"avg_hog_35pt.dat", "leftprofile_avg_hog_24pt.dat",
                                         "rightprofile_avg_hog_24pt.dat"};
  const int v = view == 0 ? 0 : view == 1 ? 1 : 2;
  return model == LandmarkModel::kPose ? kPose[v] : kContour[v];
}

// Frees the buffers and clears the pointers into them. The point count and length of the view are
// kept.
void LandmarkModelSet::unload(int view) {
  storage_[view] = ViewStorage{};
  levels_[view] = nullptr;
  means_[view] = nullptr;
}

void LandmarkModelSet::release() {
  for (int v = 0; v < kModelViews; ++v) unload(v);
}

bool LandmarkModelSet::load(const char* folder, int view) {
  if (view < 0 || view >= kModelViews || folder == nullptr) return false;
  const bool pose = model_ == LandmarkModel::kPose;
  if (pose) LUMESSE_LOGD(kTag, "loadmodelpose : %d", view);
  // The old model goes before anything is opened, so a failed load does not fall back to it.
  unload(view);
  const int n = modelPointCount(model_, view);
  const int length = modelDescriptorLength(model_, view);
  pointCounts_[view] = n;
  lengths_[view] = length;

  char path[kPathCapacity];
  if (!joinPath(path, folder, regressionFileName(model_, view))) return false;
  File regression(std::fopen(path, "rb"));
  if (!regression) {
    if (!pose) LUMESSE_LOGE(kTag, "ERROR: Fail to open file %s...\n", path);
    return false;
  }
  const size_t rowsPerLevel = 2 * static_cast<size_t>(n);
  ViewStorage& s = storage_[view];
  // One block holds all levels back to back. A frontal pose level is 26 rows of 1664 values, or
  // 43264 values.
  s.values.reset(new (std::nothrow) int16_t[kCascadeLevels * rowsPerLevel * length]);
  s.rows.reset(new (std::nothrow) int16_t*[kCascadeLevels * rowsPerLevel]);
  if (!s.values || !s.rows) {
    unload(view);
    LUMESSE_LOGE(kTag,
                 pose ? "ERROR: Fail to mem-alloc for ppRegressionMatrixPose[%d]...\n"
                      : "ERROR: Fail to mem-alloc for ppRegressionMatrixContour[%d]...\n",
                 view);
    return false;
  }
  bool complete = true;
  for (int level = 0; level < kCascadeLevels; ++level) {
    int16_t** rows = s.rows.get() + level * rowsPerLevel;
    int16_t* values = s.values.get() + level * rowsPerLevel * length;
    // The row table lets users index by row while the values stay contiguous, so that a level can
    // be read in one call.
    for (size_t r = 0; r < rowsPerLevel; ++r) rows[r] = values + r * length;
    s.records[level].regression_matrix = rows;
    // The item size is a whole row, so a short count is also the index of the first incomplete
    // row, as the log reports it. The loop goes on, and later short levels are logged too.
    const size_t read = std::fread(values, sizeof(int16_t) * length, rowsPerLevel, regression.get());
    if (read < rowsPerLevel) {
      complete = false;
      LUMESSE_LOGE(kTag,
                   pose ? "ERROR: Fail to read regression matrix at "
                          "ppRegressionMatrixPose[%d]->pOneLevelMatrix[%d].regression_matrix[%d]...\n"
                        : "ERROR: Fail to read regression matrix, "
                          "ppRegressionMatrixContour[%d]->pOneLevelMatrix[%d].regression_matrix[%d]...\n",
                   view, level, static_cast<int>(read));
    }
  }
  if (!complete) {
    unload(view);
    return false;
  }
  fromLittleEndian(s.values.get(), kCascadeLevels * rowsPerLevel * length);

  if (!joinPath(path, folder, meanFileName(model_, view))) {
    unload(view);
    return false;
  }
  File mean(std::fopen(path, "rb"));
  if (!mean) {
    unload(view);
    return false;
  }
  s.mean.reset(new (std::nothrow) float[length]);
  if (!s.mean || std::fread(s.mean.get(), sizeof(float), length, mean.get()) != static_cast<size_t>(length)) {
    LUMESSE_LOGE(kTag,
                 pose ? "ERROR: Number of hog feature read is NOT matched with %d...\n"
                      : "ERROR: Number of hog feature dim seperate is NOT matched with %d...\n",
                 length);
    unload(view);
    return false;
  }
  fromLittleEndian(s.mean.get(), length);
  // Set only after both files were read in full, so a non-null pointer means a complete view.
  levels_[view] = s.records;
  means_[view] = s.mean.get();
  return true;
}

}  // namespace lumesse

/*
 * Runs face detection from model file to final face list. Setup loads the model bytes, builds an
 * evaluator whose stage tables point into them, fills the scale table and then passes on the
 * parameters, in that order. A pass turns the face size limits into a range of scale indices,
 * makes the pyramid planes scale by scale and lets the evaluator gather candidates, which are
 * merged, sorted by score, cleaned of suspicious neighbours and cut to the caller's maximum. The
 * results and their count stay in the interface object for the accessors until the next pass or
 * release.
 */
#include "Landmark_Tracker/face_detection/fd_detector.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Landmark_Tracker/face_detection/fd_log.h"
#include "Landmark_Tracker/face_detection/fd_merge.h"

using namespace lumesse::fd;

namespace {

// The room includes the terminating zero, so a joined path of 1024 characters or more is refused
// rather than opened cut short.
constexpr int kPathBytes = 1024;

// The nominal face size, in input pixels, of each scale index.
constexpr int kFaceSizes[kScaleCount] = {16,  20,  25,  32,  40,  51,  64,   81,   102,  128,  161,  203,
                                         256, 323, 406, 512, 645, 813, 1024, 1290, 1626, 2048, 2580, 3251};

// The table of the library's parameter block, one row per angle class: start, end, minimum count,
// minimum score, stages, x step, y step.
constexpr int kParamRows[kAngleModels][7] = {
    {0, 24, 3, 200, 8, 2, 2},  {0, 24, 3, 200, 8, 2, 2},  {0, 24, 3, 200, 8, 2, 2},
    {0, 24, 10, 500, 8, 2, 2}, {0, 24, 10, 500, 8, 2, 2},
};

}  // namespace

// ---- base detector: model file

VLCFDPRX16_FaceDetectionClass::VLCFDPRX16_FaceDetectionClass() = default;

// The evaluator's image tables go while the evaluator still exists, then the evaluator, and last
// the model bytes its stages point into.
VLCFDPRX16_FaceDetectionClass::~VLCFDPRX16_FaceDetectionClass() {
  FDPRX16_FaceDetectModel_ReleaseImageMemory();
  FDPRX16_FaceDetectModel_ReleaseAll();
  FDPRX16_FaceDetectionRelease();
}

// The old model is dropped before the folder is checked, so a failed call leaves the detector with
// no model and no evaluator. The folder and file name are joined with nothing between them. The
// first argument is ignored.
bool VLCFDPRX16_FaceDetectionClass::FDPRX16_FaceDetectionInit(bool*, char* folder) {
  FDPRX16_FaceDetectionRelease();
  if (folder == nullptr) return false;
  char path[kPathBytes];
  const int n = std::snprintf(path, sizeof(path), "%s%s", folder, kFaceDetectorModelFile);
  if (n < 0 || n >= kPathBytes) return false;
  return FDPRX16_FaceDetectionLoadModel(&m_modelBytes, path);
}

// The old buffer survives a failure to open or measure the file, because it is released only after
// both succeed. A failed allocation or a short read comes later and leaves *buffer null.
bool VLCFDPRX16_FaceDetectionClass::FDPRX16_FaceDetectionLoadModel(unsigned char** buffer, char* path) {
  LUMESSE_LOGI(kDetectorTag, "FDPRX16_FaceDetectionLoadModel(%s) - E", path);
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    LUMESSE_LOGI(kDetectorTag, "FDPRX16_FaceDetectionLoadModel(%s) - X - fopen fail", path);
    return false;
  }
  // The size starts at -1 so that a failed seek to the end falls into the same error branch as a
  // failed ftell.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0 || size > INT_MAX) {
    LUMESSE_LOGE(kDetectorTag, "FDPRX16_FaceDetectionLoadModel(%s) - X - cannot take the size", path);
    std::fclose(f);
    return false;
  }
  FDPRX16_FaceDetectionReleaseModel(buffer);
  // An empty file still gets one byte, since malloc(0) may return null and would look like a
  // failed allocation. Its read count of 0 equals its size, so the load succeeds with a size of 0.
  unsigned char* bytes = static_cast<unsigned char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
  if (bytes == nullptr) {
    LUMESSE_LOGE(kDetectorTag, "FDPRX16_FaceDetectionLoadModel(%s) - X - malloc %d bytes failed", path,
                 static_cast<int>(size));
    std::fclose(f);
    return false;
  }
  LUMESSE_LOGI(kDetectorTag, "malloc %d bytes success for storing data", static_cast<int>(size));
  const size_t got = size > 0 ? std::fread(bytes, 1, static_cast<size_t>(size), f) : 0;
  std::fclose(f);
  if (got != static_cast<size_t>(size)) {
    std::free(bytes);
    return false;
  }
  *buffer = bytes;
  // The method also loads into buffers of the caller, and those must not change the size kept for
  // the detector's own model.
  if (buffer == &m_modelBytes) m_modelSize = static_cast<size_t>(size);
  LUMESSE_LOGI(kDetectorTag, "FDPRX16_FaceDetectionLoadModel(%s) - X", path);
  return true;
}

// Without model bytes this still succeeds with just the scale table: the pyramid methods can then
// work, but a detection pass finds no faces because there is no evaluator.
bool VLCFDPRX16_FaceDetectionClass::FDPRX16_FaceDetectModel_Init() {
  LUMESSE_LOGI(kDetectorTag, "FDPRX16_FaceDetectModel_Init - E");
  FDPRX16_FaceDetectModel_ReleaseAll();
  if (m_modelBytes != nullptr) {
    m_evaluator.reset(new (std::nothrow) VLCFDPRX16_FaceDetectionClass_Rot360());
    if (!m_evaluator) return false;
    // The size goes in ahead of the initialisation, which receives only the pointer to the bytes.
    m_evaluator->setModelSize(m_modelSize);
    // On failure the evaluator is dropped and m_haveScaleTable stays false from the release above,
    // so GetDownSizeImage refuses to run.
    if (!m_evaluator->FDPRX16_FaceDetectModel_Init_Rot360(m_modelBytes, 0)) {
      m_evaluator.reset();
      LUMESSE_LOGI(kDetectorTag,
                   "FDPRX16_FaceDetectModel_Init - X - FDPRX16_FaceDetectModel_Init_Rot360(%d) fail", 0);
      return false;
    }
  }
  buildScaleTable(FDPRX16_pSampleRate);
  m_haveScaleTable = true;
  LUMESSE_LOGI(kDetectorTag, "FDPRX16_FaceDetectModel_Init - X");
  return true;
}

// Calling this again is harmless: the pointer is null after the first release, and free accepts
// null.
bool VLCFDPRX16_FaceDetectionClass::FDPRX16_FaceDetectionRelease() {
  return FDPRX16_FaceDetectionReleaseModel(&m_modelBytes);
}

// The buffer must come from malloc, and the pointer to it must not be null. A buffer of the caller
// is simply freed; the detector's own also takes its dependants along.
bool VLCFDPRX16_FaceDetectionClass::FDPRX16_FaceDetectionReleaseModel(unsigned char** buffer) {
  if (buffer == &m_modelBytes) {
    // The stage tables point into the model bytes: they go first.
    FDPRX16_FaceDetectModel_ReleaseAll();
    m_modelSize = 0;
  }
  std::free(*buffer);
  *buffer = nullptr;
  return true;
}

// Clearing the flag along with the evaluator makes both pyramid methods return false until
// FDPRX16_FaceDetectModel_Init has run again.
bool VLCFDPRX16_FaceDetectionClass::FDPRX16_FaceDetectModel_ReleaseAll() {
  m_evaluator.reset();
  m_haveScaleTable = false;
  return true;
}

// ---- base detector: buffers and pyramid

bool VLCFDPRX16_FaceDetectionClass::FDPRX16_FaceImageBuffer_Init(int W, int H) {
  // The evaluator's tables are made anew; the pyramid keeps buffers that fit the new size.
  if (m_evaluator && !m_evaluator->FDPRX16_FaceImageBuffer_Init_Rot360(W, H)) {
    LUMESSE_LOGE(kDetectorTag,
                 "CFDPRX16_FaceDetectionClass::FDPRX16_FaceImageBuffer_Init "
                 "pRotModel_Frontal[%d]->FDPRX16_FaceImageBuffer_Init_Rot360 failed",
                 0);
    // Both failure paths release the evaluator's tables as well as the pyramid, so the two are not
    // left set up for different sizes.
    FDPRX16_FaceDetectModel_ReleaseImageMemory();
    return false;
  }
  if (!m_pyramid.allocate(W, H)) {
    FDPRX16_FaceDetectModel_ReleaseImageMemory();
    return false;
  }
  return true;
}

void VLCFDPRX16_FaceDetectionClass::FDPRX16_FaceDetectModel_ReleaseImageMemory() {
  if (m_evaluator) m_evaluator->FDPRX16_FaceDetectModel_ReleaseImageMemory_Rot360();
  m_pyramid.release();
}

// Needs the buffers, the scale table and an index of 0 to 23. m_startScale is passed along because
// scales are made as a run, so it must name the run's first scale.
bool VLCFDPRX16_FaceDetectionClass::GetDownSizeImage(int k, unsigned char* input, int* ws, int* hs) {
  if (!m_pyramid.ready() || !m_haveScaleTable || k < 0 || k >= kScaleCount) return false;
  return m_pyramid.makeScale(FDPRX16_pSampleRate, k, m_startScale, input, ws, hs);
}

// Takes no start scale, so unlike GetDownSizeImage its call does not depend on m_startScale.
bool VLCFDPRX16_FaceDetectionClass::GetDownSizeImage_Interpolateion(int k, unsigned char* input, int* ws,
                                                                    int* hs) {
  if (!m_pyramid.ready() || !m_haveScaleTable || k < 0 || k >= kScaleCount) return false;
  return m_pyramid.makeScaleDirect(FDPRX16_pSampleRate, k, input, ws, hs);
}

void VLCFDPRX16_FaceDetectionClass::DownSampleImage2_FirstScale(unsigned char* dst, int dw, int dh, int o,
                                                                unsigned char* src, int srcStride) {
  blockMeans(dst, dw, dh, o, src, srcStride);
}

// The image is reduced within its own buffer: there is one pointer for source and result. The last
// two arguments are ignored.
void VLCFDPRX16_FaceDetectionClass::DownSampleImage2_HalfScale(unsigned char* img, int dw, int dh,
                                                               int srcStride, int, int) {
  halfMeans(img, dw, dh, srcStride);
}

void VLCFDPRX16_FaceDetectionClass::FDPRX16_AlgFace_BilinearResize_8u_1D_1R(unsigned char* src,
                                                                            unsigned char* dst, int sw,
                                                                            int sh, int dw, int dh) {
  bilinearResize(src, dst, sw, sh, dw, dh);
}

void VLCFDPRX16_FaceDetectionClass::FDPRX16_GetBlockSumHaarData_All(uint16_t* planes, unsigned char* image,
                                                                    int ws, int hs) {
  blockSumPlanes(planes, image, ws, hs);
}

void VLCFDPRX16_FaceDetectionClass::FDPRX16_GetLABData_All(uint16_t* planes, unsigned char* codes, int ws,
                                                           int hs) {
  codePlanes(planes, codes, ws, hs);
}

// ---- base detector: one pass

void VLCFDPRX16_FaceDetectionClass::calculateSearchScaleNum(int minFace, int maxFace, int* start, int* end) {
  // Searching down from the largest size finds the last one below minFace, and the range starts
  // just after it. With limits of 30 and 300, size 25 at index 2 gives a start of 3, and size 323
  // at index 13 gives an end of 13, so sizes 32 to 256 are searched.
  int s = 0;
  for (int k = kScaleCount - 1; k >= 0; --k) {
    if (kFaceSizes[k] < minFace) {
      s = k + 1;
      break;
    }
  }
  // The end is exclusive and stays 24 when no size exceeds maxFace. Limits that fall between two
  // sizes, such as 33 and 39, give 4 for both start and end, which is an empty range.
  int e = kScaleCount;
  for (int k = 0; k < kScaleCount; ++k) {
    if (kFaceSizes[k] > maxFace) {
      e = k;
      break;
    }
  }
  *start = s;
  *end = e;
}

void VLCFDPRX16_FaceDetectionClass::setSearchScaleNum(int start, int end) {
  m_startScale = start;
  m_endScale = end;
}

// The evaluator receives the whole block, while the detector takes its scale range from the first
// two values, the start and end of the first row. The evaluator must exist by now to get its
// share.
void VLCFDPRX16_FaceDetectionClass::FDPRX16_SetFaceDetectParam(VLFDPRX16_FACE_DETECT_PARAM* p) {
  LUMESSE_LOGI(kDetectorTag, "FDPRX16_SetFaceDetectParam - E");
  if (p == nullptr) {
    LUMESSE_LOGI(kDetectorTag, "FDPRX16_SetFaceDetectParam - X - VLFDPRX16_FACE_DETECT_PARAM is NULL");
    return;
  }
  if (m_evaluator) m_evaluator->FDPRX16_SetFaceDetectParam_Rot360(p);
  m_startScale = (*p)[0];
  m_endScale = (*p)[1];
  LUMESSE_LOGI(kDetectorTag, "FDPRX16_SetFaceDetectParam - X");
}

// Candidates collect inside the evaluator, so the return value is 0 whatever was found and the
// result argument is unused. FDPRX16_DetectFacePosition fetches them afterwards.
int VLCFDPRX16_FaceDetectionClass::FDPRX16_DetectFaceRect(unsigned char* plane, VLFDPRX16_FACE_DETECT_RESULT*,
                                                          int start, int end) {
  LUMESSE_LOGI(kDetectorTag, "FDPRX16_DetectFaceRect(%d~%d) - E", start, end);
  LUMESSE_LOGI(kDetectorTag, "INPUT IMG : %dx%d", m_pyramid.width(), m_pyramid.height());
  // The range is clamped to the 24 scales; a start at or past the end makes no scale at all.
  const int first = std::max(start, 0), last = std::min(end, kScaleCount);
  // The octave bookkeeping starts at the first scale this run makes, from this run's plane.
  m_startScale = first;
  for (int k = first; k < last && m_evaluator; ++k) {
    int ws = 0, hs = 0;
    // A scale that cannot be made ends the run, but candidates from the earlier scales are kept
    // and still merged.
    if (!GetDownSizeImage(k, plane, &ws, &hs)) break;
    m_evaluator->SearchRotCandidateFaceRect(m_pyramid.sums(), m_pyramid.codes(), ws, hs, k);
  }
  LUMESSE_LOGI(kDetectorTag, "FDPRX16_DetectFaceRect(%d~%d) - X - #Face : %d", start, end, 0);
  return 0;
}

// FDPRX16_Start comes before the scales and the merge after them, since the evaluator carries the
// candidates between the calls. Up to kResultCapacity records of `out` are read here, so it needs
// that much room.
int VLCFDPRX16_FaceDetectionClass::FDPRX16_DetectFacePosition(unsigned char* plane,
                                                              VLFDPRX16_FACE_DETECT_RESULT* out, int start,
                                                              int end) {
  LUMESSE_LOGI(kDetectorTag, "FDPRX16_DetectFacePosition - E");
  if (m_evaluator) m_evaluator->FDPRX16_Start();
  FDPRX16_DetectFaceRect(plane, out, start, end);
  int n = m_evaluator ? m_evaluator->FDPRX16_CombineDetectedFaces(out) : 0;
  n = std::min(n, VLCFDPRX16_FaceDetectionClass_Rot360::kResultCapacity);
  // Exchange sort to descending score. The clean-up relies on this order, because it lets earlier
  // faces judge later ones, and so does cutting the list to the maximum number of faces.
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (out[i].score < out[j].score) std::swap(out[i], out[j]);
    }
  }
  LUMESSE_LOGI(kDetectorTag, "FDPRX16_DetectFacePosition - X - #Face : %d", n);
  for (int i = 0; i < n; ++i) {
    LUMESSE_LOGI(kDetectorTag, "L%d T%d R%d B%d P%d%d C%d W%d", out[i].left, out[i].top, out[i].right,
                 out[i].bottom, out[i].model, out[i].angle, out[i].score, out[i].count);
  }
  return n;
}

// ---- base detector: the older merge

bool VLCFDPRX16_FaceDetectionClass::FDPRX16_AlgFace_IsCoverObject(VLFDPRX16_MyRect a, VLFDPRX16_MyRect b) {
  // The shared area is measured against the smaller rectangle, so a small face inside a large one
  // counts as covered. With areas of 10000 and 2500, an intersection of 1200 passes because the
  // limit is 0.4 * 2500 = 1000.
  if (!overlaps(a, b)) return false;
  return static_cast<double>(intersection(a, b)) >= 0.4 * static_cast<double>(std::min(area(a), area(b)));
}

int VLCFDPRX16_FaceDetectionClass::FDPRX16_CombineDetectedFaces_AllPose(VLFDPRX16_FACE_DETECT_RESULT* r,
                                                                        int n) {
  if (r == nullptr || n < 1) return 0;
  std::unique_ptr<bool[]> removed(new (std::nothrow) bool[n]());
  if (!removed) return 0;
  const int W = m_pyramid.width(), H = m_pyramid.height();
  auto frontal = [&](int i) { return r[i].angle == 0 && r[i].model == 0; };
  auto widenFor = [](int model) { return model == 1 ? kWidenRight : model == 2 ? kWidenLeft : kWidenNone; };
  for (int i = 0; i < n; ++i) {
    // The inner loop starts at 0 rather than i + 1, so a face is also compared with earlier
    // survivors. It stops as soon as face i itself is removed.
    for (int j = 0; j < n && !removed[i]; ++j) {
      if (j == i || removed[j] || !FDPRX16_AlgFace_IsCoverObject(rectOf(r[i]), rectOf(r[j]))) continue;
      // A frontal face wins over an overlapping one of another model regardless of score, and
      // absorbs it with a widening chosen by that model. Scores decide only the remaining pairs,
      // where a tie removes face i.
      if (frontal(i) && r[j].model != 0) {
        absorb(r[i], r[j], widenFor(r[j].model), W, H);
        removed[j] = true;
      } else if (r[i].model != 0 && frontal(j)) {
        absorb(r[j], r[i], widenFor(r[i].model), W, H);
        removed[i] = true;
      } else if (r[i].score <= r[j].score) {
        removed[i] = true;
        r[j].count = static_cast<uint16_t>(r[j].count + r[i].count);
      } else {
        removed[j] = true;
        r[i].count = static_cast<uint16_t>(r[i].count + r[j].count);
      }
    }
  }
  // Packing in place is sound because m cannot pass i, so no unread record is overwritten. The
  // order of the survivors is kept.
  int m = 0;
  for (int i = 0; i < n; ++i) {
    if (!removed[i]) r[m++] = r[i];
  }
  return m;
}

// ---- the multi-view interface

VLCJUXFDInterface::VLCJUXFDInterface() = default;

VLCJUXFDInterface::~VLCJUXFDInterface() { Release(); }

// Both Init forms differ only in the flags they accept; the flags and the target have no effect on
// the set-up.
bool VLCJUXFDInterface::Init(int maxFaces, bool, bool, char* folder, VLJUXFD_BZTARGET) {
  return init_common(maxFaces, nullptr, folder);
}

bool VLCJUXFDInterface::Init(int maxFaces, bool*, char* folder, VLJUXFD_BZTARGET) {
  return init_common(maxFaces, nullptr, folder);
}

// A failure at any step releases everything, including m_results, which makes a later FDRun return
// 0.
bool VLCJUXFDInterface::init_common(int maxFaces, bool*, char* folder) {
  m_lastW = m_lastH = -1;
  // A negative maximum becomes 0, which makes FDRun report no faces.
  m_maxFaces = std::max(maxFaces, 0);
  m_count = 0;
  m_results.reset(new (std::nothrow)
                      VLFDPRX16_FACE_DETECT_RESULT[VLCFDPRX16_FaceDetectionClass_Rot360::kResultCapacity]());
  m_removed.reset(new (std::nothrow) int[VLCFDPRX16_FaceDetectionClass_Rot360::kResultCapacity]());
  if (!m_results || !m_removed) {
    LUMESSE_LOGE(kInterfaceTag, "Failed : result buffer");
    Release();
    return false;
  }
  for (int a = 0; a < kAngleModels; ++a) {
    for (int i = 0; i < 7; ++i) m_param[7 * a + i] = kParamRows[a][i];
  }
  if (!FDPRX16_FaceDetectionInit(nullptr, folder)) {
    LUMESSE_LOGE(kInterfaceTag, "Failed : FDPRX16_FaceDetectionInit");
    Release();
    return false;
  }
  if (!FDPRX16_FaceDetectModel_Init()) {
    LUMESSE_LOGE(kInterfaceTag, "Failed : FDPRX16_FaceDetectModel_Init");
    Release();
    return false;
  }
  // Must follow FDPRX16_FaceDetectModel_Init, which makes the evaluator that takes these
  // parameters.
  FDPRX16_SetFaceDetectParam(&m_param);
  return true;
}

// Forgetting the last size and zeroing the count puts the object back to its state before Init:
// the accessors reject any index, and Init may be called again.
int VLCJUXFDInterface::Release() {
  FDPRX16_FaceDetectModel_ReleaseImageMemory();
  FDPRX16_FaceDetectModel_ReleaseAll();
  FDPRX16_FaceDetectionRelease();
  m_results.reset();
  m_removed.reset();
  m_lastW = m_lastH = -1;
  m_count = 0;
  return 0;
}

// Returns the number of faces kept, or 0 on failure as well as when none is found. The pyramid
// ratio is ignored.
int VLCJUXFDInterface::FDRun(unsigned char* plane, int W, int H, int minFace, int maxFace, caFDPyramidRatio) {
  LUMESSE_LOGI(kInterfaceTag, "FDRun(%dx%d, %d~%d) - E", W, H, minFace, maxFace);
  // Cleared before the checks so that a refused pass does not leave the previous faces readable.
  m_count = 0;
  if (plane == nullptr || !planesFitInt(W, H) || !m_results) {
    LUMESSE_LOGE(kInterfaceTag, "FDRun(%dx%d) - X - no plane or no detector", W, H);
    return 0;
  }
  // The buffers are made again for a new size, and also when the base's own calls have made them
  // for another size or released them since the last pass.
  const bool fit = m_pyramid.ready() && m_pyramid.width() == W && m_pyramid.height() == H &&
                   (!m_evaluator || m_evaluator->hasTablesFor(W, H));
  if (W != m_lastW || H != m_lastH || !fit) {
    if (!FDPRX16_FaceImageBuffer_Init(W, H)) {
      LUMESSE_LOGE(kInterfaceTag, "CJUXFDInterface::FDRun FDPRX16_FaceImageBuffer_Init failed");
      // Forgetting the size makes the next call try the buffers again, even for the same input
      // size.
      m_lastW = m_lastH = -1;
      return 0;
    }
    m_lastW = W;
    m_lastH = H;
  }
  calculateSearchScaleNum(minFace, maxFace, &m_lastStart, &m_lastEnd);
  setSearchScaleNum(m_lastStart, m_lastEnd);
  // The table has 24 sizes; an end (or start) of 24 names its last one.
  LUMESSE_LOGI(kInterfaceTag, "IMG IN : %dx%d, SEARCHABLE SIZE : %d~%d", W, H,
               kFaceSizes[std::min(m_lastStart, kScaleCount - 1)],
               kFaceSizes[std::min(m_lastEnd, kScaleCount - 1)]);
  m_count = FDPRX16_DetectFacePosition(plane, m_results.get(), m_lastStart, m_lastEnd);
  // The clean-up reads m_count, so the count of the pass has to be stored first.
  m_count = DeleteFalseSuspiciousFaces(W, H);
  // The cut comes after the clean-up so that deleted faces take up no places; as the list is
  // sorted, the strongest faces remain.
  m_count = std::min(m_count, m_maxFaces);
  LUMESSE_LOGI(kInterfaceTag, "FDRun(%dx%d, %d~%d) [#:%d] - X", W, H, minFace, maxFace, m_count);
  return m_count;
}

int VLCJUXFDInterface::FDRun_Validation(unsigned char* plane, int W, int H, int minFace, int maxFace,
                                        caFDPyramidRatio ratio) {
  return FDRun(plane, W, H, minFace, maxFace, ratio);
}

namespace lumesse::fd {

// Each surviving face in turn looks only at the faces after it, so the list must arrive in
// descending score. A face already removed is skipped and deletes nothing further.
int deleteSuspiciousFaces(VLFDPRX16_FACE_DETECT_RESULT* f, int count, int* removed, int W, int H) {
  if (count < 1) return 0;
  std::fill(removed, removed + count, 0);
  for (int i = 0; i < count; ++i) {
    if (removed[i]) continue;
    const int w = f[i].right - f[i].left;
    const int model = f[i].model;
    const bool upright = model == 0 || model == 3 || model == 4;
    // A face with a model outside 0 to 4 removes no others, though a stronger face can still
    // remove it.
    if (!upright && model != 1 && model != 2) continue;
    int X0, X1, Y0, Y1;
    if (upright) {
      // The surroundings reach a quarter width to the sides, an eighth up and half a width down. A
      // face spanning 100 to 180 both ways has w = 80 and, away from the borders, gets x from 80
      // to 200 and y from 90 to 220.
      X0 = std::max(f[i].left - (w >> 2), 0);
      X1 = std::min(f[i].right + (w >> 2), W - 1);
      Y0 = std::max(f[i].top - (w >> 3), 0);
      Y1 = std::min(f[i].bottom + (w >> 1), H - 1);
    } else {
      // The region extends by a whole width on one side only, to the right for model 1 and to the
      // left for model 2, and by half a width above and below.
      X0 = model == 1 ? std::max(f[i].left, 0) : std::max(f[i].left - w, 0);
      X1 = model == 1 ? std::min(f[i].right + w, W - 1) : std::min(f[i].right, W - 1);
      Y0 = std::max(f[i].top - (w >> 1), 0);
      Y1 = std::min(f[i].bottom + (w >> 1), H - 1);
    }
    for (int j = i + 1; j < count; ++j) {
      if (removed[j]) continue;
      const bool overlap = std::max(f[j].left, X0) < std::min(f[j].right, X1) &&
                           std::max(f[j].top, Y0) < std::min(f[j].bottom, Y1);
      if (!overlap) continue;
      if (upright) {
        const int cx = (f[j].left + f[j].right) >> 1, cy = (f[j].top + f[j].bottom) >> 1;
        // Overlap alone is not enough here: the later face's centre must lie strictly inside the
        // region. For the region 80 to 200 by 90 to 220, a face centred at (190, 210) goes, while
        // one centred at x = 200 stays.
        if (X0 < cx && cx < X1 && Y0 < cy && cy < Y1) removed[j] = 1;
      } else if (9830 * w <= (w - (f[j].right - f[j].left)) * 32768) {
        // The higher score of face i does not matter in this branch; only the count of the
        // narrower face does.
        if (f[j].count <= 15) removed[j] = 1;
      } else if (f[i].count < f[j].count) {
        // For faces of similar or larger width the count decides instead of the score, so the
        // later face can win. Equal counts remove the later one.
        removed[i] = 1;  // the later faces are still visited
      } else {
        removed[j] = 1;
      }
    }
  }
  // The survivors move forward in their old order, so the list is still sorted by score.
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (!removed[i]) f[n++] = f[i];
  }
  return std::min(n, VLCFDPRX16_FaceDetectionClass_Rot360::kResultCapacity);
}

}  // namespace lumesse::fd

// The records are packed in place but m_count is left alone; the caller has to store the returned
// count, as FDRun does, or the accessors will still reach records past the survivors.
int VLCJUXFDInterface::DeleteFalseSuspiciousFaces(int W, int H) {
  if (!m_results || !m_removed) return 0;
  return deleteSuspiciousFaces(m_results.get(), m_count, m_removed.get(), W, H);
}

// An index outside the current count gives a zeroed record, so check the index against faceCount
// to tell that from a real face.
VLFDPRX16_FACE_DETECT_RESULT VLCJUXFDInterface::GetFaceInfo(int i) {
  if (!validIndex(i)) return {};
  return m_results[i];
}

VLFDPRX16_MyRect VLCJUXFDInterface::GetFaceRect(int i) {
  if (!validIndex(i)) return {0, 0, 0, 0};
  return rectOf(m_results[i]);
}

// Both pointers must be valid, since they are written even for a bad index, which gives zeros and
// -1.
int VLCJUXFDInterface::GetFacePose(int i, int* facepose, int* faceroll) {
  if (!validIndex(i)) {
    *facepose = 0;
    *faceroll = 0;
    return -1;
  }
  // The angle class selects both values: classes 0 to 2 share pose 0 and differ in roll (0, 1 and
  // 7), while classes 3 and 4 have roll 0 and poses 1 and 2.
  static constexpr int kPose[kAngleModels] = {0, 0, 0, 1, 2};
  static constexpr int kRoll[kAngleModels] = {0, 1, 7, 0, 0};
  const int a = m_results[i].angle;
  // An angle past the tables leaves both outputs as the caller set them, and the call still
  // returns 0.
  if (a < kAngleModels) {
    *facepose = kPose[a];
    *faceroll = kRoll[a];
  }
  return 0;
}

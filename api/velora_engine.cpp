/*
 * Applies the beauty effects to an NV21 frame in place, in the order skin, eyes, face slimming,
 * each one working on the result of the one before. The preview path keeps its scratch buffers
 * between frames and handles the faces one by one. The capture path allocates scratch for each
 * still and sorts the faces into waves of non-overlapping regions, so that faces of one wave can
 * be processed in parallel and the waves follow one another. The variants with src and dst copy
 * the frame first and then work on the copy.
 */
#include "api/velora_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "beauty/skin/skin_soften.h"
#include "beauty/warp/eye_enlarge.h"
#include "beauty/warp/face_slimmer_capture.h"
#include "beauty/warp/face_slimmer_preview.h"
#include "common/overlap_schedule.h"
#include "common/parallel_bands.h"
#include "platform/log.h"

// The eye workers of one capture: handles and arguments, by entry within a batch. Process-wide, so
// only one capture may run at a time.
constexpr int kEyeWorkerSlots = 10;
// Entry k belongs to the k-th face of the current wave, not to face k of the block, and is used
// again by the next wave.
LUMESSE_EXPORT pthread_t eye_threads[kEyeWorkerSlots];
LUMESSE_EXPORT strEyeThreadParam pthread_eye[kEyeWorkerSlots];

namespace {

constexpr const char* kTag = "Lumesse";
constexpr int kSkinMode = 2;  // NV21, one luma byte per pixel

// The sides are widened before the product. A 640 x 480 frame takes 307200 luma and 153600 chroma
// bytes, 460800 in all.
size_t nv21Bytes(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height) * 3 / 2;
}

// A view of the record's own points as a flat run of ints, not a copy, so it stays valid only as
// long as the face block does.
int* pointArray(strGQFaceLandMark& face) { return reinterpret_cast<int*>(face.points); }

// The faces of a block that are read: its count, but never more than the entries it has.
int blockFaces(const FaceInformation* faces) { return std::clamp(faces->numFaces, 0, kMaxFaceBlockFaces); }

}  // namespace

CVeloraEngine::~CVeloraEngine() { Release(); }

// Nothing to prepare: the first preview frame allocates the preview buffers and each capture
// brings its own.
bool CVeloraEngine::Init() { return true; }

// Can be called repeatedly, and the destructor calls it too. The next preview frame allocates
// afresh.
void CVeloraEngine::Release() {
  bufferWidth = 0;
  bufferHeight = 0;
  work_.reset();
  map_.reset();
}

bool CVeloraEngine::ensurePreviewBuffers(int width, int height) {
  // Compares the pixel count, not the shape, since both buffers depend on the count alone: going
  // from 640 x 480 to 480 x 640 keeps them. The recorded sides then stay those of the first shape,
  // so they must not be read as the current frame size.
  if (work_ && static_cast<int64_t>(width) * height == static_cast<int64_t>(bufferWidth) * bufferHeight)
    return true;
  bufferWidth = width;
  bufferHeight = height;
  // The old buffers are freed before the new ones are requested, so two sets are not held at once.
  work_.reset();
  map_.reset();
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The nothrow form gives a null pointer on failure, which the check below turns into a false
  // result.
  work_.reset(new (std::nothrow) uint8_t[nv21Bytes(width, height)]);
  map_.reset(new (std::nothrow) uint32_t[pixels]);
  if (work_ && map_) return true;
  // Drops whichever buffer did succeed, so that work_ being set implies map_ is set as well. The
  // early return above relies on this.
  Release();
  return false;
}

// Expects ensurePreviewBuffers() to have succeeded for this size. The effects share work and map_,
// so they must run one after another. Brightening is not read here.
void CVeloraEngine::previewEffects(unsigned char* frame, int width, int height, int orientation,
                                   FaceInformation* faces, const EffectLevels& levels) {
  uint8_t* work = work_.get();
  if (levelActive(levels.smoothing) || levelActive(levels.colour)) {
    SkinSoften skin;
    // The map buffer is lent to the skin pass as plain bytes, four per pixel; the slimmer later
    // uses the same memory as 32-bit entries. Nothing stored there by one effect can be counted on
    // after another has run.
    skin.run_each_Preview(frame, width, height, orientation, faces, levels.smoothing, levels.colour,
                          kSkinMode, work, reinterpret_cast<unsigned char*>(map_.get()));
  }
  if (levelActive(levels.eye))
    runEyeEnlargeImage_preview(frame, work, width, height, orientation, faces, levels.eye);
  if (levelActive(levels.slimming))
    runFaceSlimmerImage_preview(frame, work, width, height, orientation, faces, levels.slimming);
}

bool CVeloraEngine::runPreview(unsigned char* frame, int width, int height, int orientation,
                               FaceInformation* faces, const EffectLevels& levels) {
  // Nothing to work on counts as success, so that false stands for a failed allocation alone.
  if (frame == nullptr || faces == nullptr) return true;
  if (!ensurePreviewBuffers(width, height)) return false;
  previewEffects(frame, width, height, orientation, faces, levels);
  return true;
}

void CVeloraEngine::runVeloraPreviewNV21_inplace(unsigned char* frame, int width, int height, int orientation,
                                                 FaceInformation* faces, int smoothing, int brightening,
                                                 int eye, int slimming, int colour) {
  // The result is dropped: if the buffers cannot be allocated, the frame stays as it was.
  runPreview(frame, width, height, orientation, faces, {smoothing, brightening, eye, slimming, colour});
}

void CVeloraEngine::runVeloraPreviewNV21(unsigned char* src, unsigned char* dst, int width, int height,
                                         int orientation, FaceInformation* faces, int smoothing,
                                         int brightening, int eye, int slimming, int colour) {
  if (src == nullptr || dst == nullptr || faces == nullptr) return;
  // Checked before the copy, so on a failed allocation dst is not written at all. Since memcpy
  // does the copy, src and dst must not overlap.
  if (!ensurePreviewBuffers(width, height)) return;
  std::memcpy(dst, src, nv21Bytes(width, height));
  previewEffects(dst, width, height, orientation, faces, {smoothing, brightening, eye, slimming, colour});
}

void CVeloraEngine::captureEffects(unsigned char* frame, unsigned char* work, int width, int height,
                                   int orientation, FaceInformation* faces, const EffectLevels& levels,
                                   bool slimmer2D) {
  // Unlike in the preview, brightening alone is enough to start the skin pass.
  if (levelActive(levels.smoothing) || levelActive(levels.brightening) || levelActive(levels.colour)) {
    SkinSoften skin;
    skin.run_each(frame, width, height, orientation, faces, levels.smoothing, levels.brightening,
                  levels.colour, kSkinMode, work);
  }
  if (levelActive(levels.eye))
    runEyeEnlargeImage_capture(frame, work, width, height, orientation, faces, levels.eye);
  if (levelActive(levels.slimming))
    runFaceSlimmerImage_capture(frame, work, width, height, orientation, faces, levels.slimming, slimmer2D);
}

bool CVeloraEngine::runCapture(unsigned char* frame, int width, int height, int orientation,
                               FaceInformation* faces, const EffectLevels& levels, bool slimmer2D) {
  if (frame == nullptr || faces == nullptr) return true;
  // Scratch for this one still, freed on return, so a large still does not keep memory between
  // captures. It is separate from the preview's work_.
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[nv21Bytes(width, height)]);
  if (!work) return false;
  captureEffects(frame, work.get(), width, height, orientation, faces, levels, slimmer2D);
  return true;
}

void CVeloraEngine::runVeloraCaptureNV21_inplace(unsigned char* frame, int width, int height, int orientation,
                                                 FaceInformation* faces, int smoothing, int brightening,
                                                 int eye, int slimming, bool /*unused*/, bool slimmer2D,
                                                 int colour) {
  runCapture(frame, width, height, orientation, faces, {smoothing, brightening, eye, slimming, colour},
             slimmer2D);
}

void CVeloraEngine::runVeloraCaptureNV21(unsigned char* src, unsigned char* dst, int width, int height,
                                         int orientation, FaceInformation* faces, int smoothing,
                                         int brightening, int eye, int slimming, bool /*unused*/,
                                         bool slimmer2D, int colour) {
  if (src == nullptr || dst == nullptr || faces == nullptr) return;
  // The copy comes before the allocation here, so when memory runs out dst holds the still without
  // effects, whereas runVeloraPreviewNV21() leaves dst unwritten.
  std::memcpy(dst, src, nv21Bytes(width, height));
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[nv21Bytes(width, height)]);
  if (!work) return;
  captureEffects(dst, work.get(), width, height, orientation, faces,
                 {smoothing, brightening, eye, slimming, colour}, slimmer2D);
}

int CVeloraEngine::runEyeEnlargeImage_preview(unsigned char* frame, unsigned char* work, int width,
                                              int height, int orientation, FaceInformation* faces,
                                              int level) {
  for (int i = 0; i < blockFaces(faces); ++i) {
    strGQFaceLandMark& face = faces->landmarks[i];
    eyeEnlarge_preview(frame, work, width, height, orientation, &face, pointArray(face), level);
  }
  // Returns the block's own count, which may differ from the number of faces processed, as
  // blockFaces() limits the loop to 0..kMaxFaceBlockFaces.
  return faces->numFaces;
}

int CVeloraEngine::runEyeEnlargeImage_capture(unsigned char* frame, unsigned char* work, int width,
                                              int height, int orientation, FaceInformation* faces,
                                              int level) {
  // Faces whose eye regions overlap go to different waves, the later face in face order after the
  // earlier, so that no two workers touch the same pixels and the result is the same on every run.
  const int count = blockFaces(faces);
  std::vector<std::vector<int>> waves;
  try {
    // All footprints are taken before any worker starts, from the same landmarks and level that
    // the workers are given.
    std::vector<lumesse::Footprint> footprints;
    for (int i = 0; i < count; ++i)
      footprints.push_back(lumesse::warp::eyeCaptureFootprint(width, height, &faces->landmarks[i],
                                                              pointArray(faces->landmarks[i]), level));
    // A wave must not hold more faces than there are slots, because k below indexes both
    // process-wide arrays and started.
    waves = lumesse::scheduleWaves(footprints, kEyeWorkerSlots);
  } catch (const std::bad_alloc&) {
    // Without memory for a schedule the faces are enlarged one after another on this thread, which
    // gives the bytes of any schedule.
    for (int i = 0; i < count; ++i)
      eyeEnlarge_capture(frame, work, width, height, orientation, &faces->landmarks[i],
                         pointArray(faces->landmarks[i]), level);
    return faces->numFaces;
  }
  for (const std::vector<int>& wave : waves) {
    // Records which threads exist, since pthread_join() on a handle that was not created is
    // undefined.
    bool started[kEyeWorkerSlots] = {};
    const int n = static_cast<int>(wave.size());
    for (int k = 0; k < n; ++k) {
      // The slot is filled before the thread is created, because the worker gets a pointer to it.
      // It must stay unchanged until that worker is joined.
      pthread_eye[k] =
          strEyeThreadParam{k, frame, work, width, height, orientation, &faces->landmarks[wave[k]], level};
      started[k] = pthread_create(&eye_threads[k], nullptr, eyeEnlarge_capture_wrapper, &pthread_eye[k]) == 0;
    }
    // The whole wave is joined before the next one starts. The next wave reuses the slots, and its
    // faces may overlap those of this wave, so they need its finished pixels.
    for (int k = n - 1; k >= 0; --k) {
      if (!started[k]) continue;
      const int rc = pthread_join(eye_threads[k], nullptr);
      if (rc != 0)
        LUMESSE_LOGE(kTag, "ERROR; return code from pthread_join() is %d at runEyeEnlargeImage_capture\n",
                     rc);
    }
  }
  return faces->numFaces;
}

int CVeloraEngine::runFaceSlimmerImage_preview(unsigned char* frame, unsigned char* work, int width,
                                               int height, int orientation, FaceInformation* faces,
                                               int level) {
  for (int i = 0; i < blockFaces(faces); ++i) {
    strGQFaceLandMark& face = faces->landmarks[i];
    const strGQFaceROI& box = faces->rects[i];
    // The plain vertical slimmer is the default; the two tests below replace it where needed.
    auto* slimmer = faceSlimmer_preview_vertical;
    // The low bit is set for codes 1 and 3, upright and upside down; codes 0 and 2 are the
    // sideways frames.
    if (orientation & 1) {
      slimmer = faceSlimmer_preview_horizontal;
    } else if (width <= 2 * (box.right - box.left) || height <= 2 * (box.bottom - box.top)) {
      // Chosen when the face box takes up at least half of the frame in either direction. In a
      // 640-wide frame a box 320 wide qualifies (640 <= 640), while one 319 wide does not (640 >
      // 638) unless its height does.
      slimmer = faceSlimmer_preview_vertical_resize;
    }
    slimmer(frame, work, map_.get(), width, height, orientation, &face, pointArray(face), level);
  }
  return faces->numFaces;
}

int CVeloraEngine::runFaceSlimmerImage_capture(unsigned char* frame, unsigned char* work, int width,
                                               int height, int orientation, FaceInformation* faces, int level,
                                               bool slimmer2D) {
  // As for the eyes: faces whose copy regions touch go to different waves, the later face after the
  // earlier, and the faces of a wave are slimmed at once, a lane of threads per face.
  const int count = blockFaces(faces);
  // Both slimmers share one signature, so the choice is made once and holds for all faces. The
  // footprints below must be given the same slimmer2D flag, or the waves would be planned for
  // other regions than those touched.
  auto* slimmer = slimmer2D ? faceSlimmer_capture_all_2D : faceSlimmer_capture_all_1D;
  // A face whose slimming fails (the image library out of memory for its jaw fit) is left as the
  // slimmer left it; nothing is thrown out of a lane, whose other lanes may still be running.
  auto slim = [&](int i) {
    // Each call handles one face and touches the shared frame and work buffers, so two calls may
    // run at once only for faces of the same wave.
    strGQFaceLandMark& face = faces->landmarks[i];
    try {
      slimmer(frame, work, width, height, orientation, &face, pointArray(face), level);
    } catch (const std::exception& e) {
      LUMESSE_LOGE(kTag, "Face %d cannot be slimmed: %s", i, e.what());
    }
  };
  std::vector<std::vector<int>> waves;
  try {
    std::vector<lumesse::Footprint> footprints;
    for (int i = 0; i < count; ++i)
      footprints.push_back(lumesse::warp::slimCaptureFootprint(
          width, height, &faces->landmarks[i], pointArray(faces->landmarks[i]), level, slimmer2D));
    // blockFaces() does not give more faces than this limit.
    waves = lumesse::scheduleWaves(footprints, kMaxFaceBlockFaces);
  } catch (const std::exception&) {
    // Without memory for a schedule (or for a face's footprint) the faces are slimmed one after
    // another, the same bytes.
    for (int i = 0; i < count; ++i) slim(i);
    return faces->numFaces;
  }
  for (const std::vector<int>& wave : waves) {
    const int n = static_cast<int>(wave.size());
    const int lanes = lumesse::laneCount(n);
    try {
      lumesse::forEachLane(lanes, [&](int lane) {
        // Deals the wave's faces out in steps of the lane count, so that each is slimmed exactly
        // once. With 5 faces and 2 lanes, lane 0 takes entries 0, 2 and 4, and lane 1 takes 1 and
        // 3.
        for (int k = lane; k < n; k += lanes) slim(wave[k]);
      });
    } catch (const std::bad_alloc&) {
      // No lane of the wave has started: its faces are slimmed one after another.
      for (int k = 0; k < n; ++k) slim(wave[k]);
    }
  }
  return faces->numFaces;
}

// Marks the landmarks of each face with small red circles drawn straight into an NV21 frame. Any
// mode other than 2 draws nothing.
void drawLandMarkPoints(unsigned char* frame, int width, int height, FaceInformation* faces, int mode) {
  constexpr int kDrawMode = 2;
  if (mode != kDrawMode || frame == nullptr || faces == nullptr || width < 2 || height < 2) return;
  // Both matrices wrap the caller's memory without copying, so drawing changes the frame itself.
  // The chroma plane has half the columns at two bytes each, hence the same row stride as luma.
  cv::Mat luma(height, width, CV_8UC1, frame, static_cast<size_t>(width));
  cv::Mat chroma(height / 2, width / 2, CV_8UC2, frame + static_cast<size_t>(width) * height,
                 static_cast<size_t>(width));
  const int count = blockFaces(faces);
  for (int i = 0; i < count; ++i) {
    const strGQFaceLandMark& face = faces->landmarks[i];
    // A record has room for 35 points; a larger count is not read beyond them.
    const int points = std::clamp(face.numPoints, 0, kContourPointCount);
    for (int j = 0; j < points; ++j) {
      const strGQFaceKeyPoint p = face.points[j];
      cv::circle(luma, cv::Point(p.x, p.y), 4, cv::Scalar(76), 1, cv::LINE_8);
      // Chroma is half size, so the centre and the radius are halved to cover the same spot. V =
      // 255 and U = 85, together with luma 76, are red in full-range BT.601.
      cv::circle(chroma, cv::Point(p.x / 2, p.y / 2), 2, cv::Scalar(255, 85), 1, cv::LINE_8);
    }
  }
}

// Writes size bytes from data to the file at path, creating it if needed. Failures are logged but
// not reported to the caller.
void dump_to_file(const char* path, unsigned char* data, unsigned int size) {
  const int fd = open(path, O_RDWR | O_CREAT, 0777);
  if (fd < 0) {
    LUMESSE_LOGE(kTag, "failed to create file: %s", std::strerror(errno));
    return;
  }
  unsigned int written = 0;
  while (written < size) {
    // write() may take fewer bytes than asked for, so the loop goes on from the first byte not yet
    // written.
    const ssize_t n = write(fd, data + written, size - written);
    if (n < 0) {
      LUMESSE_LOGE(kTag, "failed to write to file: %s", std::strerror(errno));
      // Leaves the loop rather than the function, so the descriptor is still closed; what was
      // written so far stays in the file.
      break;
    }
    written += static_cast<unsigned int>(n);
  }
  close(fd);
}

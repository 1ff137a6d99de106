// The public class: settings, life cycle, and the two roads strung together.
#include "api/Lumesse.h"

#include <exception>
#include <memory>

#include "api/face_manager.h"
#include "api/frame_size.h"
#include "api/velora_engine.h"
#include "platform/log.h"

namespace {

constexpr const char* kTag = "Lumesse";
constexpr int kBeautyCount = 5;
constexpr int kCameraCount = 3;

// An owned object, or none when it cannot be created.
template <typename T>
std::unique_ptr<T> createOrNull() {
  // A failed construction becomes a null pointer instead of an exception, so the methods below
  // test for null before they use the object. Exceptions not derived from std::exception still
  // pass through.
  try {
    return std::make_unique<T>();
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

// Holds the settings and the two workers behind the public class. The property setters merely
// store values here; a frame call reads them when it runs, so a changed level takes effect with
// the next frame that gets as far as levels().
struct Lumesse::impl {
  // The engine goes before the face manager (members are destroyed in reverse order).
  impl() : mFaceManager(createOrNull<FaceManager>()), mEngine(createOrNull<CVeloraEngine>()) {}

  bool initialize();
  bool release();
  bool setPreview(int width, int height);
  bool setCapture(int width, int height, int orientation);
  bool runPreview(unsigned char* frame);
  bool runCapture(unsigned char* frame);
  // Gathers the levels into one snapshot for a frame. The list is positional: smoothing,
  // brightening, eye, slimming, colour. Swapping two entries would still compile but would drive
  // the wrong effects.
  EffectLevels levels() const {
    return {beautyLevels[BEAUTY_SKIN_SMOOTHING], beautyLevels[BEAUTY_SKIN_BRIGHTENING],
            beautyLevels[BEAUTY_EYE_ENLARGEMENT], beautyLevels[BEAUTY_FACE_SLIMMING],
            beautyLevels[BEAUTY_SKIN_COLOR]};
  }

  std::unique_ptr<FaceManager> mFaceManager;
  std::unique_ptr<CVeloraEngine> mEngine;
  int previewWidth = 0;
  int previewHeight = 0;
  int captureWidth = 0;
  int captureHeight = 0;
  int beautyLevels[kBeautyCount] = {};
  int cameraValues[kCameraCount] = {};
  // Fallback for stills: runCapture() prefers the orientation of the preview's faces whenever the
  // tracker holds at least one.
  int captureOrientation = kFrameUpright;
};

namespace {

// Whether an effect of the preview road (no brightening there) or of the capture road would run.
bool previewEffectOn(const EffectLevels& l) {
  return levelActive(l.smoothing) || levelActive(l.eye) || levelActive(l.slimming) || levelActive(l.colour);
}
bool captureEffectOn(const EffectLevels& l) { return previewEffectOn(l) || levelActive(l.brightening); }

// The effects work on whole 2 x 2 blocks; an odd frame is refused before any of them runs.
bool refuseOddFrame(int width, int height) {
  if (lumesse::frameSizeEven(width, height)) return false;
  LUMESSE_LOGE(kTag, "Frame size %dx%d is odd! The effects need an even width and height.", width, height);
  return true;
}

}  // namespace

// Starts the face manager first and the engine second, stopping at the first failure. Both
// pointers are tested up front because the constructor may have left either one null.
bool Lumesse::impl::initialize() {
  if (mFaceManager == nullptr) {
    LUMESSE_LOGE(kTag, "FaceManager is not created!");
    return false;
  }
  if (mEngine == nullptr) {
    LUMESSE_LOGE(kTag, "BeautyEngine is not created!");
    return false;
  }
  if (!mFaceManager->initialize()) {
    LUMESSE_LOGE(kTag, "FaceManager initialization is failed!");
    return false;
  }
  if (!mEngine->Init()) {
    LUMESSE_LOGE(kTag, "BeautyEngine initialization is failed!");
    return false;
  }
  return true;
}

// Both objects are kept, merely released, so initialize() can be called again on the same
// instance. The zeroed sizes make runPreview() fail for a tracked face until setPreview() has been
// called again.
bool Lumesse::impl::release() {
  if (mFaceManager != nullptr) mFaceManager->release();
  if (mEngine != nullptr) mEngine->Release();
  // The settings return to their defaults; the host sets them again after a new initialize().
  previewWidth = previewHeight = 0;
  captureWidth = captureHeight = 0;
  for (int& level : beautyLevels) level = 0;
  for (int& value : cameraValues) value = 0;
  captureOrientation = kFrameUpright;
  return true;
}

bool Lumesse::impl::setPreview(int width, int height) {
  // Checked before anything is stored, so a refused size leaves the earlier one in force. For
  // example, 0 x 480 is refused, and so is 70000 x 100, whose width exceeds 65535.
  if (!lumesse::frameSizeFits(width, height)) {
    LUMESSE_LOGE(kTag, "Argument is wrong! width:%d, height:%d", width, height);
    return false;
  }
  previewWidth = width;
  previewHeight = height;
  if (mFaceManager == nullptr || !mFaceManager->setTracker(width, height)) {
    LUMESSE_LOGE(kTag, "FaceManager setTracker is failed!");
    return false;
  }
  return true;
}

bool Lumesse::impl::setCapture(int width, int height, int orientation) {
  // The orientation must be one of the four codes 0 to 3. Unlike the preview size, the capture
  // size is not passed to the face manager here; it goes along with each still in runCapture().
  if (!lumesse::frameSizeFits(width, height) || orientation < 0 || orientation > 3) {
    LUMESSE_LOGE(kTag, "Argument is wrong! width:%d, height:%d, orientation:%d", width, height, orientation);
    return false;
  }
  captureWidth = width;
  captureHeight = height;
  captureOrientation = orientation;
  return true;
}

bool Lumesse::impl::runPreview(unsigned char* frame) {
  if (mFaceManager == nullptr || mEngine == nullptr) return false;
  // Tracking runs on every frame, even with all levels at zero, because the face queries and the
  // orientation chosen by runCapture() depend on its result. A frame without faces counts as
  // success.
  if (!mFaceManager->runTracker(frame)) return false;
  const int count = mFaceManager->getTrackingFaceCount();
  if (count < 1) return true;
  // Without a size the clamp below would use -1 as its upper end.
  if (previewWidth < 1 || previewHeight < 1) return false;
  FaceInformation& faces = mFaceManager->previewFaces();
  for (int i = 0; i < count; ++i) {
    strGQFaceLandMark& lm = faces.landmarks[i];
    for (int p = 0; p < lm.numPoints; ++p) {
      strGQFaceKeyPoint& pt = lm.points[p];
      // The points are clamped in the face manager's own record, reached by reference, and before
      // the levels are looked at, so getPreviewFaceLandmark() reads clamped points even when no
      // effect runs. At width 640 an x of -3 becomes 0 and an x of 640 becomes 639.
      pt.x = pt.x < 0 ? 0 : (pt.x >= previewWidth ? previewWidth - 1 : pt.x);
      pt.y = pt.y < 0 ? 0 : (pt.y >= previewHeight ? previewHeight - 1 : pt.y);
    }
  }
  const EffectLevels l = levels();
  if (!previewEffectOn(l)) return true;
  if (refuseOddFrame(previewWidth, previewHeight)) return false;
  if (!mEngine->runPreview(frame, previewWidth, previewHeight, faces.orientation, &faces, l)) {
    LUMESSE_LOGE(kTag, "Preview buffers of %dx%d cannot be allocated!", previewWidth, previewHeight);
    return false;
  }
  return true;
}

bool Lumesse::impl::runCapture(unsigned char* frame) {
  if (mFaceManager == nullptr || mEngine == nullptr) return false;
  // The orientation given to setCapture() holds unless the preview is tracking a face, whose
  // orientation is then taken instead.
  int orientation = captureOrientation;
  if (mFaceManager->getTrackingFaceCount() >= 1) {
    orientation = mFaceManager->previewFaces().orientation;
    // Mirroring left to right exchanges the two sideways orientations, codes 0 and 2, and 2 -
    // orientation does just that. The upright and upside-down codes must stay out of it: 3 would
    // turn into -1.
    if (cameraValues[CAMERA_MIRROR] != 0 && (orientation == kFrameTopsLeft || orientation == kFrameTopsRight))
      orientation = 2 - orientation;
  }
  if (!mFaceManager->runDetector(frame, captureWidth, captureHeight, orientation)) return false;
  // A still without faces is a success and goes no further than the detector.
  if (mFaceManager->getDetectedFaceCount() < 1) return true;
  const EffectLevels l = levels();
  if (!captureEffectOn(l)) return true;
  if (refuseOddFrame(captureWidth, captureHeight)) return false;

  FaceInformation& faces = mFaceManager->captureFaces();
  // The orientation comes from the detector's own face block, not from the local variable that was
  // passed to it. The final true selects the 2D slimmer.
  if (!mEngine->runCapture(frame, captureWidth, captureHeight, faces.orientation, &faces, l, true)) {
    LUMESSE_LOGE(kTag, "Capture work buffer of %dx%d cannot be allocated!", captureWidth, captureHeight);
    return false;
  }
  return true;
}

// Every public method keeps exceptions inside: a failure is a false result (or nothing).
template <typename F, typename R>
static R guarded(F&& f, R onFailure) {
  // Runs the callable and turns a std::exception into the caller's failure value after logging it.
  // Both possible results must have the same type R, which is why the lambdas return bool next to
  // a bool constant.
  try {
    return f();
  } catch (const std::exception& e) {
    LUMESSE_LOGE(kTag, "Internal failure: %s", e.what());
    return onFailure;
  }
}

// If impl cannot be allocated the object still exists, with a null mImpl that the methods test
// for.
Lumesse::Lumesse() : mImpl(createOrNull<impl>()) {}

// Defaulted here, where impl is a complete type, so that destroying it also destroys the engine
// and the face manager.
Lumesse::~Lumesse() = default;

bool Lumesse::initialize() {
  if (mImpl == nullptr) {
    LUMESSE_LOGE(kTag, "FaceManager is not created!");
    return false;
  }
  return guarded([&] { return mImpl->initialize(); }, false);
}

bool Lumesse::release() {
  // The inner result is dropped: releasing an instance without an impl, or one whose release threw
  // a std::exception, also reports true.
  if (mImpl != nullptr) guarded([&] { return mImpl->release(); }, true);
  return true;
}

bool Lumesse::setPreview(int width, int height) {
  return mImpl != nullptr && guarded([&] { return mImpl->setPreview(width, height); }, false);
}

bool Lumesse::setCapture(int width, int height, int orientation) {
  return mImpl != nullptr && guarded([&] { return mImpl->setCapture(width, height, orientation); }, false);
}

void Lumesse::setProperty(BeautyProperty property, int level) {
  // The property is used directly as an array index, so values outside the range are ignored. The
  // level itself is stored without a range check and without a lock.
  if (mImpl != nullptr && property >= 0 && property < kBeautyCount) mImpl->beautyLevels[property] = level;
}

void Lumesse::setProperty(CameraProperty property, int value) {
  if (mImpl != nullptr && property >= 0 && property < kCameraCount) mImpl->cameraValues[property] = value;
}

int Lumesse::getProperty(BeautyProperty property) {
  // An unknown property and a missing impl both give 0, the same value as a level that was not
  // set.
  if (mImpl == nullptr || property < 0 || property >= kBeautyCount) return 0;
  return mImpl->beautyLevels[property];
}

bool Lumesse::runPreview(unsigned char* frame) {
  return mImpl != nullptr && guarded([&] { return mImpl->runPreview(frame); }, false);
}

bool Lumesse::runCapture(unsigned char* frame) {
  return mImpl != nullptr && guarded([&] { return mImpl->runCapture(frame); }, false);
}

int Lumesse::getPreviewFaceCount() {
  // Returns -1 when there is no face manager to ask, which keeps that case apart from 0 tracked
  // faces.
  return (mImpl != nullptr && mImpl->mFaceManager != nullptr) ? mImpl->mFaceManager->getTrackingFaceCount()
                                                              : -1;
}

void Lumesse::getPreviewFacePosition(int index, int& left, int& top, int& right, int& bottom) {
  // Without a face manager the four outputs keep the values the caller gave them.
  if (mImpl != nullptr && mImpl->mFaceManager != nullptr)
    mImpl->mFaceManager->getTrackingFacePosition(index, left, top, right, bottom);
}

void Lumesse::getPreviewFaceLandmark(int index, int* xs, int* ys) {
  if (mImpl == nullptr || mImpl->mFaceManager == nullptr || xs == nullptr || ys == nullptr) return;
  const FaceInformation& faces = mImpl->mFaceManager->previewFaces();
  // An index outside the tracked faces leaves both arrays untouched, so the caller cannot tell
  // this from the result alone and should check the face count first.
  if (index < 0 || index >= faces.numFaces) return;
  const strGQFaceKeyPoint* points = faces.landmarks[index].points;
  // Both arrays need room for kPreviewSubsetCount entries. Entry k is the landmark whose number
  // stands at kPreviewSubset[k], so the output order follows that table and not the record.
  for (int k = 0; k < landmark::kPreviewSubsetCount; ++k) {
    xs[k] = points[landmark::kPreviewSubset[k]].x;
    ys[k] = points[landmark::kPreviewSubset[k]].y;
  }
}

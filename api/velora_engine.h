// The effect engine: runs the beauty effects on one NV21 frame in place, in a fixed order and only
// for the effects whose level is on (1..8). Faces come in a face block filled by the face manager.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>

#include "common/export.h"
#include "common/face_records.h"

// The levels of one frame, in the order the host sets them.
struct EffectLevels {
  int smoothing = 0;
  int brightening = 0;
  int eye = 0;
  int slimming = 0;
  int colour = 0;
};

class LUMESSE_EXPORT CVeloraEngine {
 public:
  CVeloraEngine() = default;
  ~CVeloraEngine();
  CVeloraEngine(const CVeloraEngine&) = delete;
  CVeloraEngine& operator=(const CVeloraEngine&) = delete;

  bool Init();
  // Frees the two preview buffers.
  void Release();

  // Preview pipeline on the caller's thread: skin (smoothing, colour), eyes, slimming. The work and
  // map buffers are kept across frames and made again when the pixel count changes.
  void runVeloraPreviewNV21_inplace(unsigned char* frame, int width, int height, int orientation,
                                    FaceInformation* faces, int smoothing, int brightening, int eye,
                                    int slimming, int colour);
  // The same on a copy of src in dst.
  void runVeloraPreviewNV21(unsigned char* src, unsigned char* dst, int width, int height, int orientation,
                            FaceInformation* faces, int smoothing, int brightening, int eye, int slimming,
                            int colour);
  // Capture pipeline: skin on worker threads, eyes on worker threads, slimming on the caller's
  // thread; a work buffer is allocated for the call. Only one capture may run in the process.
  void runVeloraCaptureNV21_inplace(unsigned char* frame, int width, int height, int orientation,
                                    FaceInformation* faces, int smoothing, int brightening, int eye,
                                    int slimming, bool unused, bool slimmer2D, int colour);
  void runVeloraCaptureNV21(unsigned char* src, unsigned char* dst, int width, int height, int orientation,
                            FaceInformation* faces, int smoothing, int brightening, int eye, int slimming,
                            bool unused, bool slimmer2D, int colour);

  // One effect over every face of the block, in face order; each returns the block's face count.
  int runEyeEnlargeImage_preview(unsigned char* frame, unsigned char* work, int width, int height,
                                 int orientation, FaceInformation* faces, int level);
  int runEyeEnlargeImage_capture(unsigned char* frame, unsigned char* work, int width, int height,
                                 int orientation, FaceInformation* faces, int level);
  int runFaceSlimmerImage_preview(unsigned char* frame, unsigned char* work, int width, int height,
                                  int orientation, FaceInformation* faces, int level);
  int runFaceSlimmerImage_capture(unsigned char* frame, unsigned char* work, int width, int height,
                                  int orientation, FaceInformation* faces, int level, bool slimmer2D);

  // The pipelines as the public class runs them: false, with the frame untouched, when a buffer
  // cannot be allocated. Used inside the library only.
  LUMESSE_HIDDEN bool runPreview(unsigned char* frame, int width, int height, int orientation,
                                 FaceInformation* faces, const EffectLevels& levels);
  LUMESSE_HIDDEN bool runCapture(unsigned char* frame, int width, int height, int orientation,
                                 FaceInformation* faces, const EffectLevels& levels, bool slimmer2D);

 private:
  LUMESSE_HIDDEN bool ensurePreviewBuffers(int width, int height);
  LUMESSE_HIDDEN void previewEffects(unsigned char* frame, int width, int height, int orientation,
                                     FaceInformation* faces, const EffectLevels& levels);
  LUMESSE_HIDDEN void captureEffects(unsigned char* frame, unsigned char* work, int width, int height,
                                     int orientation, FaceInformation* faces, const EffectLevels& levels,
                                     bool slimmer2D);

  int bufferWidth = 0;
  int bufferHeight = 0;
  std::unique_ptr<uint8_t[]> work_;
  std::unique_ptr<uint32_t[]> map_;
};

// Debug overlay: marks every landmark of the block in red on the frame (mode 2 only).
LUMESSE_EXPORT void drawLandMarkPoints(unsigned char* frame, int width, int height, FaceInformation* faces,
                                       int mode);
// Debug dump: writes size bytes to the start of the file at path, creating it when missing.
LUMESSE_EXPORT void dump_to_file(const char* path, unsigned char* data, unsigned int size);

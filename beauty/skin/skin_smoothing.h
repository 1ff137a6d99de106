// Skin smoothing of one face: the luma inside the face box is smoothed and blended back weighted by
// the face's skin mask. Preview: a box blur (at quarter size for large faces), smoothed and blended
// in one call. Capture: an edge-preserving recursive filter with blemish concealment and a high-pass
// overlay that restores fine texture, made on the face's worker and blended later on the driver's
// thread. One object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "common/export.h"

class LUMESSE_EXPORT SkinSmoothing {
 public:
  SkinSmoothing();
  ~SkinSmoothing();
  SkinSmoothing(const SkinSmoothing&) = delete;
  SkinSmoothing& operator=(const SkinSmoothing&) = delete;

  void init_Preview(unsigned char* out, unsigned char* src, unsigned char* mask, int w, int h, int level,
                    unsigned char* result);
  void init(unsigned char* out, unsigned char* src, unsigned char* mask, int w, int h, int level, int step,
            unsigned char* result);
  void get_smoothing_result_roi_Preview(int* box, int faceSize);
  void make_smoothing_imgs(int* box, int faceSize, int* spotList, int skinBrightnessBand);
  void blend_results();
  // The blend of blend_results() over frame rows first .. last only (those of the box among them);
  // the result stays.
  LUMESSE_HIDDEN void blendFrameRows(int first, int last);
  void over_high_box_Y_roi_ocv(unsigned char* dst, unsigned char* second, int r);
  void blendingMaskY_roi(unsigned char* out, unsigned char* orig, unsigned char* result, unsigned char* mask,
                         double strength, int step);
  void DTFilter(unsigned char* src, int w, int h, unsigned char* dst, int* spotList, int faceSize,
                int channels, int sigmaS, double sigmaR, int iterations, double scale, int x0, int y0);
  void SpotConcealer(unsigned char* img, int* spotList, int radius, double scale);

  bool valid;
  unsigned char* output;
  unsigned char* source;
  unsigned char* mask;
  unsigned char* result;
  bool resultExternal;
  int step;
  int width, height;
  int pixelCount;
  int level;
  double strength;
  int faceBox[4];
  int boxWidth, boxHeight;
  bool resultMade;

  // The most threads that the capture filters of this object take at once (the same bytes for any
  // number); at least 1.
  LUMESSE_HIDDEN void limitBands(int bands) { bandLimit = bands < 1 ? 1 : bands; }
  LUMESSE_HIDDEN int bands() const { return bandLimit; }
  // Whether make_smoothing_imgs conceals the spots of a face of this size in the source itself (a
  // plain luma plane filtered at full size), and so writes the frame around them.
  LUMESSE_HIDDEN bool concealsInPlace(int faceSize) const;

 private:
  int bandLimit;

  LUMESSE_HIDDEN void storeSetup(unsigned char* out, unsigned char* src, unsigned char* mask, int w, int h,
                                 int level, int step, unsigned char* result);
  LUMESSE_HIDDEN void storeBox(const int* box);
  LUMESSE_HIDDEN void ensureOwnedResult();
  LUMESSE_HIDDEN void freeOwnedResult();
  // DTFilter, false when it refuses its arguments and so writes nothing.
  LUMESSE_HIDDEN bool filterRegion(unsigned char* src, int w, int h, unsigned char* dst, int* spotList,
                                   int faceSize, int channels, int sigmaS, double sigmaR, int iterations,
                                   double scale, int x0, int y0);
  LUMESSE_HIDDEN void blendBoxRows(unsigned char* out, const unsigned char* orig, const unsigned char* result,
                                   const unsigned char* mask, double strength, int step, int y0, int y1);
};

namespace lumesse {

// The high-pass overlay table, 256 x 256, indexed [detail][smoothed].
const uint8_t* highpassOverlayLut();

// Half the spot kernel (and so how far concealment reaches around a spot centre) for a face size.
int spotKernelHalf(int faceSize);

}  // namespace lumesse

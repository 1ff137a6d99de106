// Skin brightening on captures: per face (on its worker) the skin probability plane becomes
// brightening amounts that are combined into a frame-sized map by a per-pixel maximum; after all
// faces the driver adds the map to the luma once, with saturation. SetValuesOfFace may run
// concurrently on one object for faces whose boxes do not touch; Init and the adds run alone.
#pragma once

#include <opencv2/core.hpp>

#include "common/export.h"

class LUMESSE_EXPORT SkinBrightening {
 public:
  SkinBrightening();
  ~SkinBrightening();

  void Init(unsigned char* frame, int w, int h, int level, int mode, unsigned char* buffer);
  void Set_LUT(int level);
  cv::Rect_<int> Set_ROI(int* box, int maxX, int maxY, int s);
  void SetValuesOfFace(cv::Mat& skinProbability, int s, int* box, unsigned char* scratch);
  // SetValuesOfFace in steps, for a face that keeps only the region of its probability plane that
  // they read: that region and the face's in the frame (false when they are empty or the samples
  // would leave the frame); the brightening amounts over the frame region from the plane region's
  // values (which they overwrite); and their maximum into the map. Combining runs alone among faces
  // whose boxes touch.
  LUMESSE_HIDDEN bool faceRegion(const cv::Mat& skinProbability, int s, int* box, cv::Rect_<int>& region,
                                 cv::Rect_<int>& frameRegion);
  LUMESSE_HIDDEN void regionAmounts(cv::Mat& values, const cv::Rect_<int>& region, int s,
                                    const cv::Rect_<int>& frameRegion, unsigned char* scratch,
                                    cv::Mat& amounts);
  LUMESSE_HIDDEN void combineAmounts(const cv::Mat& amounts, const cv::Rect_<int>& frameRegion);
  void FadeOut(cv::Mat& plane, cv::Rect_<int>* region, int dx, int dy);
  void CalculateBrightValues(cv::Mat& plane, cv::Rect_<int>* region, int s);
  void AddValuesROI(cv::Mat& map, cv::Rect_<int>* region, int offsetX, int offsetY);
  void AddValuesOfAllFace();

  unsigned char* frame;
  int width, height;
  int mode;
  int step;
  int level;
  int table[256];
  int initialised;
  cv::Mat map;

 private:
  // The values of region (values holds its pixels alone) weighed by the curve of the luma sampled
  // at s times each position.
  LUMESSE_HIDDEN void brightValues(cv::Mat& values, const cv::Rect_<int>& region, int s);
};

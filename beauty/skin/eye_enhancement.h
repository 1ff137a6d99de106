// Eye contrast on captures: inside a blurred ellipse around each eye, luma above a third of the
// eye's mean is scaled up and darker luma scaled down; where it brightens, the face's skin mask is
// raised so that the later smoothing blend keeps the change. One object per capture, read-only
// after Init, called concurrently for faces whose eye rectangles do not touch.
#pragma once

#include <opencv2/core.hpp>

#include "common/export.h"
#include "common/face_records.h"

struct LUMESSE_EXPORT _EllipseInfo {
  int a;
  int b;
  float angle;
  int centerX;
  int centerY;
};

class LUMESSE_EXPORT EyeEnhancement {
 public:
  EyeEnhancement();
  ~EyeEnhancement();

  void Init(unsigned char* frame, int w, int h, int level, int mode);
  void EyeContrastEnhancement(int* box, unsigned char* skinMask, const strGQFaceKeyPoint* points,
                              int faceSize);
  _EllipseInfo GetInitialElleipse(const strGQFaceKeyPoint* points, int* indices, float factor);
  void GetEllipseRect(const _EllipseInfo& e, float grow, float divisor, int margin, cv::Rect_<int>& rect,
                      cv::RotatedRect& ellipse);
  cv::Mat DrawElleipseMask(const cv::RotatedRect& ellipse, cv::Size size, int k);
  int CalcuateAverageY(const cv::Rect_<int>& rect, const cv::Mat& mask);
  void ContrastEnhancement(const cv::Rect_<int>& rect, const cv::Mat& mask, double s, int threshold,
                           unsigned char* skinMask, int* box);

  unsigned char* frame;
  int width;
  int height;
  int mode;
  int step;
  int level;
  bool initialised;
};

namespace lumesse {

// The work rectangles of a face's two eyes in frame pixels, as EyeContrastEnhancement uses them;
// an eye that is skipped (degenerate or outside the frame) gives an empty rectangle.
void eyeWorkRects(int width, int height, const strGQFaceKeyPoint* points, int faceSize, cv::Rect rects[2]);

}  // namespace lumesse

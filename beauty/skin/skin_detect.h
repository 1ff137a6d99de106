// The per-face skin detector: an 8-bit skin mask over the face box (255 certain skin, 0 none).
//
// Two routes share the set-up and the conventions below. The preview route is a landmark ellipse
// kept where the colour lies near the face's mean; the capture route learns the face's own skin
// colours in a histogram, looks every pixel up, and also reports blemish spots and the skin
// brightness band. Both work on a copy of the face sampled every s pixels ("scaled image"): scaled
// pixel (X, Y) stands for frame pixel (s*X + s/2, s*Y + s/2); only the scaled face box
// [roiLeft, roiRight) x [roiTop, roiBottom) of a scaled image is computed or read.
//
// One object serves one thread; the histograms make it large (2 x 128 KiB). The frame is only read.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

#include "common/export.h"
#include "common/face_records.h"

class LUMESSE_EXPORT SKINDETECTBLOCK {
 public:
  SKINDETECTBLOCK();
  ~SKINDETECTBLOCK();

  // Set-up: validates the face, picks the scale and derives the orientation from points 14 and 21.
  // Logs and returns false on a face, frame, box or landmark outside its range.
  bool Init_Preview(int width, int height, int faceSize, int& orientation, strGQFaceKeyPoint* points,
                    int* faceBox);
  bool Init_Capture(int width, int height, int faceSize, int& orientation, strGQFaceKeyPoint* points,
                    int* faceBox);

  // Preview route. skinMask and colourWeights are box-sized (stride box width); scratch holds three
  // scaled planes or is null. False (nothing written) when the set-up fails or the face is
  // degenerate.
  bool Run_SkinDetect_Preview(uint8_t* frame, int width, int height, int faceSize, int orientation,
                              strGQFaceKeyPoint* points, uint8_t* skinMask, int* faceBox,
                              uint8_t* colourWeights, int& meanV, bool colourOn, uint8_t* scratch);
  bool SetInitialMask_ELLIPSE(int orientation, strGQFaceKeyPoint* points, cv::Mat& ellipse);
  void ResizeY(uint8_t* frame, uint8_t* luma);
  void CalAvr_box(int x0, int x1, int y0, int y1, int step, uint8_t* frame, int& meanY, int& meanV,
                  int& meanU, int& minY);
  void ProbSkin_Range(uint8_t* frame, cv::Mat& luma, cv::Mat& ellipse, int loV, int hiV, int loU, int hiU,
                      int meanY, int minYLess1, cv::Mat& range);
  void SetRegion(cv::Mat& range, strGQFaceKeyPoint* points);

  // Capture route. spotList has room for 199 ints; skinProbability is replaced by a new scaled plane.
  // Its sample planes (quantised, three bytes a sample, and luma) hold the scaled face box alone,
  // row by row; SobelEdge_adapt35 takes a whole scaled luma plane.
  bool Run_SkinDetect(uint8_t* frame, int width, int height, int faceSize, int orientation,
                      strGQFaceKeyPoint* points, uint8_t* skinMask, cv::Mat& skinProbability, int* faceBox,
                      int* spotList, int& brightnessBand, int mode);
  void SetInitialMask_LD35(int orientation, strGQFaceKeyPoint* points, cv::Mat& initialMask);
  void SetInitialMask_CONTOUR(int orientation, strGQFaceKeyPoint* points, cv::Mat& initialMask);
  void Tzone(int orientation, uint8_t* quantised, cv::Mat& initialMask, cv::Mat& skinProbability);
  bool FadeOut_Ellipse(cv::Mat& skinProbability, int orientation, strGQFaceKeyPoint* points);
  void SobelEdge_adapt35(uint8_t* luma, strGQFaceKeyPoint* points, cv::Mat& initialMask,
                         cv::Mat& skinProbability);
  void FadeOut_ROI(cv::Mat& mask, int orientation);

  // Colour histogram and skin probability table.
  void ResizeQuantizYUV420(uint8_t* frame, uint8_t* quantised, uint8_t* luma, cv::Mat& initialMask);
  void ResizeQuantizYUV422(uint8_t* frame, uint8_t* quantised, uint8_t* luma);
  void ResizeQuantizYUV444(uint8_t* frame, uint8_t* quantised, uint8_t* luma);
  void Cal_Array3Non(uint8_t* quantised, cv::Mat& initialMask);
  void ProbSkin3(uint8_t* quantised, cv::Mat& skinProbability, int& brightnessBand);

  // Blemish spots.
  void Detect_Spot(cv::Mat& skinProbability, int n, cv::Mat& initialMask, uint8_t* luma, int* spotList);
  cv::Mat Integral_degree(uint8_t* luma, cv::Mat& initialMask, int k, int unused);
  void Check_Neigh(int r, int c, cv::Mat& image, int& count, int* columns, int* rows);
  void DelSmall(cv::Mat& plane, int n);

  static constexpr int kYBins = 8;
  static constexpr int kChromaBins = 64;

  int scale;
  int scaledFaceSize;
  int frameWidth, frameHeight;
  int scaledWidth, scaledHeight;
  int roiLeft, roiRight, roiTop, roiBottom;
  int erodeSize;
  int blurSize;
  int32_t skinHist[kYBins][kChromaBins][kChromaBins];
  int32_t nonSkinHist[kYBins][kChromaBins][kChromaBins];

 private:
  LUMESSE_HIDDEN bool initCommon(int width, int height, int faceSize, int& orientation,
                                 strGQFaceKeyPoint* points, int* faceBox, bool preview);
  // Index of scaled pixel (X, Y) of the box in a capture sample plane.
  size_t boxIndex(int X, int Y) const {
    return static_cast<size_t>(Y - roiTop) * static_cast<size_t>(roiRight - roiLeft) + (X - roiLeft);
  }
  // Frame index of the V byte of scaled pixel (X, Y).
  size_t chromaIndex(int X, int Y) const {
    const int s = scale;
    const size_t row = static_cast<size_t>(s >> 2) + ((static_cast<size_t>(Y) * s) >> 1);
    return static_cast<size_t>(frameWidth) * frameHeight + row * 2 * (frameWidth >> 1) + ((X * s) & ~1) +
           2 * (s >> 2);
  }
  // The soft jaw-line region, 255 inside; false when the landmarks give no proper ellipse.
  LUMESSE_HIDDEN bool drawJawEllipse(int orientation, const strGQFaceKeyPoint* points, cv::Mat& image) const;
  // The fade-out of FadeOut_Ellipse with the ellipse plane already drawn (and blurred here).
  LUMESSE_HIDDEN void fadeOutByJaw(cv::Mat& skinProbability, cv::Mat& jaw);
  cv::Rect scaledBox() const { return {roiLeft, roiTop, roiRight - roiLeft, roiBottom - roiTop}; }
};

// Padded summed-area tables (2-D and 3-D); see skin_histogram.cpp.
LUMESSE_EXPORT void VEKT_IntegralImage(int* src, int width, int height, int* dst, int pad, int unused);
LUMESSE_EXPORT void VEKT_compute_3D_integral_cube(int* src, int* dst, int width, int height, int depth,
                                                  int pad, int unused);

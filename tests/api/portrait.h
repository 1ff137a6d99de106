// Frames built from the Debian portrait for the tests that drive the library end to end.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "tools/nv21/nv21_image.h"

namespace lumesse::testing {

inline const char* kPortraitPath = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// The portrait in colour (512 x 600); empty when the package is missing.
inline const cv::Mat& portrait() {
  static const cv::Mat image = cv::imread(kPortraitPath, cv::IMREAD_COLOR);
  return image;
}

// The part of the portrait around its face (320 x 360; the face box is about 160 pixels).
inline cv::Mat portraitFace() { return portrait()(cv::Rect(112, 71, 320, 360)); }

// One copy of the portrait on a canvas: its top-left corner, its scale, and whether only the part
// around the face is pasted.
struct Placement {
  int x;
  int y;
  double scale;
  bool faceOnly = false;
};

// An upright canvas of mid grey with the portrait pasted at each placement (clipped to the canvas).
inline cv::Mat canvasWith(int width, int height, const std::vector<Placement>& placements) {
  cv::Mat canvas(height, width, CV_8UC3, cv::Scalar(128, 128, 128));
  for (const Placement& p : placements) {
    cv::Mat scaled;
    const cv::Mat source = p.faceOnly ? portraitFace() : portrait();
    if (p.scale == 1.0)
      scaled = source;
    else
      cv::resize(source, scaled, cv::Size(), p.scale, p.scale, cv::INTER_AREA);
    const cv::Rect dst = cv::Rect(p.x, p.y, scaled.cols, scaled.rows) & cv::Rect(0, 0, width, height);
    if (dst.empty()) continue;
    scaled(cv::Rect(dst.x - p.x, dst.y - p.y, dst.width, dst.height)).copyTo(canvas(dst));
  }
  return canvas;
}

// A grey NV21 frame of one value.
inline nv21::Frame flatFrame(int width, int height, unsigned char value) {
  nv21::Frame f;
  f.width = width;
  f.height = height;
  f.bytes.assign(static_cast<size_t>(width) * height * 3 / 2, value);
  return f;
}

}  // namespace lumesse::testing

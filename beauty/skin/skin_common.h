// Small pieces that the skin effects share.
#pragma once

#include <opencv2/imgproc.hpp>
#include <vector>

#include "platform/log.h"

namespace lumesse {

// The tag under which the skin effects log.
inline constexpr const char* kSkinLogTag = "Lumesse";

// The fewest rows (or columns) of a band of the capture's filters when they are split over threads:
// below this a thread costs more than it saves.
inline constexpr int kMinBandRows = 64;

// Bytes between luma samples for a frame layout code (0, 1, 2); another code keeps `current`.
inline int lumaStepOfMode(int mode, int current) {
  switch (mode) {
    case 0:
      return 3;
    case 1:
      return 2;
    case 2:
      return 1;
    default:
      return current;
  }
}

// Fills one polygon (8-connected edges) with a value.
inline void fillPolygon(cv::Mat& image, const std::vector<cv::Point>& poly, int value) {
  const cv::Point* data = poly.data();
  const int count = static_cast<int>(poly.size());
  cv::fillPoly(image, &data, &count, 1, cv::Scalar(value), cv::LINE_8);
}

}  // namespace lumesse

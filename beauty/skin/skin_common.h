// Small pieces that the skin effects share.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "common/parallel_bands.h"
#include "platform/log.h"

namespace lumesse {

// The tag under which the skin effects log.
inline constexpr const char* kSkinLogTag = "Lumesse";

// The fewest rows (or columns) of a band of the capture's filters when they are split over threads:
// below this a thread costs more than it saves.
inline constexpr int kMinBandRows = 64;

// forEachBand for bands that allocate or call OpenCV. A band of forEachBand must not throw: on a
// kept thread that ends the process, on the calling one it leaves the other bands behind. Here a
// band that throws stops, the others finish, and then the first exception is thrown again on the
// calling thread. Nothing is allocated for the call itself.
template <class Band>
void forEachBandMayThrow(int first, int last, int minLines, const Band& band, int maxBands = kMaxBands) {
  std::exception_ptr error;
  std::mutex lock;
  const auto guarded = [&](int from, int to) {
    try {
      band(from, to);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(lock);
      if (!error) error = std::current_exception();
    }
  };
  forEachBand(first, last, minLines, std::cref(guarded), maxBands);
  if (error) std::rethrow_exception(error);
}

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

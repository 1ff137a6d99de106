// Colour pictures as NV21 frames and back, for the programs that drive the library with
// photographs (tests, benchmarks, the accuracy report, the example host).
#pragma once

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace lumesse::nv21 {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> bytes;  // width x height luma, then width x height / 2 of V, U pairs

  unsigned char* data() { return bytes.data(); }
};

// The picture's even part (an odd last column or row is left out).
inline Frame fromBgr(const cv::Mat& bgr) {
  Frame f;
  f.width = bgr.cols & ~1;
  f.height = bgr.rows & ~1;
  cv::Mat i420;
  cv::cvtColor(bgr(cv::Rect(0, 0, f.width, f.height)), i420, cv::COLOR_BGR2YUV_I420);
  const size_t pixels = static_cast<size_t>(f.width) * f.height;
  f.bytes.resize(pixels * 3 / 2);
  const unsigned char* src = i420.ptr<unsigned char>();
  std::memcpy(f.bytes.data(), src, pixels);
  const unsigned char* u = src + pixels;
  const unsigned char* v = u + pixels / 4;
  for (size_t k = 0; k < pixels / 4; ++k) {
    f.bytes[pixels + 2 * k] = v[k];
    f.bytes[pixels + 2 * k + 1] = u[k];
  }
  return f;
}

inline cv::Mat toBgr(const Frame& f) {
  cv::Mat yuv(f.height * 3 / 2, f.width, CV_8UC1, const_cast<unsigned char*>(f.bytes.data()));
  cv::Mat bgr;
  cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR_NV21);
  return bgr;
}

// Turns an upright picture so that the tops of its faces point as an orientation code says
// (0 left, 1 up, 2 right, 3 down).
inline cv::Mat turnedTo(const cv::Mat& upright, int orientation) {
  cv::Mat out;
  switch (orientation) {
    case 0:
      cv::rotate(upright, out, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    case 2:
      cv::rotate(upright, out, cv::ROTATE_90_CLOCKWISE);
      break;
    case 3:
      cv::rotate(upright, out, cv::ROTATE_180);
      break;
    default:
      out = upright.clone();
  }
  return out;
}

// Where the pixel (x, y) of a width x height upright picture lands in turnedTo(picture, orientation).
inline cv::Point2f turnedPoint(cv::Point2f p, int width, int height, int orientation) {
  switch (orientation) {
    case 0:
      return {p.y, static_cast<float>(width - 1) - p.x};
    case 2:
      return {static_cast<float>(height - 1) - p.y, p.x};
    case 3:
      return {static_cast<float>(width - 1) - p.x, static_cast<float>(height - 1) - p.y};
    default:
      return p;
  }
}

}  // namespace lumesse::nv21

// Camera scenes built from the Debian portrait, for the programs that time the whole library and
// compare its output between builds: copies of the face at a chosen size in a grid, and a cluttered
// scene without a face.
#pragma once

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace lumesse::scenes {

inline constexpr const char* kPortraitPath = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// The portrait (512 x 600) in colour; empty when the package is missing.
inline const cv::Mat& portrait() {
  static const cv::Mat image = cv::imread(kPortraitPath, cv::IMREAD_COLOR);
  return image;
}

// The part of the portrait around its face: 320 x 360 pixels. The library reports the face in it with
// a box 124 pixels wide (measured on previews of 640 x 480 to 3840 x 2160 at several scales).
inline constexpr int kFaceCropX = 112, kFaceCropY = 71, kFaceCropWidth = 320, kFaceCropHeight = 360;
inline constexpr double kFaceCropFaceWidth = 124;

// `count` copies of the face, `faceWidth` pixels wide, centred in the cells of a grid of `columns`
// columns over a mid-grey upright picture; a copy larger than its cell keeps its centre. Empty
// without the portrait.
inline cv::Mat faceGrid(int width, int height, int count, int columns, double faceWidth) {
  const cv::Mat& photo = portrait();
  if (photo.empty()) return {};
  cv::Mat crop;
  const double scale = faceWidth / kFaceCropFaceWidth;
  // Linear, not area, scaling: the scene must hold the same bytes on every architecture.
  cv::resize(photo(cv::Rect(kFaceCropX, kFaceCropY, kFaceCropWidth, kFaceCropHeight)), crop, cv::Size(),
             scale, scale, cv::INTER_LINEAR);
  cv::Mat out(height, width, CV_8UC3, cv::Scalar(128, 128, 128));
  const int rows = (count + columns - 1) / columns;
  const int cellW = width / columns, cellH = height / rows;
  for (int i = 0; i < count; ++i) {
    const cv::Rect cell((i % columns) * cellW, (i / columns) * cellH, cellW, cellH);
    const int w = std::min(crop.cols, cellW), h = std::min(crop.rows, cellH);
    const cv::Rect from((crop.cols - w) / 2, (crop.rows - h) / 2, w, h);
    crop(from).copyTo(out(cv::Rect(cell.x + (cellW - w) / 2, cell.y + (cellH - h) / 2, w, h)));
  }
  return out;
}

// A busy indoor-like scene without a face: a shaded wall, boxes, rings, lines and text in many colours,
// the same pixels on every call.
inline cv::Mat clutter(int width, int height) {
  cv::Mat out(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.at<cv::Vec3b>(y, x) =
          cv::Vec3b(static_cast<uchar>(60 + x * 120 / width), static_cast<uchar>(90 + y * 100 / height),
                    static_cast<uchar>(140 - x * 60 / width));
  cv::RNG rng(20261230);
  const auto colour = [&] {
    return cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
  };
  const auto point = [&] { return cv::Point(rng.uniform(0, width), rng.uniform(0, height)); };
  const int unit = std::max(8, std::min(width, height) / 12);
  for (int i = 0; i < 120; ++i) {
    const cv::Point p = point();
    cv::rectangle(out, p, p + cv::Point(rng.uniform(unit / 2, 3 * unit), rng.uniform(unit / 2, 3 * unit)),
                  colour(), rng.uniform(0, 3) == 0 ? cv::FILLED : rng.uniform(1, 6));
  }
  for (int i = 0; i < 60; ++i)
    cv::circle(out, point(), rng.uniform(unit / 4, 2 * unit), colour(), rng.uniform(1, 8), cv::LINE_AA);
  for (int i = 0; i < 80; ++i) cv::line(out, point(), point(), colour(), rng.uniform(1, 5), cv::LINE_AA);
  for (int i = 0; i < 40; ++i)
    cv::putText(out, "shelf 42 / label", point(), cv::FONT_HERSHEY_SIMPLEX,
                unit / 40.0 + rng.uniform(0.0, 1.5), colour(), 2, cv::LINE_AA);
  cv::Mat noise(height, width, CV_8UC3);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 24);
  out += noise;
  return out;
}

}  // namespace lumesse::scenes

// The face corpus as the trainers and reports read it: one labelled face per row of a CSV file,
// its mirror image, and the photographs themselves as grey planes.
//
// Coordinates are pixels of the labelled file, (0, 0) the centre of the top-left pixel. Angles are
// radians; positive roll is clockwise on screen and negative yaw turns the nose to the image left.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace lumesse::corpus {

struct Point {
  float x = 0.f;
  float y = 0.f;
};

inline constexpr int kFacePoints = 35;
inline constexpr int kProfilePoints = 24;
inline constexpr int kKeyPoints = 13;
inline constexpr int kProfileKeyPoints = 11;

// The 13 key points, in their own order, as face point numbers.
inline constexpr std::array<int, kKeyPoints> kKeyPointFromFacePoint = {8,  6,  10, 12, 14, 16, 15,
                                                                       17, 18, 19, 20, 22, 21};
// Face point i of a mirrored face is face point kMirrorFacePoint[i] of the original.
inline constexpr std::array<int, kFacePoints> kMirrorFacePoint = {
    5,  4,  3,  2,  1,  0,  12, 11, 10, 13, 8,  7,  6,  9,  14, 15, 16, 17,
    19, 18, 22, 21, 20, 23, 24, 25, 34, 33, 32, 31, 30, 29, 28, 27, 26};
// Key points of the profile views, as key point numbers: left profile (nose to the image left)
// and right profile.
inline constexpr std::array<int, kProfileKeyPoints> kLeftProfileKeyPoints = {2, 3, 4,  5,  6, 7,
                                                                             8, 9, 10, 11, 12};
inline constexpr std::array<int, kProfileKeyPoints> kRightProfileKeyPoints = {0, 1, 4,  5,  6, 7,
                                                                              8, 9, 10, 11, 12};

struct FaceSample {
  std::string file;    // relative to the folder of the CSV file, e.g. "train/00000.jpg"
  std::string source;  // the collection it came from
  float pitch = 0.f;
  float yaw = 0.f;
  float roll = 0.f;
  std::array<Point, kFacePoints> points{};
  bool hasProfile = false;  // the profile points are present (|yaw| >= 0.5)
  std::array<Point, kProfilePoints> profile{};
};

// Reads every row of a corpus CSV file. Throws std::runtime_error naming the file and line when
// the file cannot be read or a row is malformed.
std::vector<FaceSample> readFaceCsv(const std::string& path);

// The same face in the image mirrored left to right (x -> width - 1 - x): points renumbered, yaw
// and roll negated, a left profile becoming a right one.
FaceSample mirrored(const FaceSample& face, int imageWidth);

// The 13 key points of a face.
std::array<Point, kKeyPoints> keyPoints(const FaceSample& face);

// An 8-bit grey plane (colour files converted to luma); throws std::runtime_error when the file
// cannot be read.
cv::Mat loadGrey(const std::string& path);
// The file in colour (BGR).
cv::Mat loadColour(const std::string& path);

// The names of the image files in a folder, sorted, without the folder.
std::vector<std::string> listImages(const std::string& folder);

}  // namespace lumesse::corpus

/*
 * Reads a corpus of annotated faces and its images for the tools. A CSV file becomes one
 * FaceSample per row, which can then be mirrored or reduced to its key points. Unreadable files
 * and malformed rows throw std::runtime_error, and row errors carry the path and line number.
 */
#include "tools/corpus/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <stdexcept>

namespace lumesse::corpus {
namespace {

// Splits on every comma, with no quoting. getline yields nothing after a final comma, so that
// empty field is added by hand: "a,b," gives three fields, which keeps the column count right for
// rows that end in blanks.
std::vector<std::string> splitCsvLine(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

float parseFloat(const std::string& text, const std::string& where) {
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // The whole text must be consumed, so "1.5x" is refused instead of being read as 1.5.
  if (text.empty() || end != text.c_str() + text.size())
    throw std::runtime_error(where + ": bad number '" + text + "'");
  return v;
}

constexpr int kFixedColumns = 6;
// Each point takes two columns, x then y, with the face points before the profile points.
constexpr int kColumns = kFixedColumns + 2 * kFacePoints + 2 * kProfilePoints;

}  // namespace

std::vector<FaceSample> readFaceCsv(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<FaceSample> faces;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so reported numbers match the file.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNo == 1 || line.empty()) continue;  // header
    const std::string where = path + ":" + std::to_string(lineNo);
    const std::vector<std::string> f = splitCsvLine(line);
    // The exact count keeps every column index below in range, so a row without a profile still
    // needs its empty columns.
    if (static_cast<int>(f.size()) != kColumns) {
      throw std::runtime_error(where + ": " + std::to_string(f.size()) + " columns, expected " +
                               std::to_string(kColumns));
    }
    FaceSample s;
    s.file = f[0];
    s.source = f[1];
    s.pitch = parseFloat(f[3], where);
    s.yaw = parseFloat(f[4], where);
    s.roll = parseFloat(f[5], where);
    for (int i = 0; i < kFacePoints; ++i) {
      s.points[i] = {parseFloat(f[kFixedColumns + 2 * i], where),
                     parseFloat(f[kFixedColumns + 2 * i + 1], where)};
    }
    const int p0 = kFixedColumns + 2 * kFacePoints;
    // The first profile column decides: if it is filled, all the others must parse; if it is
    // empty, they are not looked at.
    s.hasProfile = !f[p0].empty();
    if (s.hasProfile) {
      for (int i = 0; i < kProfilePoints; ++i) {
        s.profile[i] = {parseFloat(f[p0 + 2 * i], where), parseFloat(f[p0 + 2 * i + 1], where)};
      }
    }
    faces.push_back(std::move(s));
  }
  return faces;
}

// Gives the labels that fit the horizontally flipped image. Pitch is unchanged by such a flip,
// while yaw and roll change sign.
FaceSample mirrored(const FaceSample& face, int imageWidth) {
  FaceSample m = face;
  // Pixel centres map end to end: in an image 100 wide, x 0 becomes 99 and 99 becomes 0.
  const float flip = static_cast<float>(imageWidth - 1);
  m.yaw = -face.yaw;
  m.roll = -face.roll;
  for (int i = 0; i < kFacePoints; ++i) {
    // Flipping swaps left and right features, so each slot takes its partner's point. It reads
    // from the input, since m is being overwritten.
    const Point& p = face.points[kMirrorFacePoint[i]];
    m.points[i] = {flip - p.x, p.y};
  }
  if (face.hasProfile) {
    // The outline (0..16) and the brow (17..19) run the other way round; the rest keep their place.
    for (int i = 0; i < kProfilePoints; ++i) {
      // Slot 0 takes point 16 and slot 8 keeps its own; slot 17 takes 19 and slot 18 keeps its
      // own.
      int from = i;
      if (i <= 16)
        from = 16 - i;
      else if (i <= 19)
        from = 17 + 19 - i;
      m.profile[i] = {flip - face.profile[from].x, face.profile[from].y};
    }
  }
  return m;
}

std::array<Point, kKeyPoints> keyPoints(const FaceSample& face) {
  std::array<Point, kKeyPoints> k{};
  for (int i = 0; i < kKeyPoints; ++i) k[i] = face.points[kKeyPointFromFacePoint[i]];
  return k;
}

cv::Mat loadGrey(const std::string& path) {
  cv::Mat m = cv::imread(path, cv::IMREAD_GRAYSCALE);
  // imread reports a missing or undecodable file by an empty matrix, not an exception.
  if (m.empty()) throw std::runtime_error("cannot read image " + path);
  return m;
}

cv::Mat loadColour(const std::string& path) {
  cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
  if (m.empty()) throw std::runtime_error("cannot read image " + path);
  return m;
}

// Returns bare file names, without the folder, and does not descend into subfolders. Extensions
// match in any letter case.
std::vector<std::string> listImages(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png") names.push_back(e.path().filename().string());
  }
  // Directory order is unspecified, so sorting makes runs repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace lumesse::corpus

// Frames and faces for the warp tests: NV21 frames with coordinate ramps or texture, and a
// hand-placed 35-point face that can be scaled, tilted and turned into any frame orientation.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/face_records.h"

namespace lumesse::warp::testing {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;

  Frame(int w, int h, uint8_t fill = 128)
      : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3 / 2, fill) {}
  uint8_t* data() { return bytes.data(); }
  uint8_t& y(int x, int yy) { return bytes[static_cast<size_t>(yy) * width + x]; }
  uint8_t y(int x, int yy) const { return bytes[static_cast<size_t>(yy) * width + x]; }
  uint16_t pair(int x, int yy) const {
    const size_t i = static_cast<size_t>(width) * height + static_cast<size_t>(yy >> 1) * width + (x & ~1);
    return static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
  }
};

// Y rises by `step` per column (or row) from `origin`, clipped to 0..255; chroma holds the
// pair's own column and row, so a moved pair shows where it came from.
inline Frame rampFrame(int w, int h, bool alongX, int origin, int step) {
  Frame f(w, h);
  for (int yy = 0; yy < h; ++yy) {
    for (int x = 0; x < w; ++x) {
      const int v = step * ((alongX ? x : yy) - origin);
      f.y(x, yy) = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
  for (int r = 0; r < h / 2; ++r) {
    for (int c = 0; c < w; c += 2) {
      f.bytes[static_cast<size_t>(w) * h + static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(c / 2);
      f.bytes[static_cast<size_t>(w) * h + static_cast<size_t>(r) * w + c + 1] = static_cast<uint8_t>(r);
    }
  }
  return f;
}

// Deterministic texture in every byte.
inline Frame textureFrame(int w, int h, uint32_t seed = 1) {
  Frame f(w, h);
  uint32_t s = seed * 2654435761u + 1;
  for (auto& b : f.bytes) {
    s = s * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(s >> 24);
  }
  return f;
}

// Hand-placed face, in units of the temple-to-temple width, centred between the eyes, y down.
inline constexpr double kTemplate[35][2] = {
    {-0.38, -0.18}, {-0.26, -0.22}, {-0.12, -0.19}, {0.12, -0.19},  {0.26, -0.22}, {0.38, -0.18},
    {-0.33, -0.05}, {-0.22, -0.09}, {-0.11, -0.05}, {-0.22, -0.01}, {0.11, -0.05}, {0.22, -0.09},
    {0.33, -0.05},  {0.22, -0.01},  {0.0, -0.05},   {0.0, 0.07},    {0.0, 0.17},   {0.0, 0.27},
    {-0.09, 0.25},  {0.09, 0.25},   {-0.15, 0.42},  {0.0, 0.37},    {0.15, 0.42},  {0.0, 0.50},
    {0.0, 0.42},    {0.0, 0.44},    {-0.5, -0.05},  {-0.48, 0.18},  {-0.42, 0.38}, {-0.3, 0.56},
    {0.0, 0.66},    {0.3, 0.56},    {0.42, 0.38},   {0.48, 0.18},   {0.5, -0.05}};

// A face record with its own point arrays.
struct Face {
  strGQFaceKeyPoint points[35]{};
  strGQFaceKeyPoint keys[13]{};
  strGQFaceLandMark record{};

  Face() {
    record.points = points;
    record.keyPoints13 = keys;
    record.view = kHeadPoseFrontal;
    record.numPoints = 35;
    record.engineIndex = -1;
  }
  Face(const Face& o) : Face() { *this = o; }
  Face& operator=(const Face& o) {
    std::copy(std::begin(o.points), std::end(o.points), points);
    std::copy(std::begin(o.keys), std::end(o.keys), keys);
    auto* p = record.points;
    auto* k = record.keyPoints13;
    record = o.record;
    record.points = p;
    record.keyPoints13 = k;
    return *this;
  }
  int* ints() { return &points[0].x; }
};

// The template face of width `size` centred at (cx, cy), tilted by `tilt` radians (clockwise on
// screen) and then turned so that the top of the face points as `orientation` says.
inline Face makeFace(double cx, double cy, double size, int orientation = kFrameUpright, double tilt = 0.0) {
  Face f;
  const double c = std::cos(tilt), s = std::sin(tilt);
  for (int i = 0; i < 35; ++i) {
    const double nx = kTemplate[i][0] * size, ny = kTemplate[i][1] * size;
    const double tx = nx * c - ny * s, ty = nx * s + ny * c;
    double x = 0, y = 0;
    switch (orientation) {
      case kFrameTopsLeft:
        x = cx + ty, y = cy - tx;
        break;
      case kFrameTopsRight:
        x = cx - ty, y = cy + tx;
        break;
      case kFrameUpsideDown:
        x = cx - tx, y = cy - ty;
        break;
      default:
        x = cx + tx, y = cy + ty;
        break;
    }
    f.points[i] = {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
  }
  return f;
}

// Number of Y bytes and chroma pairs that differ between two frames, and their bounding box.
struct Diff {
  int count = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

inline Diff diffY(const Frame& a, const Frame& b) {
  Diff d;
  for (int yy = 0; yy < a.height; ++yy) {
    for (int x = 0; x < a.width; ++x) {
      if (a.y(x, yy) == b.y(x, yy)) continue;
      ++d.count;
      d.left = std::min(d.left, x), d.right = std::max(d.right, x);
      d.top = std::min(d.top, yy), d.bottom = std::max(d.bottom, yy);
    }
  }
  return d;
}

}  // namespace lumesse::warp::testing

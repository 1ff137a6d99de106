// Shared fixtures of the skin tests: NV21 frames, hand-placed faces and log capture.
#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "common/face_records.h"
#include "platform/log.h"

namespace skin_test {

struct Nv21 {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  Nv21(int w, int h, uint8_t y = 128, uint8_t v = 128, uint8_t u = 128)
      : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3 / 2, y) {
    for (size_t i = static_cast<size_t>(w) * h; i < bytes.size(); i += 2) bytes[i] = v, bytes[i + 1] = u;
  }
  uint8_t* data() { return bytes.data(); }
  uint8_t& luma(int x, int y) { return bytes[static_cast<size_t>(y) * width + x]; }
  uint8_t* pair(int x, int y) {
    return bytes.data() + static_cast<size_t>(width) * height + static_cast<size_t>(y >> 1) * width +
           2 * (x >> 1);
  }
};

// 35 landmarks of an upright face of jaw width `size` centred at (cx, cy), scaled from a template
// drawn after a frontal portrait, then turned to the given frame orientation within a w x h frame.
std::array<strGQFaceKeyPoint, 35> syntheticFace(double cx, double cy, double size, int orientation = 1,
                                                int w = 0, int h = 0);

// Paints a face-like picture (skin-coloured oval, dark eyes and brows, red lips, textured skin)
// under the landmarks into an NV21 frame.
void paintFace(Nv21& frame, const std::array<strGQFaceKeyPoint, 35>& points, uint8_t skinY, uint8_t skinV,
               uint8_t skinU, unsigned seed);

// The Debian portrait with its landmarks placed by hand, or an empty frame when it is missing.
bool loadPortrait(Nv21& frame, std::array<strGQFaceKeyPoint, 35>& points);

// Collects log lines while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines;

 private:
  int threshold_;
};

FaceInformation faceBlock(int w, int h, std::vector<std::array<strGQFaceKeyPoint, 35>>& faces,
                          std::vector<std::array<strGQFaceKeyPoint, 13>>& keys);

}  // namespace skin_test

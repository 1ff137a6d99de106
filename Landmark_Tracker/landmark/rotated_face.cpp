// Faces whose top does not point up, or that are rolled by 45 degrees, are warped into an upright
// 400 x 400 patch, located there like any upright face, and their points mapped back into the frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "Landmark_Tracker/landmark/hpe_interface.h"
#include "common/int_range.h"
#include "common/kernels/point_turn.h"
#include "common/kernels/similarity_sampler.h"

namespace {

constexpr int kPatchSide = 400;
// Corners inside (-2^22, 2^22) keep the edge's squared length in Q16, 65536 (dx^2 + dy^2), below 2^63.
constexpr int kCornerLimit = 1 << 22;

// The smallest L >= 0 with L * L >= v.
int64_t ceilSqrt(int64_t v) {
  auto l = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (l * l < v) ++l;
  while (l > 0 && (l - 1) * (l - 1) >= v) --l;
  return l;
}

// Integer frame maps that undo the quarter turns of orientation o on a W x H frame.
struct FrameMap {
  int o, w, h;
  void forward(int ix, int iy, int& fx, int& fy) const {
    switch (o) {
      case 1:
        fx = h - iy, fy = ix;
        break;
      case 2:
        fx = w - ix, fy = h - iy;
        break;
      case 3:
        fx = iy, fy = w - ix;
        break;
      default:
        fx = ix, fy = iy;
    }
  }
  void inverse(int fx, int fy, int& ix, int& iy) const {
    switch (o) {
      case 1:
        ix = fy, iy = h - fx;
        break;
      case 2:
        ix = w - fx, iy = h - fy;
        break;
      case 3:
        ix = w - fy, iy = fx;
        break;
      default:
        ix = fx, iy = fy;
    }
  }
};

}  // namespace

void get_rotatedpoint45degree(int x, int y, int* outX, int* outY, int cx, int cy, bool direction) {
  lumesse::kernels::turnPoint45(x, y, cx, cy, direction, outX, outY);
}

int compen_geometry_test(unsigned char* source, int sw, int sh, int* corners, unsigned char* patch, int S,
                         int* patchCorners, int* faceRect) {
  if (patch == nullptr || S < 4) return 0;
  std::memset(patch, 0, static_cast<size_t>(S) * static_cast<size_t>(S));
  if (source == nullptr || sw < 2 || sh < 2) return 0;
  // Corners far beyond any frame would take the fixed-point positions past their range.
  for (int i = 0; i < 4; ++i)
    if (corners[i] <= -kCornerLimit || corners[i] >= kCornerLimit) return 0;

  const int a = S / 4, b = static_cast<int>((static_cast<int64_t>(S) * 6554) >> 15), f = S - 2 * a - 1;
  faceRect[0] = a, faceRect[1] = b, faceRect[2] = f, faceRect[3] = f;
  if (corners[2] == corners[0]) corners[2] = corners[0] + 1;
  const int64_t x1 = corners[0], y1 = corners[1];
  const int64_t dx = corners[2] - x1, dy = corners[3] - y1;
  // Edge length in Q8; a horizontal edge keeps its sign, which turns the patch by 180 degrees.
  const int64_t len = dy == 0 ? 256 * dx : ceilSqrt(65536 * (dx * dx + dy * dy));
  if (len == 0) return 0;
  const int64_t k = (16 * len) / f;                          // source step per patch pixel, Q12
  const int64_t c = (dx << 20) / len, s = (dy << 20) / len;  // edge direction, Q12
  const int64_t half = (S * k) >> 1;
  const int64_t ua = (a * k - half + 8192) >> 14, vb = (b * k - half + 8192) >> 14;
  const int64_t ox = (x1 << 10) - (c * ua - s * vb), oy = (y1 << 10) - (c * vb + s * ua);

  const lumesse::kernels::SimilarityGrid grid{ox, oy, c, s, k, half, half};
  lumesse::kernels::warpSimilarity(source, sw, sh, 1, grid, patch, S, S);
  const int64_t e0 = (-half) >> 2, e1 = (S * k - k - half) >> 2;
  patchCorners[0] = static_cast<int>(((ox + (((c - s) * e0) >> 12)) >> 10) + 1);
  patchCorners[1] = static_cast<int>(((oy + (((c + s) * e0) >> 12)) >> 10) + 1);
  patchCorners[2] = static_cast<int>((ox + (((c - s) * e1) >> 12)) >> 10);
  patchCorners[3] = static_cast<int>((oy + (((c + s) * e1) >> 12)) >> 10);
  return 1;
}

int VLCHPE_Interface::rotatedDetection(unsigned char* y, int width, int height, int slot, int x, int yTop,
                                       int w, int h, int orientation, int view) {
  // Top edge of the face by orientation.
  int edge[4];
  switch (orientation) {
    case 1:
      edge[0] = x, edge[1] = yTop + h, edge[2] = x, edge[3] = yTop;
      break;
    case 2:
      edge[0] = x + w, edge[1] = yTop + h, edge[2] = x, edge[3] = yTop + h;
      break;
    case 3:
      edge[0] = x + w, edge[1] = yTop, edge[2] = x + w, edge[3] = yTop + h;
      break;
    default:
      edge[0] = x, edge[1] = yTop, edge[2] = x + w, edge[3] = yTop;
  }
  const int cx = (w + 2 * x) / 2, cy = (h + 2 * yTop) / 2;
  if (view == 16 || view == 112) {
    const bool clockwise = view == 112;
    get_rotatedpoint45degree(edge[0], edge[1], &edge[0], &edge[1], cx, cy, clockwise);
    get_rotatedpoint45degree(edge[2], edge[3], &edge[2], &edge[3], cx, cy, clockwise);
  }

  // Without room for the patch the face is not located.
  const std::unique_ptr<unsigned char[]> patch(
      new (std::nothrow) unsigned char[static_cast<size_t>(kPatchSide) * kPatchSide]);
  int corners[4], rect[4];
  if (!patch || compen_geometry_test(y, width, height, edge, patch.get(), kPatchSide, corners, rect) == 0)
    return 0;
  const int patchView = (view == 1 || view == 2) ? view : 0;
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& r = records_[slot];
  const int flags = extractLandmark(patch.get(), kPatchSide, kPatchSide, slot, rect[0], rect[1], rect[2],
                                    rect[3], patchView);
  r.flags = flags;
  if (flags == 0) return 0;

  const float sc = static_cast<float>(w) / static_cast<float>(rect[2]);
  const FrameMap map{orientation, width, height};
  int ox, oy;            // patch origin in the turned frame
  int rcx = 0, rcy = 0;  // face centre in the turned frame
  if (view == 16 || view == 112) {
    int rx, ry;
    get_rotatedpoint45degree(corners[0], corners[1], &rx, &ry, cx, cy, view == 16);
    map.forward(rx, ry, ox, oy);
    map.forward(cx, cy, rcx, rcy);
  } else {
    map.forward(corners[0], corners[1], ox, oy);
  }
  // A profile's hidden key points come from its fitted head, not from the patch: kept within a
  // range far beyond any frame, so that the frame maps below cannot overflow. (Rolled faces are
  // frontal: all their points come from the patch.)
  auto inRange = [](float v) {
    constexpr float kFar = 1 << 26;
    return lumesse::truncateToInt(std::clamp(v, -kFar, kFar));
  };
  auto mapBack = [&](VLPRX13PT_KEY_POINT_2D& p) {
    int tx = inRange(p.x * sc + static_cast<float>(ox));
    int ty = inRange(p.y * sc + static_cast<float>(oy));
    if (view == 16 || view == 112) get_rotatedpoint45degree(tx, ty, &tx, &ty, rcx, rcy, view == 112);
    int ix, iy;
    map.inverse(tx, ty, ix, iy);
    p.x = static_cast<float>(ix);
    p.y = static_cast<float>(iy);
  };
  for (int i = 0; i < r.pointCount; ++i) mapBack(r.points[i]);
  for (auto& p : r.posePoints) mapBack(p);
  r.tracked = 1;
  return flags;
}

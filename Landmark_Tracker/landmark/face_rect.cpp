// The face rectangle that follows a face's pose points, the direction of its top, and the end points
// of the three head axes for drawing.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Landmark_Tracker/landmark/hpe_interface.h"
#include "common/int_range.h"
#include "platform/log.h"

namespace {

// Turns the pose points of one record into a square box stored in that same record: the extremes
// of the points give the extent, a direction code from 0 to 3 picks the margins, and profiles hang
// the box from the nose tip instead of the extremes. Axis drawing is a separate path that does not
// read the box. It takes the record's three angles and the slot's track points, turns three fixed
// vectors by one matrix and leaves the end points in a buffer kept per slot.
constexpr const char* kTag = "KRVFaceEngine_krvHPEInterface";
constexpr int kExtremeLimit = 10000;
constexpr float kAxisLength = 100.0f;

// Integer offsets (A, B) of the box corner from the nose tip, by direction code, for each profile.
struct Offsets {
  int64_t a;
  int64_t b;
};

// With s the extent along the face's up direction, the box side is 5s/3. For s = 300 and code 1
// the side is 500 and the corner lies 100 left of and 200 above the nose tip, so the nose sits at
// 20% of the width and 40% of the height.
Offsets leftProfileOffsets(int o, int64_t s) {
  switch (o) {
    case 1:
      return {s / 3, (2 * s) / 3};
    case 3:
      return {(4 * s) / 3, s};
    case 2:
      return {s, s / 3};
    default:
      return {(2 * s) / 3, (4 * s) / 3};
  }
}

// Mirror of the left table within the 5s/3 side: a changes for odd codes and b for even ones, as
// s/3 becomes 4s/3 for code 1. A change to the side or to one table must be carried to the other.
Offsets rightProfileOffsets(int o, int64_t s) {
  switch (o) {
    case 1:
      return {(4 * s) / 3, (2 * s) / 3};
    case 3:
      return {s / 3, s};
    case 2:
      return {s, (4 * s) / 3};
    default:
      return {(2 * s) / 3, s / 3};
  }
}

}  // namespace

int VLCHPE_Interface::getOrientationFromPoints(VLPRX13PT_KEY_POINT_2D* p, int view) {
  float dx, dy;
  if (view != 0) {
    // Eye centre minus mouth centre: the face's up direction.
    dx = ((p[0].x + p[1].x) * 0.5f + (p[2].x + p[3].x) * 0.5f) * 0.5f - (p[10].x + p[11].x + p[12].x) / 3.0f;
    dy = ((p[0].y + p[1].y) * 0.5f + (p[2].y + p[3].y) * 0.5f) * 0.5f - (p[10].y + p[11].y + p[12].y) / 3.0f;
    // The larger component decides and a tie gives an even code. Eyes at (100, 100) over a mouth
    // at (100, 160) give dy = -60, hence code 1.
    if (std::fabs(dx) >= std::fabs(dy)) return dx < 1.0f ? 0 : 2;
    return dy < 1.0f ? 1 : 3;
  }
  // The eye axis.
  dx = (p[2].x + p[3].x) * 0.5f - (p[0].x + p[1].x) * 0.5f;
  dy = (p[2].y + p[3].y) * 0.5f - (p[0].y + p[1].y) * 0.5f;
  if (std::fabs(dx) <= std::fabs(dy)) return dy < 1.0f ? 2 : 0;
  return dx < 1.0f ? 3 : 1;
}

void VLCHPE_Interface::convertPointtoRect(VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT* records, int slot,
                                          bool reset) {
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& r = records[slot];
  if (reset) {
    // Only the box is cleared; the points and the view stay as they were.
    r.x = r.y = r.width = r.height = 0;
    return;
  }
  int minX = kExtremeLimit, maxX = -kExtremeLimit, minY = kExtremeLimit, maxY = -kExtremeLimit;
  // Coordinates are clamped before the cast because converting a float outside the int range is
  // undefined.
  for (const auto& p : r.posePoints) {
    // Non-finite points (which a sound fit never yields) count as the far limit, never as an index.
    const int x = std::isfinite(p.x) ? static_cast<int>(std::clamp(p.x, -2e9f, 2e9f)) : kExtremeLimit;
    const int y = std::isfinite(p.y) ? static_cast<int>(std::clamp(p.y, -2e9f, 2e9f)) : kExtremeLimit;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // The sizes in 64 bits: extremes up to 2e9 apart overflow int on the way; the results saturate.
  const float x5 = r.posePoints[5].x, y5 = r.posePoints[5].y;
  if (r.view == 1 || r.view == 2) {
    const int o = getOrientationFromPoints(r.posePoints, r.view);
    // Odd codes mean an upright or upside-down profile, so the extent is taken vertically.
    const int64_t s = (o & 1) ? int64_t{maxY} - minY : int64_t{maxX} - minX;
    r.width = r.height = lumesse::saturateToInt((5 * s) / 3);
    const Offsets off = r.view == 1 ? leftProfileOffsets(o, s) : rightProfileOffsets(o, s);
    r.x = lumesse::truncateToInt(x5 - static_cast<float>(off.a));
    r.y = lumesse::truncateToInt(y5 - static_cast<float>(off.b));
    return;
  }
  const int o = getOrientationFromPoints(r.posePoints, 0);
  const int64_t w = int64_t{maxX} - minX, h = int64_t{maxY} - minY;
  int64_t m;
  // Only the parity of the code matters here. For w = 200 and h = 180, m is 180: the corner moves
  // out by 45 and 60, and the side is 252.
  if (o & 1) {  // eye axis horizontal
    m = std::min(w, h);
    r.x = lumesse::saturateToInt(minX - m / 4);
    r.y = lumesse::saturateToInt(minY - m / 3);
  } else {
    m = std::max(w, h);
    r.x = lumesse::saturateToInt(minX - m / 3);
    r.y = lumesse::saturateToInt(minY - m / 4);
  }
  r.width = r.height = lumesse::saturateToInt((7 * m) / 5);
}

VLPRX13PT_KEY_POINT_3D* GetTransCoordinate(VLPRX13PT_KEY_POINT_3D* out, VLPRX13PT_KEY_POINT_3D* in,
                                           float m[3][3]) {
  // The copy lets out and in be the same point.
  const VLPRX13PT_KEY_POINT_3D p = *in;
  out->x = std::fma(m[0][2], p.z, std::fma(m[0][1], p.y, m[0][0] * p.x));
  out->y = std::fma(m[1][2], p.z, std::fma(m[1][1], p.y, m[1][0] * p.x));
  out->z = std::fma(m[2][2], p.z, std::fma(m[2][1], p.y, m[2][0] * p.x));
  return out;
}

// Returns null for an invalid slot, and also for an untracked one after zeroing its buffer.
// Otherwise the result points into the object's own buffer, which the next call for that slot
// overwrites.
float* VLCHPE_Interface::caHPE_computeAxisPoints(int slot) {
  if (!validSlot(slot)) return nullptr;
  float* axes = axisBuffers_[slot].data();
  if (caHPE_isTrackingFace(slot) == 0) {
    std::fill_n(axes, kAxisValues, 0.0f);
    return nullptr;
  }
  const VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& r = records_[slot];
  const double a = -r.rx, b = -r.ry, g = -r.rz;
  LUMESSE_LOGD(kTag, "Angle %f %f %f\n", a * 180 / 3.14, b * 180 / 3.14, g * 180 / 3.14);
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cg = std::cos(g),
               sg = std::sin(g);
  float m[3][3] = {{static_cast<float>(cb * cg), static_cast<float>(cb * sg), static_cast<float>(-sb)},
                   {static_cast<float>(sa * sb * cg - ca * sg), static_cast<float>(sa * sb * sg + ca * cg),
                    static_cast<float>(sa * cb)},
                   {static_cast<float>(ca * sb * cg + sa * sg), static_cast<float>(ca * sb * sg - sa * cg),
                    static_cast<float>(ca * cb)}};
  // The y vector is negative because image rows grow downwards. At zero angles the ends lie 100
  // right of the centre, 100 above it and on it.
  VLPRX13PT_KEY_POINT_3D unit[3] = {{kAxisLength, 0, 0}, {0, -kAxisLength, 0}, {0, 0, kAxisLength}};
  VLPRX13PT_KEY_POINT_3D axis[3];
  for (int k = 0; k < 3; ++k) GetTransCoordinate(&axis[k], &unit[k], m);

  int n = 0;
  const VLPRX13PT_KEY_POINT_2D* pts =
      reinterpret_cast<const VLPRX13PT_KEY_POINT_2D*>(caHPE_getTrackPoint(slot, &n));
  // Without track points the centre stays at (0, 0) and the axes start there.
  float cx = 0.0f, cy = 0.0f;
  if (pts != nullptr && n > 0) {
    if (n == 24) {  // outline and brow of a profile, without the inner points
      for (int i = 0; i < 24; ++i) {
        // Skips seven points, so the divisor below is 24 - 7 = 17; the two must change together.
        if (i >= 10 && i < 17) continue;
        cx += pts[i].x;
        cy += pts[i].y;
      }
      cx /= 17.0f;
      cy /= 17.0f;
    } else {
      for (int i = 0; i < n; ++i) {
        cx += pts[i].x;
        cy += pts[i].y;
      }
      cx /= static_cast<float>(n);
      cy /= static_cast<float>(n);
    }
  }
  axes[0] = cx;
  axes[1] = cy;
  // Depth is dropped: the ends take x and y alone, at indices 2 to 7 after the centre.
  for (int k = 0; k < 3; ++k) {
    axes[2 + 2 * k] = cx + axis[k].x;
    axes[3 + 2 * k] = cy + axis[k].y;
  }
  return axes;
}

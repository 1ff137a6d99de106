#include "beauty/warp/eye_enlarge.h"

#include <pthread.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "beauty/warp/radial_map.h"

namespace lumesse::warp {
namespace {

// Larger magnified radii cannot be held by the Q24 form (its coefficients would truncate to 0).
constexpr float kMaxEyeRadius = 4096.0f;
constexpr float kRegionMargin = 0.2f;  // the ring beyond the unit ellipse
constexpr float kKeyPointLidFactor = 0.55f;

using EyePair = std::array<EyeWarp, 2>;

int px(const int* p, int i) { return p[2 * i]; }
int py(const int* p, int i) { return p[2 * i + 1]; }

// One axis of the preview region: warp from (int)s when s = c - R - 0.2 R is positive (else 0)
// to (int)(c + R + 0.2 R), the last pixel when that lies beyond it.
void previewSpan(int c, int r, int size, int& first, int& last) {
  const float s = static_cast<float>(c - r) - static_cast<float>(r) * kRegionMargin;
  first = s > 0.0f ? static_cast<int>(s) : 0;
  const float e = static_cast<float>(r) * kRegionMargin + static_cast<float>(c + r);
  last = e > static_cast<float>(size - 1) ? size - 1 : static_cast<int>(e);
}

// Radii and centre of the preview ellipse, then its region and Q24 form.
bool previewEye(int cx, int cy, int rx, int ry, float k, uint32_t kq, int width, int height, EyeWarp& eye) {
  const float bigX = static_cast<float>(rx) / k;
  const float bigY = static_cast<float>(ry) / k;
  if (bigX > kMaxEyeRadius || bigY > kMaxEyeRadius) return false;
  const int radiusX = static_cast<int>(bigX);
  const int radiusY = static_cast<int>(bigY);
  eye.cx = cx;
  eye.cy = cy;
  eye.kq = kq;
  eye.roundRoot = false;
  eye.xx = (int64_t{1} << 24) / (int64_t{radiusX} * radiusX);
  eye.xy = 0;
  eye.yy = (int64_t{1} << 24) / (int64_t{radiusY} * radiusY);
  previewSpan(cx, radiusX, width, eye.warp.left, eye.warp.right);
  previewSpan(cy, radiusY, height, eye.warp.top, eye.warp.bottom);
  eye.copy = copyRegionAround(eye.warp, width, height);
  return true;
}

bool setUpPreview(int width, int height, int orientation, const strGQFaceLandMark* face, const int* p,
                  int level, EyePair& eyes) {
  if (face == nullptr || face->view != kHeadPoseFrontal || !usableLevel(level)) return false;
  const bool keyPoints = face->numPoints == kKeyPointCount;
  if (!usablePoints(p, keyPoints ? kKeyPointCount : kContourPointCount)) return false;
  const bool odd = (orientation & 1) != 0;
  // Corner and lid points of each eye; with key points only the corners exist.
  const int corners[2][2] = {{keyPoints ? 0 : 6, keyPoints ? 1 : 8},
                             {keyPoints ? 2 : 10, keyPoints ? 3 : 12}};
  const int lids[2][2] = {{7, 9}, {11, 13}};
  int radii[2][2];  // [eye][across the corner line, along the lids] before the orientation swap
  for (int e = 0; e < 2; ++e) {
    const int along = static_cast<int>(0.5 * pointDistance(p, corners[e][0], corners[e][1]));
    const int across = keyPoints ? static_cast<int>(kKeyPointLidFactor * static_cast<float>(along))
                                 : static_cast<int>(kLidFactor * pointDistance(p, lids[e][0], lids[e][1]));
    radii[e][0] = along;
    radii[e][1] = across;
  }
  for (const auto& r : radii) {
    if (r[0] < 2 || r[1] < 2) return false;
  }
  const float k = eyeStrength(level);
  const uint32_t kq = eyeStrengthQ12(k);
  for (int e = 0; e < 2; ++e) {
    const int a = corners[e][0], b = corners[e][1];
    const int cx = (px(p, a) + px(p, b) + 1) >> 1;
    const int cy = (py(p, a) + py(p, b)) >> 1;
    const int rx = odd ? radii[e][0] : radii[e][1];
    const int ry = odd ? radii[e][1] : radii[e][0];
    if (!previewEye(cx, cy, rx, ry, k, kq, width, height, eyes[e])) return false;
  }
  return true;
}

// Where the top of the face points, from the nose-bridge top and the upper-lip top; -1 when the
// two coincide.
int faceDirection(const int* p) {
  const int dx = px(p, landmark::kNoseBridgeTop) - px(p, landmark::kUpperLipTop);
  const int dy = py(p, landmark::kNoseBridgeTop) - py(p, landmark::kUpperLipTop);
  if (dx == 0 && dy == 0) return -1;
  if (std::abs(dx) >= std::abs(dy)) return dx < 0 ? kFrameTopsLeft : kFrameTopsRight;
  return dy < 0 ? kFrameUpright : kFrameUpsideDown;
}

struct TiltedEye {
  int a;  // radius along the axis nearer the image's x axis
  int b;
  int cx;
  int cy;
  int cornerX;  // corner vector, outer to inner on the first eye
  int cornerY;
};

// The tilt of the axis that carries radius a, within +-45 degrees.
float eyeTilt(const TiltedEye& t) {
  const float q = std::abs(t.cornerX) >= std::abs(t.cornerY)
                      ? static_cast<float>(t.cornerY) / static_cast<float>(t.cornerX)
                      : static_cast<float>(-t.cornerX) / static_cast<float>(t.cornerY);
  return static_cast<float>(std::atan(static_cast<double>(q)));
}

bool captureEye(const TiltedEye& t, float k, uint32_t kq, int width, int height, EyeWarp& eye) {
  const float ra = static_cast<float>(t.a) / k;
  const float rb = static_cast<float>(t.b) / k;
  if (ra > kMaxEyeRadius || rb > kMaxEyeRadius) return false;
  const float theta = eyeTilt(t);
  const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
  const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
  const float ha = ra * kRegionMargin + ra;
  const float hb = rb * kRegionMargin + rb;
  int minX = kHuge, maxX = -kHuge, minY = kHuge, maxY = -kHuge;
  for (const float u : {-ha, ha}) {
    for (const float v : {-hb, hb}) {
      const int x = truncToInt(u * c - v * s + static_cast<float>(t.cx));
      const int y = truncToInt(u * s + v * c + static_cast<float>(t.cy));
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  eye.warp = {std::max(0, std::min(width - 1, minX)), std::max(0, std::min(height - 1, minY)),
              std::min(width - 1, std::max(0, maxX)), std::min(height - 1, std::max(0, maxY))};
  eye.copy = copyRegionAround(eye.warp, width, height);
  constexpr float kQ24 = 16777216.0f;
  // Each term left to right: cos^2 theta x 2^24, then over rA^2.
  const float ra2 = ra * ra, rb2 = rb * rb;
  eye.xx = truncToInt(c * c * kQ24 / ra2 + s * s * kQ24 / rb2);
  eye.xy = truncToInt(s * c * kQ24 * (2.0f / ra2 - 2.0f / rb2));
  eye.yy = truncToInt(s * s * kQ24 / ra2 + c * c * kQ24 / rb2);
  eye.cx = t.cx;
  eye.cy = t.cy;
  eye.kq = kq;
  eye.roundRoot = true;
  return true;
}

bool setUpCapture(int width, int height, const strGQFaceLandMark* face, const int* p, int level,
                  EyePair& eyes) {
  if (face == nullptr || !usableLevel(level) || !usablePoints(p, kContourPointCount)) return false;
  const int direction = faceDirection(p);
  if (direction < 0 || face->view != kHeadPoseFrontal) return false;
  const int corners[2][2] = {{6, 8}, {10, 12}};
  const int lids[2][2] = {{7, 9}, {11, 13}};
  std::array<TiltedEye, 2> t{};
  for (int e = 0; e < 2; ++e) {
    const int o = corners[e][0], i = corners[e][1];
    t[e].cornerX = px(p, i) - px(p, o);
    t[e].cornerY = py(p, i) - py(p, o);
    const int half = static_cast<int>(0.5 * pointDistance(p, o, i));
    const int lid = static_cast<int>(kLidFactor * pointDistance(p, lids[e][0], lids[e][1]));
    const bool mainlyHorizontal = std::abs(t[e].cornerX) >= std::abs(t[e].cornerY);
    t[e].a = mainlyHorizontal ? half : lid;
    t[e].b = mainlyHorizontal ? lid : half;
    t[e].cx = (px(p, o) + px(p, i)) >> 1;
    t[e].cy = (py(p, o) + py(p, i)) >> 1;
  }
  for (const TiltedEye& e : t) {
    if (e.a < 2 || e.b < 2) return false;
  }
  // Towards the top of the face by b / 10 and towards the nose by a / 10; per direction the signs
  // of (x, y) for the first eye's (a, b) shift; the second eye mirrors the a part.
  for (int e = 0; e < 2; ++e) {
    const int da = t[e].a / 10 * (e == 0 ? 1 : -1);
    const int db = t[e].b / 10;
    switch (direction) {
      case kFrameTopsLeft:
        t[e].cx -= db, t[e].cy -= da;
        break;
      case kFrameUpright:
        t[e].cx += da, t[e].cy -= db;
        break;
      case kFrameTopsRight:
        t[e].cx += db, t[e].cy += da;
        break;
      default:
        t[e].cx -= da, t[e].cy += db;
        break;
    }
  }
  const float k = eyeStrength(level);
  const uint32_t kq = eyeStrengthQ12(k);
  for (int e = 0; e < 2; ++e) {
    if (!captureEye(t[e], k, kq, width, height, eyes[e])) return false;
  }
  return true;
}

void runEyes(unsigned char* frame, unsigned char* work, int width, int height, const EyePair& eyes) {
  const Nv21Pair buffers{frame, work, width, height};
  for (const EyeWarp& e : eyes) warpEye(buffers, e);
}

}  // namespace

Footprint eyeCaptureFootprint(int width, int height, const strGQFaceLandMark* face, const int* points,
                              int level) {
  if (width <= 0 || height <= 0 || width > kMaxCoordinate || height > kMaxCoordinate) return {};
  EyePair eyes;
  if (!setUpCapture(width, height, face, points, level, eyes)) return {};
  Footprint footprint;
  for (const EyeWarp& e : eyes) {
    if (!e.copy.empty()) footprint.push_back({e.copy.left, e.copy.top, e.copy.right, e.copy.bottom});
  }
  return footprint;
}

}  // namespace lumesse::warp

using namespace lumesse::warp;

void eyeEnlarge_preview(unsigned char* frame, unsigned char* work, int width, int height, int orientation,
                        strGQFaceLandMark* face, int* points, int level) {
  EyePair eyes;
  if (!usableFrame(frame, work, width, height)) return;
  if (!setUpPreview(width, height, orientation, face, points, level, eyes)) return;
  runEyes(frame, work, width, height, eyes);
}

void eyeEnlarge_capture(unsigned char* frame, unsigned char* work, int width, int height, int orientation,
                        strGQFaceLandMark* face, int* points, int level) {
  EyePair eyes;
  if (!usableFrame(frame, work, width, height)) return;
  if (!setUpCapture(width, height, face, points, level, eyes)) return;
  runEyes(frame, work, width, height, eyes);
}

void* eyeEnlarge_capture_wrapper(void* arg) {
  const auto* job = static_cast<const strEyeThreadParam*>(arg);
  if (job != nullptr && job->face != nullptr) {
    eyeEnlarge_capture(job->frame, job->work, job->width, job->height, job->orientation, job->face,
                       reinterpret_cast<int*>(job->face->points), job->level);
  }
  pthread_exit(nullptr);
}

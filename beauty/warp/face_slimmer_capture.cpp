#include "beauty/warp/face_slimmer_capture.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "beauty/warp/resample_run.h"
#include "beauty/warp/warp_frame.h"
#include "common/parallel_bands.h"

HWY_BEFORE_NAMESPACE();
namespace lumesse::warp {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Turns a rows x cols block of int32 (both multiples of 4) from src[c * srcStride + r] to
// dst[r * dstStride + c], four by four.
void transposeBlock(const int32_t* src, int srcStride, int32_t* dst, int dstStride, int rows, int cols) {
  const hn::FixedTag<int32_t, 4> d;
  const hn::FixedTag<int64_t, 2> d64;
  for (int c = 0; c < cols; c += 4) {
    for (int r = 0; r < rows; r += 4) {
      const int32_t* s = src + c * srcStride + r;
      const auto v0 = hn::LoadU(d, s), v1 = hn::LoadU(d, s + srcStride);
      const auto v2 = hn::LoadU(d, s + 2 * srcStride), v3 = hn::LoadU(d, s + 3 * srcStride);
      const auto t0 = hn::BitCast(d64, hn::InterleaveLower(d, v0, v1));
      const auto t1 = hn::BitCast(d64, hn::InterleaveLower(d, v2, v3));
      const auto t2 = hn::BitCast(d64, hn::InterleaveUpper(d, v0, v1));
      const auto t3 = hn::BitCast(d64, hn::InterleaveUpper(d, v2, v3));
      int32_t* o = dst + r * dstStride + c;
      hn::StoreU(hn::BitCast(d, hn::InterleaveLower(d64, t0, t1)), d, o);
      hn::StoreU(hn::BitCast(d, hn::InterleaveUpper(d64, t0, t1)), d, o + dstStride);
      hn::StoreU(hn::BitCast(d, hn::InterleaveLower(d64, t2, t3)), d, o + 2 * dstStride);
      hn::StoreU(hn::BitCast(d, hn::InterleaveUpper(d64, t2, t3)), d, o + 3 * dstStride);
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace lumesse::warp
HWY_AFTER_NAMESPACE();

namespace lumesse::warp {

uint32_t captureSlimStrength(int level) {
  const float excess = static_cast<float>(level) * 0.073f * 0.125f;
  return static_cast<uint32_t>((excess + 1.0f) * 4096.0f);
}

namespace {

constexpr uint32_t kAlongShareQ12 = 819;  // the along pull is about a fifth of the across one
constexpr float kEllipseNarrowing = 0.8f;
constexpr double kPi = 3.141592653589793;
constexpr int kMinBandLines = 128;  // below this a thread costs more than it saves

// Face coordinates over the image axes: `along` is the image axis that runs down the face (y for
// the horizontal workers, x for the vertical ones), `across` the other. u = uSign (across - oAcross)
// and v = vSign (along - oAlong), v growing from the forehead towards the chin.
struct FaceFrame {
  bool vertical;
  int vSign;
  int uSign;
  int oAlong;
  int oAcross;
  int width;
  int height;

  int along(const int* p, int i) const { return vertical ? p[2 * i] : p[2 * i + 1]; }
  int across(const int* p, int i) const { return vertical ? p[2 * i + 1] : p[2 * i]; }
  int u(const int* p, int i) const { return uSign * (across(p, i) - oAcross); }
  int v(const int* p, int i) const { return vSign * (along(p, i) - oAlong); }
  int alongSize() const { return vertical ? width : height; }
  int acrossSize() const { return vertical ? height : width; }
  PixelRect image(int alongLo, int alongHi, int acrossLo, int acrossHi) const {
    return vertical ? PixelRect{alongLo, acrossLo, alongHi, acrossHi}
                    : PixelRect{acrossLo, alongLo, acrossHi, alongHi};
  }
};

// An inclusive image range from two ends in either order, kept inside 0 .. size - 1.
// False, with nothing set, when the range lies wholly outside 0 .. size - 1.
bool clippedRange(int e0, int e1, int size, int& lo, int& hi) {
  if (std::max(e0, e1) < 0 || std::min(e0, e1) > size - 1) return false;
  lo = std::max(0, std::min(e0, e1));
  hi = std::min(size - 1, std::max(e0, e1));
  return true;
}

struct Ellipse {
  float a, b, c;  // u^2, u v and v^2 coefficients
  int cu, cv;     // integer centre
};

// The jaw ellipse in face coordinates, taken 20 % narrower along its first axis. False when the
// fit is degenerate or not finite.
bool fitJaw(const FaceFrame& ff, const int* p, bool twoD, Ellipse& e) {
  cv::Mat pts(twoD ? 10 : 9, 2, CV_32F);
  for (int i = 26; i <= 34; ++i) {
    pts.at<float>(i - 26, 0) = static_cast<float>(ff.u(p, i));
    pts.at<float>(i - 26, 1) = static_cast<float>(ff.v(p, i));
  }
  if (twoD) {
    // The chin reflected about the nose ridge.
    const int mirrored[2] = {2 * p[2 * 15] - p[2 * landmark::kChin],
                             2 * p[2 * 15 + 1] - p[2 * landmark::kChin + 1]};
    pts.at<float>(9, 0) = static_cast<float>(ff.uSign * (ff.across(mirrored, 0) - ff.oAcross));
    pts.at<float>(9, 1) = static_cast<float>(ff.vSign * (ff.along(mirrored, 0) - ff.oAlong));
  }
  cv::RotatedRect box;
  try {
    box = cv::fitEllipse(pts);
  } catch (const cv::Exception&) {
    return false;
  }
  const float a = box.size.width * 0.5f * kEllipseNarrowing;
  const float b = box.size.height * 0.5f;
  float angle = box.angle;
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(angle) || !(a > 0.0f) || !(b > 0.0f))
    return false;
  if (!std::isfinite(box.center.x) || !std::isfinite(box.center.y)) return false;
  if (angle >= 90.0f) angle -= 180.0f;
  const float theta = static_cast<float>(static_cast<double>(angle) * kPi / 180.0);
  const float ct = static_cast<float>(std::cos(static_cast<double>(theta)));
  const float st = static_cast<float>(std::sin(static_cast<double>(theta)));
  const float a2 = a * a, b2 = b * b;
  e.a = ct * ct / a2 + st * st / b2;
  e.b = ct * st * (2.0f / a2 - 2.0f / b2);
  e.c = st * st / a2 + ct * ct / b2;
  if (!std::isfinite(e.a) || !std::isfinite(e.b) || !std::isfinite(e.c) || !(e.a > 0.0f)) return false;
  e.cu = truncToInt(box.center.x + 0.5f);
  e.cv = truncToInt(box.center.y + 0.5f);
  return true;
}

struct Bounds {
  int left, right;
};

// The ellipse's edges on each local row v = 0 .. vmax - 1, inside the face bounds. A row without a
// solution takes the edges of the row before the first such row; when that is row 0, the
// ellipse's centre column stands in.
std::vector<Bounds> contourTable(const Ellipse& e, int vmax, int umin, int umax, Bounds& carried) {
  std::vector<Bounds> table(static_cast<size_t>(vmax));
  bool carriedSet = false;
  for (int v = 0; v < vmax; ++v) {
    const float dv = static_cast<float>(v - e.cv);
    const float bdv = e.b * dv;
    const float q = bdv * bdv - (e.c * dv * dv - 1.0f) * 4.0f * e.a;
    if (q >= 0.0f) {
      const float root = std::sqrt(q);
      table[v].right = std::min(umax, truncToInt((root - bdv) / (2.0f * e.a)) + e.cu);
      table[v].left = std::max(umin, truncToInt((-bdv - root) / (2.0f * e.a)) + e.cu);
      continue;
    }
    if (!carriedSet) {
      const int centre = std::clamp(e.cu, umin, umax);
      carried = v > 0 ? table[v - 1] : Bounds{centre, centre};
      carriedSet = true;
    }
    table[v] = carried;
  }
  return table;
}

enum class Zone : uint8_t { kFadeIn, kFull, kFadeOut, kLipToChin, kBelowChin };

// One along line: its midline position, the ellipse bounds with their ramps, and its zone.
struct Line {
  bool warped;
  Zone zone;
  int mid;
  int l, r;
  Divider rampLeft, rampRight;
  uint32_t weight;  // Q12 r of the fade-out, lip-to-chin and below-chin zones; v for the fade-in
};

struct Worker {
  FaceFrame ff;
  bool twoD;
  uint32_t slimQ;
  int umin, umax, bu;
  int noseDist;
  Divider nose;
  int alongLo, alongHi;    // warped lines
  int acrossLo, acrossHi;  // warped across positions (the 2D workers leave both ends unchanged)
  std::vector<Line> lines;
};

// One line's constants, by value in the pixel loop.
struct LineKernel {
  int uSign, oAcross, oAlong, along, mid, l, r;
  uint32_t slimQ, excess, weight;
  Divider rampLeft, rampRight, nose;
};

}  // namespace
}  // namespace lumesse::warp

HWY_BEFORE_NAMESPACE();
namespace lumesse::warp {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Each lane divided as `by` divides: (n magic) >> shift in 64 bits, even and odd lanes apart.
template <class DU>
HWY_INLINE hn::Vec<DU> divide(DU du, hn::Vec<DU> n, const Divider& by) {
  const hn::Repartition<uint64_t, DU> d64;
  const hn::Vec<DU> magic = hn::Set(du, by.magic());
  const auto even = hn::ShiftRightSame(hn::MulEven(n, magic), by.shift());
  const auto odd = hn::ShiftRightSame(
      hn::MulEven(hn::BitCast(du, hn::ShiftRight<32>(hn::BitCast(d64, n))), magic), by.shift());
  return hn::OddEven(hn::BitCast(du, hn::ShiftLeft<32>(odd)), hn::BitCast(du, even));
}

// lineSources (below) for whole vectors of across positions from c0, stride 1; returns how many
// positions it did.
template <Zone kZone>
int lineSourcesVector(const LineKernel& k, int c0, int n, uint32_t* scale, int32_t* across, int32_t* along) {
  const hn::ScalableTag<int32_t> d;
  const hn::RebindToUnsigned<decltype(d)> du;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto one = hn::Set(du, static_cast<uint32_t>(kQ12One));
  const auto excess = hn::Set(du, k.excess), weight = hn::Set(du, k.weight);
  const auto alongShare = hn::Set(du, kAlongShareQ12);
  const auto alongOwn = hn::Set(d, k.along * kQ12One);
  const auto alongFromOrigin = hn::Set(d, k.along - k.oAlong);
  int i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto c = hn::Add(hn::Set(d, c0 + i), hn::Iota(d, 0));
    const auto u = hn::Mul(hn::Set(d, k.uSign), hn::Sub(c, hn::Set(d, k.oAcross)));
    const auto toLeft = hn::Sub(hn::Set(d, k.l), u), toRight = hn::Sub(u, hn::Set(d, k.r));
    const auto left = hn::Gt(toLeft, hn::Zero(d));
    const auto right = hn::AndNot(left, hn::Gt(toRight, hn::Zero(d)));
    const auto dropLeft = hn::IfThenElseZero(
        hn::RebindMask(du, left), divide(du, hn::Mul(hn::BitCast(du, toLeft), excess), k.rampLeft));
    const auto dropRight = hn::IfThenElseZero(
        hn::RebindMask(du, right), divide(du, hn::Mul(hn::BitCast(du, toRight), excess), k.rampRight));
    const auto s = hn::Sub(hn::Sub(hn::Set(du, k.slimQ), dropLeft), dropRight);
    const auto sExcess = hn::Sub(s, one);
    auto sAcross = s;
    if constexpr (kZone == Zone::kFadeIn)
      sAcross = hn::Add(one, divide(du, hn::Mul(sExcess, weight), k.nose));
    if constexpr (kZone == Zone::kFadeOut || kZone == Zone::kBelowChin) {
      sAcross = hn::Sub(s, hn::ShiftRight<kQ12Shift>(hn::Mul(sExcess, weight)));
    }
    if (scale != nullptr) hn::StoreU(s, du, scale + i);
    hn::StoreU(
        hn::Add(hn::Set(d, k.mid * kQ12One), hn::Mul(hn::BitCast(d, sAcross), hn::Sub(c, hn::Set(d, k.mid)))),
        d, across + i);
    auto alongScale = one;
    if constexpr (kZone == Zone::kBelowChin) {
      const auto t0 = hn::ShiftRight<kQ12Shift>(hn::Mul(sExcess, alongShare));
      alongScale = hn::Sub(hn::Add(one, t0), hn::ShiftRight<kQ12Shift>(hn::Mul(t0, weight)));
    } else if constexpr (kZone == Zone::kLipToChin) {
      alongScale = k.weight < static_cast<uint32_t>(kQ12One)
                       ? hn::Add(one, hn::ShiftRight<24>(hn::Mul(hn::Mul(sExcess, alongShare), weight)))
                       : hn::Add(one, hn::ShiftRight<kQ12Shift>(hn::Mul(sExcess, alongShare)));
    }
    if constexpr (kZone == Zone::kBelowChin || kZone == Zone::kLipToChin) {
      hn::StoreU(
          hn::Add(hn::Set(d, k.oAlong * kQ12One), hn::Mul(hn::BitCast(d, alongScale), alongFromOrigin)), d,
          along + i);
    } else {
      hn::StoreU(alongOwn, d, along + i);
    }
  }
  return i;
}

}  // namespace HWY_NAMESPACE
}  // namespace lumesse::warp
HWY_AFTER_NAMESPACE();

namespace lumesse::warp {
namespace {

// Q12 scale, its across and along sources (Q12 image positions), for the across positions
// c0 .. c0 + n - 1 of one line. The scale falls from slimQ at the ellipse to 1 at the box edge;
// the zone turns it into the across scale and, below the lip, the along scale. The loop is the
// definition; whole vectors of positions go through lineSourcesVector, which gives the same values.
template <Zone kZone>
void lineSources(const LineKernel k, int c0, int n, int stride, uint32_t* scale, int32_t* across,
                 int32_t* along) {
  const int32_t alongOwn = k.along * kQ12One;
  const int32_t alongFromOrigin = k.along - k.oAlong;
  const int done = stride == 1 ? HWY_NAMESPACE::lineSourcesVector<kZone>(k, c0, n, scale, across, along) : 0;
  for (int i = done; i < n; ++i) {
    const int c = c0 + i;
    const int u = k.uSign * (c - k.oAcross);
    const int toLeft = k.l - u, toRight = u - k.r;
    const uint32_t dropLeft = toLeft > 0 ? k.rampLeft(static_cast<uint32_t>(toLeft) * k.excess) : 0;
    const uint32_t dropRight =
        toLeft <= 0 && toRight > 0 ? k.rampRight(static_cast<uint32_t>(toRight) * k.excess) : 0;
    const uint32_t s = k.slimQ - dropLeft - dropRight;
    const uint32_t excess = s - kQ12One;
    uint32_t sAcross = s;
    if constexpr (kZone == Zone::kFadeIn) sAcross = kQ12One + k.nose(excess * k.weight);
    if constexpr (kZone == Zone::kFadeOut || kZone == Zone::kBelowChin) {
      sAcross = s - ((excess * k.weight) >> kQ12Shift);
    }
    if (scale != nullptr) scale[i] = s;
    across[i * stride] = k.mid * kQ12One + static_cast<int32_t>(sAcross) * (c - k.mid);
    if constexpr (kZone == Zone::kBelowChin) {
      const uint32_t t0 = (excess * kAlongShareQ12) >> kQ12Shift;
      const uint32_t t = kQ12One + t0 - ((t0 * k.weight) >> kQ12Shift);
      along[i * stride] = k.oAlong * kQ12One + static_cast<int32_t>(t) * alongFromOrigin;
    } else if constexpr (kZone == Zone::kLipToChin) {
      const uint32_t t = k.weight < static_cast<uint32_t>(kQ12One)
                             ? kQ12One + ((excess * kAlongShareQ12 * k.weight) >> 24)
                             : kQ12One + ((excess * kAlongShareQ12) >> kQ12Shift);
      along[i * stride] = k.oAlong * kQ12One + static_cast<int32_t>(t) * alongFromOrigin;
    } else {
      along[i * stride] = alongOwn;
    }
  }
}

bool pullsAlong(Zone z) { return z == Zone::kLipToChin || z == Zone::kBelowChin; }

bool setUp(bool vertical, bool twoD, int width, int height, int direction, const strGQFaceLandMark* face,
           const int* p, int level, Worker& w) {
  if (face == nullptr || face->view != kHeadPoseFrontal || !usableLevel(level) ||
      !usablePoints(p, kContourPointCount))
    return false;
  const bool upright = direction == (vertical ? kFrameTopsLeft : kFrameUpright);
  const bool flipped = direction == (vertical ? kFrameTopsRight : kFrameUpsideDown);
  if (!upright && !flipped) return false;
  FaceFrame& ff = w.ff;
  ff.vertical = vertical;
  ff.width = width;
  ff.height = height;
  ff.vSign = upright ? 1 : -1;
  ff.uSign = vertical ? -ff.vSign : ff.vSign;
  if (ff.along(p, 14) == ff.along(p, 21)) return false;  // no midline
  // Origin: above the nose bridge by half the bridge-to-ridge step; across, halfway to the lip.
  const int pAlong =
      std::clamp(ff.along(p, 14) + (ff.along(p, 14) - ff.along(p, 15)) / 2, 0, ff.alongSize() - 1);
  const int pAcross =
      std::clamp(ff.across(p, 14) + (ff.across(p, 14) - ff.across(p, 15)) / 2, 0, ff.acrossSize() - 1);
  ff.oAlong = pAlong;
  ff.oAcross = (ff.across(p, 21) + pAcross) >> 1;

  int umin = kHuge, umax = -kHuge, vmin = kHuge, vmax = -kHuge;
  auto include = [&](int i) {
    umin = std::min(umin, ff.u(p, i));
    umax = std::max(umax, ff.u(p, i));
    vmin = std::min(vmin, ff.v(p, i));
    vmax = std::max(vmax, ff.v(p, i));
  };
  for (int i = 6; i <= 13; ++i) include(i);
  for (int i = 26; i <= 34; ++i) include(i);
  const int bu = (umax - umin) / 30;
  const int bv = (vmax - vmin) / (twoD ? 3 : 30);
  if (twoD && (bv < 2 || bu < 2)) return false;
  if (vmax < 1) return false;  // the whole face above its origin: no contour table
  const int bridge = static_cast<int>(pointDistance(p, 14, 15));

  const int noseDist = std::abs(ff.along(p, 17) - ff.oAlong);
  const int mouthDist = std::abs(ff.along(p, 20) + ff.along(p, 22) - 2 * ff.oAlong) / 2;
  const int fadeLen = vmax - mouthDist + bv;
  const int lipDist = std::abs(ff.along(p, 21) - ff.oAlong);
  if (!twoD && fadeLen < 1) return false;

  Ellipse ellipse;
  if (!fitJaw(ff, p, twoD, ellipse)) return false;
  Bounds carried{0, 0};
  const std::vector<Bounds> table = contourTable(ellipse, vmax, umin, umax, carried);

  // Warp range: the box mapped to the image; the 2D workers keep only its face side (v >= 1).
  // A range wholly off the frame leaves nothing to warp (clamped, it would pin a border line whose
  // positions lie outside the ramps).
  if (!clippedRange(ff.oAcross + ff.uSign * (umin - bu), ff.oAcross + ff.uSign * (umax + bu), ff.acrossSize(),
                    w.acrossLo, w.acrossHi))
    return false;
  int vLo = vmin - bridge;
  if (twoD) vLo = std::max(vLo, 1);
  if (!clippedRange(ff.oAlong + ff.vSign * vLo, ff.oAlong + ff.vSign * (vmax + bv), ff.alongSize(), w.alongLo,
                    w.alongHi))
    return false;
  if (twoD && vLo > vmax + bv) return false;

  w.twoD = twoD;
  w.slimQ = captureSlimStrength(level);
  w.umin = umin;
  w.umax = umax;
  w.bu = bu;
  w.noseDist = noseDist;
  w.nose = Divider(static_cast<uint32_t>(std::max(noseDist, 1)));

  // Midline through points 14 and 21: its across position at each along line.
  const float slope = static_cast<float>(ff.across(p, 14) - ff.across(p, 21)) /
                      static_cast<float>(ff.along(p, 14) - ff.along(p, 21));
  const float base =
      std::fma(-slope, static_cast<float>(ff.along(p, 14)), static_cast<float>(ff.across(p, 14)));

  const int lines = w.alongHi - w.alongLo + 1;
  w.lines.resize(static_cast<size_t>(lines));
  for (int a = w.alongLo; a <= w.alongHi; ++a) {
    Line& ln = w.lines[a - w.alongLo];
    const int v = ff.vSign * (a - ff.oAlong);
    ln.warped = v > 0;
    if (!ln.warped) continue;
    // A worker called for a face of another direction may meet a steep midline; kept near the
    // frame, its Q12 products stay inside 32 bits.
    ln.mid = std::clamp(truncToInt(std::fma(slope, static_cast<float>(a), base)), -kMaxCoordinate,
                        2 * kMaxCoordinate);
    const Bounds lr = v < vmax ? table[v] : carried;
    ln.l = lr.left;
    ln.r = lr.right;
    ln.rampLeft = Divider(static_cast<uint32_t>(std::max(ln.l - (umin - bu), 1)));
    ln.rampRight = Divider(static_cast<uint32_t>(std::max((umax + bu) - ln.r, 1)));
    if (v <= noseDist) {
      ln.zone = Zone::kFadeIn;
      ln.weight = static_cast<uint32_t>(v);
    } else if (!twoD && v > mouthDist) {
      ln.zone = Zone::kFadeOut;
      ln.weight = static_cast<uint32_t>((v - mouthDist) * kQ12One) / static_cast<uint32_t>(fadeLen);
      ln.warped = ln.weight < static_cast<uint32_t>(kQ12One);
    } else if (twoD && v > vmax) {
      ln.zone = Zone::kBelowChin;
      ln.weight = static_cast<uint32_t>((v - vmax) * kQ12One) / static_cast<uint32_t>(bv);
      ln.warped = ln.weight < static_cast<uint32_t>(kQ12One);
    } else if (twoD && v > lipDist) {
      ln.zone = Zone::kLipToChin;
      ln.weight = static_cast<uint32_t>((v - lipDist) * kQ12One) / static_cast<uint32_t>(bv);
    } else {
      ln.zone = Zone::kFull;
    }
  }
  return true;
}

// Every sampled pixel: across, sources move away from the midline by at most (slimQ - 1) of the
// distance; along, away from the origin by at most a fifth of that.
PixelRect copyRect(const Worker& w) {
  const FaceFrame& ff = w.ff;
  const int midA = w.lines.front().mid, midB = w.lines.back().mid;
  int reach = 0;
  for (int m : {midA, midB}) reach = std::max({reach, std::abs(w.acrossLo - m), std::abs(w.acrossHi - m)});
  const uint32_t excess = w.slimQ - kQ12One;
  const int spillAcross = static_cast<int>((excess * static_cast<uint32_t>(reach)) >> kQ12Shift) + 1;
  int spillAlong = 0;
  if (w.twoD) {
    const int alongReach = std::max(std::abs(w.alongLo - ff.oAlong), std::abs(w.alongHi - ff.oAlong));
    const uint32_t t0 = (excess * kAlongShareQ12) >> kQ12Shift;
    spillAlong = static_cast<int>((t0 * static_cast<uint32_t>(alongReach)) >> kQ12Shift) + 1;
  }
  const PixelRect warp = ff.image(w.alongLo, w.alongHi, w.acrossLo, w.acrossHi);
  const PixelRect wide = ff.vertical ? grow(warp, spillAlong, spillAcross, ff.width, ff.height)
                                     : grow(warp, spillAcross, spillAlong, ff.width, ff.height);
  return copyRegionAround(wide, ff.width, ff.height);
}

// Rewrites across positions c0 .. c0 + n - 1 of the line at `along` from their sources: along
// an image row for the horizontal workers, down an image column for the vertical ones.
void writeRun(const Nv21Pair& b, bool vertical, bool bilinear, int along, int c0, int n,
              const int32_t* across, const int32_t* alongSrc) {
  if (!vertical) {
    if (bilinear) {
      resampleRun<Tap::kBilinear, RunDirection::kAlongRow>(b, c0, along, n, across, alongSrc);
    } else {
      resampleRun<Tap::kRow, RunDirection::kAlongRow>(b, c0, along, n, across, alongSrc);
    }
  } else if (bilinear) {
    resampleRun<Tap::kBilinear, RunDirection::kDownColumn>(b, along, c0, n, alongSrc, across);
  } else {
    resampleRun<Tap::kColumn, RunDirection::kDownColumn>(b, along, c0, n, alongSrc, across);
  }
}

LineKernel kernelOf(const Worker& w, const Line& ln, int along) {
  return {w.ff.uSign, w.ff.oAcross,      w.ff.oAlong, along,       ln.mid,       ln.l,  ln.r,
          w.slimQ,    w.slimQ - kQ12One, ln.weight,   ln.rampLeft, ln.rampRight, w.nose};
}

// Sources of n across positions from c0, the i-th at across[i * stride] and along[i * stride];
// scale (optional) receives the Q12 scale before the zone.
void sourcesOf(const LineKernel& k, Zone zone, int c0, int n, int stride, uint32_t* scale, int32_t* across,
               int32_t* along) {
  switch (zone) {
    case Zone::kFadeIn:
      return lineSources<Zone::kFadeIn>(k, c0, n, stride, scale, across, along);
    case Zone::kFull:
      return lineSources<Zone::kFull>(k, c0, n, stride, scale, across, along);
    case Zone::kFadeOut:
      return lineSources<Zone::kFadeOut>(k, c0, n, stride, scale, across, along);
    case Zone::kLipToChin:
      return lineSources<Zone::kLipToChin>(k, c0, n, stride, scale, across, along);
    case Zone::kBelowChin:
      return lineSources<Zone::kBelowChin>(k, c0, n, stride, scale, across, along);
  }
}

// Lines alongLo .. alongHi, one after another: along image rows for the horizontal workers, down
// image columns for the one-dimensional vertical one (its scan order).
void slimByLines(const Nv21Pair& b, const Worker& w, bool vertical, int alongLo, int alongHi, int acrossLo,
                 int acrossHi) {
  for (int a = alongLo; a <= alongHi; ++a) {
    const Line& ln = w.lines[a - w.alongLo];
    if (!ln.warped) continue;
    const LineKernel k = kernelOf(w, ln, a);
    for (int c = acrossLo; c <= acrossHi; c += kRunLength) {
      const int n = std::min(kRunLength, acrossHi - c + 1);
      uint32_t scale[kRunLength];
      int32_t across[kRunLength], along[kRunLength];
      sourcesOf(k, ln.zone, c, n, 1, scale, across, along);
      // The one-dimensional workers leave pixels of scale 1 (the box edge) as they are.
      int i = 0;
      while (i < n) {
        int end = i;
        while (end < n && (w.twoD || scale[end] != static_cast<uint32_t>(kQ12One))) ++end;
        if (end > i) writeRun(b, vertical, pullsAlong(ln.zone), a, c + i, end - i, across + i, along + i);
        i = end + 1;
      }
    }
  }
}

// The two-dimensional vertical worker: lines are columns, and the scan runs by image rows. Its
// rewritten pixels fill a rectangle, so tiles whose edges fall on even rows and columns, each
// scanned by rows, leave every pixel and chroma pair as one scan of the whole would.
void slimByTiles(const Nv21Pair& b, const Worker& w, int acrossLo, int acrossHi) {
  constexpr int kCols = 32, kRows = 32;
  struct Run {
    int first, last;
    Tap tap;
  };
  for (int y0 = acrossLo; y0 <= acrossHi;) {
    const int y1 = std::min(acrossHi, (y0 & ~1) + kRows - 1);
    const int rows = y1 - y0 + 1;
    for (int x0 = w.alongLo; x0 <= w.alongHi;) {
      const int x1 = std::min(w.alongHi, (x0 & ~1) + kCols - 1);
      // Sources line by line, then turned so that each image row's are together.
      int32_t lineX[kCols][kRows] = {}, lineY[kCols][kRows] = {};
      Run runs[kCols];
      int runCount = 0;
      for (int x = x0; x <= x1; ++x) {
        const Line& ln = w.lines[x - w.alongLo];
        if (!ln.warped) continue;
        const Tap tap = pullsAlong(ln.zone) ? Tap::kBilinear : Tap::kColumn;
        if (runCount > 0 && runs[runCount - 1].last == x - 1 && runs[runCount - 1].tap == tap) {
          runs[runCount - 1].last = x;
        } else {
          runs[runCount++] = {x, x, tap};
        }
        sourcesOf(kernelOf(w, ln, x), ln.zone, y0, rows, 1, nullptr, lineY[x - x0], lineX[x - x0]);
      }
      int32_t rowX[kRows][kCols], rowY[kRows][kCols];
      const int rows4 = (rows + 3) & ~3, cols4 = (x1 - x0 + 4) & ~3;
      HWY_NAMESPACE::transposeBlock(&lineX[0][0], kRows, &rowX[0][0], kCols, rows4, cols4);
      HWY_NAMESPACE::transposeBlock(&lineY[0][0], kRows, &rowY[0][0], kCols, rows4, cols4);
      for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < runCount; ++k) {
          const Run& run = runs[k];
          const int i = run.first - x0, n = run.last - run.first + 1;
          if (run.tap == Tap::kBilinear) {
            resampleRun<Tap::kBilinear, RunDirection::kAlongRow>(b, run.first, y0 + r, n, &rowX[r][i],
                                                                 &rowY[r][i]);
          } else {
            resampleRun<Tap::kColumn, RunDirection::kAlongRow>(b, run.first, y0 + r, n, &rowX[r][i],
                                                               &rowY[r][i]);
          }
        }
      }
      x0 = x1 + 1;
    }
    y0 = y1 + 1;
  }
}

void runWorker(bool vertical, bool twoD, unsigned char* frame, unsigned char* work, int width, int height,
               int direction, const strGQFaceLandMark* face, const int* points, int level) {
  if (!usableFrame(frame, work, width, height)) return;
  try {
    Worker w;
    if (!setUp(vertical, twoD, width, height, direction, face, points, level, w)) return;
    const Nv21Pair b{frame, work, width, height};
    copyToWork(b, copyRect(w));
    // The 2D workers leave the first and last across position as they are.
    const int acrossLo = w.acrossLo + (twoD ? 1 : 0);
    const int acrossHi = w.acrossHi - (twoD ? 1 : 0);
    // Bands of whole line pairs: image rows for the tiled worker, its lines for the others.
    if (vertical && twoD) {
      forEachBand(acrossLo, acrossHi, kMinBandLines,
                  [&](int first, int last) { slimByTiles(b, w, first, last); });
    } else {
      forEachBand(w.alongLo, w.alongHi, kMinBandLines,
                  [&](int first, int last) { slimByLines(b, w, vertical, first, last, acrossLo, acrossHi); });
    }
  } catch (const std::bad_alloc&) {
    // Without room for the contour table the face is left as it is.
  }
}

// The worker a dispatcher takes for a face, from the direction of points 14 to 21: its axis and
// direction. False when the face is left unchanged before any worker (unusable or coinciding points).
bool pickWorker(const int* points, bool& vertical, int& direction) {
  if (!usablePoints(points, kContourPointCount)) return false;
  const int dx = points[2 * landmark::kNoseBridgeTop] - points[2 * landmark::kUpperLipTop];
  const int dy = points[2 * landmark::kNoseBridgeTop + 1] - points[2 * landmark::kUpperLipTop + 1];
  if (dx == 0 && dy == 0) return false;
  vertical = std::abs(dx) >= std::abs(dy);
  if (vertical) {
    direction = dx < 0 ? kFrameTopsLeft : kFrameTopsRight;
  } else {
    direction = dy < 0 ? kFrameUpright : kFrameUpsideDown;
  }
  return true;
}

void dispatch(bool twoD, unsigned char* frame, unsigned char* work, int width, int height,
              strGQFaceLandMark* face, int* points, int level) {
  bool vertical = false;
  int direction = 0;
  if (pickWorker(points, vertical, direction))
    runWorker(vertical, twoD, frame, work, width, height, direction, face, points, level);
}

}  // namespace
}  // namespace lumesse::warp

namespace lumesse::warp {

Footprint slimCaptureFootprint(int width, int height, const strGQFaceLandMark* face, const int* points,
                               int level, bool twoD) {
  bool vertical = false;
  int direction = 0;
  if (width <= 0 || height <= 0 || !pickWorker(points, vertical, direction)) return {};
  try {
    Worker w;
    if (!setUp(vertical, twoD, width, height, direction, face, points, level, w)) return {};
    const PixelRect r = copyRect(w);
    if (r.empty()) return {};
    return {FootprintRect{r.left, r.top, r.right, r.bottom}};
  } catch (const std::bad_alloc&) {
    return {FootprintRect{0, 0, width - 1, height - 1}};  // unknown: it touches every other face
  }
}

}  // namespace lumesse::warp

using lumesse::warp::dispatch;
using lumesse::warp::runWorker;

void faceSlimmer_capture_all_1D(unsigned char* frame, unsigned char* work, int width, int height, int,
                                strGQFaceLandMark* face, int* points, int level) {
  dispatch(false, frame, work, width, height, face, points, level);
}

void faceSlimmer_capture_all_2D(unsigned char* frame, unsigned char* work, int width, int height, int,
                                strGQFaceLandMark* face, int* points, int level) {
  dispatch(true, frame, work, width, height, face, points, level);
}

void faceSlimmer_capture_all_1D_horizontal(unsigned char* frame, unsigned char* work, int width, int height,
                                           int direction, strGQFaceLandMark* face, int* points, int level) {
  runWorker(false, false, frame, work, width, height, direction, face, points, level);
}

void faceSlimmer_capture_all_1D_vertical(unsigned char* frame, unsigned char* work, int width, int height,
                                         int direction, strGQFaceLandMark* face, int* points, int level) {
  runWorker(true, false, frame, work, width, height, direction, face, points, level);
}

void faceSlimmer_capture_all_2D_horizontal(unsigned char* frame, unsigned char* work, int width, int height,
                                           int direction, strGQFaceLandMark* face, int* points, int level) {
  runWorker(false, true, frame, work, width, height, direction, face, points, level);
}

void faceSlimmer_capture_all_2D_vertical(unsigned char* frame, unsigned char* work, int width, int height,
                                         int direction, strGQFaceLandMark* face, int* points, int level) {
  runWorker(true, true, frame, work, width, height, direction, face, points, level);
}

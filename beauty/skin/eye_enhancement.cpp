/*
 * Spreads the luma around each eye away from a threshold taken from that eye. Init stores the
 * frame and must succeed before EyeContrastEnhancement, which turns four key points per eye into
 * an ellipse, the ellipse into a frame rectangle and a soft mask, and the luma under the mask into
 * the threshold. Both eyes are measured before either is written; ContrastEnhancement then changes
 * luma and skin mask in place. eyeWorkRects runs the same geometry from a frame size alone, so for
 * the same points and face size it gives the same rectangles.
 */
#include "beauty/skin/eye_enhancement.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "beauty/skin/skin_common.h"

using lumesse::kSkinLogTag;

namespace {

constexpr float kAxisFactor = 0.5f;
constexpr float kGrow = 0.2f;
constexpr float kDivisor = 0.9925f;
// The order matters: entries 0 and 2 are the ends whose midpoint becomes the ellipse centre and
// whose line gives its angle, entries 1 and 3 give the other axis. The point array needs at least
// 14 entries.
constexpr int kLeftEye[4] = {6, 7, 8, 9};
constexpr int kRightEye[4] = {10, 11, 12, 13};

double length(strGQFaceKeyPoint a, strGQFaceKeyPoint b) {
  const long dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

// An eye can be processed when its four points lie in the frame and its corners and lids are apart.
bool eyeUsable(const strGQFaceKeyPoint* points, const int* ids, int w, int h) {
  for (int k = 0; k < 4; ++k) {
    const strGQFaceKeyPoint p = points[ids[k]];
    // A point exactly on w or h passes, one past the last pixel; GetEllipseRect later clamps the
    // corners to the frame.
    if (p.x < 0 || p.y < 0 || p.x > w || p.y > h) return false;
  }
  const strGQFaceKeyPoint p0 = points[ids[0]], p2 = points[ids[2]];
  // Coinciding corners would make the angle 0/0 in GetInitialElleipse. Lids that nearly touch are
  // refused later, in eyeGeometry, by their half-axis.
  return !(p0.x == p2.x && p0.y == p2.y);
}

// A rectangle at rect's corner of the mask's size that lies inside a w x h frame.
bool maskInFrame(const cv::Rect_<int>& rect, const cv::Mat& mask, int w, int h) {
  return rect.x >= 0 && rect.y >= 0 && rect.x <= w - mask.cols && rect.y <= h - mask.rows;
}

// rect is in frame pixels, ellipse is relative to the corner of rect. Both mean something only
// when usable is true.
struct EyeGeometry {
  bool usable = false;
  cv::Rect rect;
  cv::RotatedRect ellipse;
};

// The margin m leaves room around the ellipse for a blur of width k = 2m. A face size of 400 gives
// m = 8 and k = 16; below 50 the division gives 0, so the smallest pair 1 and 2 is used.
void marginAndBlur(int faceSize, int& m, int& k) {
  m = faceSize / 50;
  k = 2 * m;
  if (m == 0) m = 1, k = 2;
}

}  // namespace

EyeEnhancement::EyeEnhancement()
    : frame(nullptr), width(0), height(0), mode(2), step(1), level(0), initialised(false) {}

EyeEnhancement::~EyeEnhancement() = default;

void EyeEnhancement::Init(unsigned char* f, int w, int h, int lvl, int m) {
  // A refused call clears only the flag and leaves the other fields as they were, so the flag is
  // what keeps EyeContrastEnhancement off an earlier frame.
  if (!f || w < 1 || h < 1 || !levelActive(lvl)) {
    initialised = false;
    return;
  }
  frame = f;
  width = w;
  height = h;
  mode = m;
  level = lvl;
  step = lumesse::lumaStepOfMode(m, step);
  initialised = true;
}

// Takes half the corner distance (for a factor of 0.5) and half the lid distance as half-axes.
// Corners (100,200) and (160,230) with lids 20 apart give a = 33, b = 10, an angle of atan(30/60)
// = 0.46 radians and the centre (130,215).
_EllipseInfo EyeEnhancement::GetInitialElleipse(const strGQFaceKeyPoint* points, int* indices, float factor) {
  const strGQFaceKeyPoint P0 = points[indices[0]], P1 = points[indices[1]];
  const strGQFaceKeyPoint P2 = points[indices[2]], P3 = points[indices[3]];
  const int dx = P2.x - P0.x, dy = P2.y - P0.y;
  const double L02 = length(P0, P2), L13 = length(P1, P3);
  _EllipseInfo e{};
  if (std::abs(dx) >= std::abs(dy)) {
    e.a = static_cast<int>(factor * L02);
    e.b = static_cast<int>(0.5 * L13);
    e.angle =
        static_cast<float>(std::atan(static_cast<double>(static_cast<float>(dy) / static_cast<float>(dx))));
  } else {
    // For a line steeper than 45 degrees the axes swap and the angle is measured from the
    // vertical, which keeps it within 45 degrees of zero and the divisor away from 0.
    e.a = static_cast<int>(0.5 * L13);
    e.b = static_cast<int>(factor * L02);
    e.angle = static_cast<float>(
        std::atan(static_cast<double>(static_cast<float>(P0.x - P2.x) / static_cast<float>(P2.y - P0.y))));
  }
  e.centerX = (P0.x + P2.x) >> 1;
  e.centerY = (P0.y + P2.y) >> 1;
  return e;
}

void EyeEnhancement::GetEllipseRect(const _EllipseInfo& e, float grow, float divisor, int m,
                                    cv::Rect_<int>& rect, cv::RotatedRect& ellipse) {
  // Only the rectangle grows, not the ellipse drawn in it: a half-axis of 33 becomes 33 / 0.9925 *
  // 1.2 = 39.9.
  const float A = (static_cast<float>(e.a) / divisor) * (1.0f + grow);
  const float B = (static_cast<float>(e.b) / divisor) * (1.0f + grow);
  const float c = static_cast<float>(std::cos(static_cast<double>(e.angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(e.angle)));
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // The two low bits of k pick the signs of the four corners, which are rotated about the centre;
  // their extremes form the upright bounding box.
  for (int k = 0; k < 4; ++k) {
    const float x = (k & 1) ? A : -A, y = (k & 2) ? B : -B;
    const int X = static_cast<int>(x * c - y * s + static_cast<float>(e.centerX));
    const int Y = static_cast<int>(y * c + x * s + static_cast<float>(e.centerY));
    x0 = k ? std::min(x0, X) : X;
    x1 = k ? std::max(x1, X) : X;
    y0 = k ? std::min(y0, Y) : Y;
    y1 = k ? std::max(y1, Y) : Y;
  }
  x0 = std::clamp(x0, 0, width - 1), x1 = std::clamp(x1, 0, width - 1);
  y0 = std::clamp(y0, 0, height - 1), y1 = std::clamp(y1, 0, height - 1);
  rect = {x0 - m, y0 - m, x1 - x0 + 2 * m, y1 - y0 + 2 * m};
  // Moving the corner to 0 keeps the width, so the far edge is cut only after the near one,
  // against the final x or y.
  if (rect.x < 0) rect.x = 0;
  if (rect.x + rect.width > width) rect.width = width - rect.x;
  if (rect.y < 0) rect.y = 0;
  if (rect.y + rect.height > height) rect.height = height - rect.y;
  ellipse = cv::RotatedRect(
      cv::Point2f(static_cast<float>(e.centerX - rect.x), static_cast<float>(e.centerY - rect.y)),
      cv::Size2f(static_cast<float>(2 * e.a), static_cast<float>(2 * e.b)),
      static_cast<float>(e.angle / std::numbers::pi * 180.0));
}

cv::Mat EyeEnhancement::DrawElleipseMask(const cv::RotatedRect& ellipse, cv::Size size, int k) {
  // A size without pixels gives no mask, an ellipse without a proper size draws nothing, and a blur
  // without a window (k below 1) leaves the drawn ellipse as it is.
  if (size.width < 1 || size.height < 1) return cv::Mat();
  cv::Mat mask = cv::Mat::zeros(size.height, size.width, CV_8UC1);
  if (ellipse.size.width >= 0.0f && ellipse.size.height >= 0.0f)
    cv::ellipse(mask, ellipse, cv::Scalar(255), -1, cv::LINE_8);
  // The blur turns the hard edge into a ramp about k pixels wide, which ContrastEnhancement uses
  // as its blending weight.
  if (k >= 1) cv::blur(mask, mask, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  return mask;
}

// Gives a third of the mean luma, counting each pixel with a non-zero mask equally whatever its
// weight, and at least 5. A mean of 120 gives 40, a mean of 12 gives 5.
int EyeEnhancement::CalcuateAverageY(const cv::Rect_<int>& rect, const cv::Mat& mask) {
  if (!frame || !maskInFrame(rect, mask, width, height)) return 10;  // as for a mask without a pixel
  long sum = 0, count = 0;
  for (int r = 0; r < mask.rows; ++r) {
    const uint8_t* m = mask.ptr<uint8_t>(r);
    for (int c = 0; c < mask.cols; ++c) {
      if (!m[c]) continue;
      sum += frame[static_cast<size_t>(step) * ((rect.x + c) + static_cast<size_t>(rect.y + r) * width)];
      ++count;
    }
  }
  if (mask.rows == 0 || count == 0) return 10;
  return std::max(static_cast<int>(sum / (3 * count)), 5);
}

void EyeEnhancement::ContrastEnhancement(const cv::Rect_<int>& rect, const cv::Mat& mask, double s,
                                         int threshold, unsigned char* skinMask, int* box) {
  if (!frame || !maskInFrame(rect, mask, width, height)) return;
  // The box edges are inclusive, and the skin mask is stored with the box width as its row length,
  // so the caller's mask must cover the whole box.
  const int boxW = box[1] - box[0] + 1;
  for (int r = 0; r < mask.rows; ++r) {
    const uint8_t* m = mask.ptr<uint8_t>(r);
    const int y = rect.y + r;
    for (int c = 0; c < mask.cols; ++c) {
      const int mu = m[c];
      if (mu == 0) continue;
      const int x = rect.x + c;
      unsigned char& Y = frame[static_cast<size_t>(x) + static_cast<size_t>(y) * width];
      // The target is a luma for any scale: below 0 (a scale under -1 on a bright pixel) it is 0,
      // and past 255 it is 255.
      int t;
      if (Y > threshold) {
        const double up = Y * (1.0 + s);
        t = up >= 255.0 ? 255 : up <= 0.0 ? 0 : static_cast<int>(up);
        if (x >= box[0] && x <= box[1] && y >= box[2] && y <= box[3]) {
          unsigned char& sm = skinMask[static_cast<size_t>(y - box[2]) * boxW + (x - box[0])];
          // Half the blend weight, at most 127, and the maximum keeps a stronger skin value that
          // is already there.
          sm = std::max<unsigned char>(sm, static_cast<unsigned char>(mu >> 1));
        }
      } else {
        const double down = Y * (1.0 - s);
        t = down <= 0.0 ? 0 : down >= 255.0 ? 255 : static_cast<int>(down);
      }
      // The weights add up to 255, so the result lies between the old luma and the target. With s
      // = 0.21, luma 100 above the threshold has the target 121; a mask of 128 gives (121 * 128 +
      // 127 * 100) / 255 = 110.
      Y = static_cast<unsigned char>((t * mu + (255 - mu) * Y) / 255);
    }
  }
}

namespace {

// The geometry of one eye, or unusable.
EyeGeometry eyeGeometry(EyeEnhancement& eye, const strGQFaceKeyPoint* points, const int* ids, int m) {
  EyeGeometry g;
  if (!eyeUsable(points, ids, eye.width, eye.height)) return g;
  int indices[4] = {ids[0], ids[1], ids[2], ids[3]};
  const _EllipseInfo e = eye.GetInitialElleipse(points, indices, kAxisFactor);
  // A pair of points less than 2 pixels apart truncates to a half-axis of 0 and ends here.
  if (e.a < 1 || e.b < 1 || !std::isfinite(e.angle)) return g;
  cv::Rect_<int> rect;
  eye.GetEllipseRect(e, kGrow, kDivisor, m, rect, g.ellipse);
  if (rect.width < 1 || rect.height < 1) return g;
  g.rect = rect;
  g.usable = true;
  return g;
}

}  // namespace

void EyeEnhancement::EyeContrastEnhancement(int* box, unsigned char* skinMask,
                                            const strGQFaceKeyPoint* points, int faceSize) {
  if (!initialised) {
    LUMESSE_LOGE(kSkinLogTag, "EyeEnhancement::EyeContrastEnhancement Object is not initialized properly\n");
    return;
  }
  if (!points) {
    LUMESSE_LOGE(kSkinLogTag, "EyeEnhancement::EyeContrastEnhancement keypoints error\n");
    return;
  }
  if (faceSize < 1) {
    LUMESSE_LOGE(kSkinLogTag, "EyeEnhancement::EyeContrastEnhancement face_width error: %d\n", faceSize);
    return;
  }
  int m, k;
  marginAndBlur(faceSize, m, k);
  const EyeGeometry eyes[2] = {eyeGeometry(*this, points, kLeftEye, m),
                               eyeGeometry(*this, points, kRightEye, m)};
  cv::Mat masks[2];
  int thresholds[2] = {10, 10};
  // Masks and thresholds of both eyes come first: if the rectangles overlap, writing one eye would
  // otherwise shift the mean of the other.
  for (int i = 0; i < 2; ++i) {
    if (!eyes[i].usable) continue;
    masks[i] = DrawElleipseMask(eyes[i].ellipse, eyes[i].rect.size(), k);
    thresholds[i] = CalcuateAverageY(eyes[i].rect, masks[i]);
  }
  // Each level adds 0.015 to a base of 0.09: level 1 gives 0.105, level 8 gives 0.21.
  const double s = level * 0.12 * 0.125 + 0.09;
  for (int i = 0; i < 2; ++i) {
    if (eyes[i].usable) ContrastEnhancement(eyes[i].rect, masks[i], s, thresholds[i], skinMask, box);
  }
}

void lumesse::eyeWorkRects(int width, int height, const strGQFaceKeyPoint* points, int faceSize,
                           cv::Rect rects[2]) {
  // The geometry reads only width and height of the object, so the probe needs no Init and no
  // frame. The points are read without a null check here, unlike in EyeContrastEnhancement.
  EyeEnhancement probe;
  probe.width = width;
  probe.height = height;
  int m, k;
  marginAndBlur(faceSize < 1 ? 1 : faceSize, m, k);
  const int* ids[2] = {kLeftEye, kRightEye};
  for (int i = 0; i < 2; ++i) {
    const EyeGeometry g = eyeGeometry(probe, points, ids[i], m);
    rects[i] = g.usable ? g.rect : cv::Rect();
  }
}

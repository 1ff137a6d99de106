// Detector state, set-up, scaled sampling and the jaw ellipse.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "beauty/skin/skin_common.h"
#include "beauty/skin/skin_detect.h"

using lumesse::kSkinLogTag;

namespace {

// Chooses a sampling step for a face, checks the frame, face box and landmarks, and stores the
// scaled sizes and box that the later passes share. Init_Preview and Init_Capture differ in how
// they pick the step, then both hand over to initCommon, which also reports which way the face is
// turned. SetInitialMask_ELLIPSE paints a filled ellipse, fitted to the jaw points, into a mask in
// scaled coordinates. It relies on the stored step and box, so an initialisation must have
// returned true before it runs.
constexpr int kMinFaceSize = 10;
constexpr int kMinImageSize = 10;
constexpr int kMinScaledRoi = 5;

}  // namespace

SKINDETECTBLOCK::SKINDETECTBLOCK()
    : scale(2),
      scaledFaceSize(0),
      frameWidth(0),
      frameHeight(0),
      scaledWidth(0),
      scaledHeight(0),
      roiLeft(0),
      roiRight(0),
      roiTop(0),
      roiBottom(0),
      erodeSize(1),
      blurSize(1) {
  std::memset(skinHist, 0, sizeof(skinHist));
  std::memset(nonSkinHist, 0, sizeof(nonSkinHist));
}

SKINDETECTBLOCK::~SKINDETECTBLOCK() = default;

bool SKINDETECTBLOCK::Init_Preview(int width, int height, int faceSize, int& orientation,
                                   strGQFaceKeyPoint* points, int* faceBox) {
  // The step doubles where the scaled face would pass 109: 218 / 2 = 109 but 219 / 4 = 54, and 436
  // / 4 = 109 but 437 / 8 = 54.
  if (faceSize >= 437) {
    scale = 8;
  } else if (faceSize >= 219) {
    scale = 4;
  } else if (faceSize <= kMinFaceSize) {
    LUMESSE_LOGE(kSkinLogTag, "ERROR : Face size is smaller than %d\n", kMinFaceSize);
    return false;
  } else {
    scale = 2;
  }
  return initCommon(width, height, faceSize, orientation, points, faceBox, true);
}

bool SKINDETECTBLOCK::Init_Capture(int width, int height, int faceSize, int& orientation,
                                   strGQFaceKeyPoint* points, int* faceBox) {
  if (faceSize <= kMinFaceSize) {
    LUMESSE_LOGE(kSkinLogTag, "ERROR : Face size is smaller than %d\n", kMinFaceSize);
    return false;
  }
  // Here the step grows with the face and has no upper limit, so the scaled face does not fall
  // below 109 once the face reaches 218: 326 gives step 2 and size 163, 327 gives step 3 and size
  // 109.
  scale = faceSize >= 218 ? faceSize / 109 : 2;
  return initCommon(width, height, faceSize, orientation, points, faceBox, false);
}

bool SKINDETECTBLOCK::initCommon(int width, int height, int faceSize, int& orientation,
                                 strGQFaceKeyPoint* points, int* faceBox, bool preview) {
  if (width < kMinImageSize || height < kMinImageSize) {
    LUMESSE_LOGE(kSkinLogTag, "ERROR : Image size is smaller than %d\n", kMinImageSize);
    return false;
  }
  const int s = scale;
  // Fields are overwritten from here on, before the box and landmark checks, so a false return can
  // leave new sizes beside an old box.
  frameWidth = width;
  frameHeight = height;
  scaledWidth = width / s;
  scaledHeight = height / s;
  scaledFaceSize = faceSize / s;
  // The box comes as left, right, top, bottom in frame pixels; right and bottom must themselves be
  // valid pixel indices.
  const int left = faceBox[0], right = faceBox[1], top = faceBox[2], bottom = faceBox[3];
  if (right >= width || bottom >= height || top < 0 || left < 0) {
    LUMESSE_LOGE(kSkinLogTag, "ERROR : ROI region\n");
    return false;
  }
  roiLeft = left / s;
  roiRight = right / s;
  roiTop = top / s;
  roiBottom = bottom / s;
  if (roiBottom < kMinScaledRoi || roiRight < kMinScaledRoi) {
    LUMESSE_LOGE(kSkinLogTag, "ERROR : ROI region is smaller than %d\n", kMinScaledRoi);
    return false;
  }
  // A capture skips this block and keeps the kernel sizes the object already had, which are 1
  // after construction.
  if (preview) {
    const double f = scaledFaceSize;
    const double e = f * 5.0 / 109.0 + 0.5;
    erodeSize = e < 1.0 ? 1 : static_cast<int>(e);
    const double b = f * 7.0 / 109.0 + 0.5;
    // Setting the low bit keeps the size odd, so the kernel has a centre pixel: a scaled face of
    // 90 gives 6.28, cut to 6, then 7.
    blurSize = b < 3.0 ? 3 : (static_cast<int>(b) | 1);
  }
  for (int i = 0; i < kContourPointCount; ++i) {
    const strGQFaceKeyPoint p = points[i];
    if (p.x > width || p.x < 0 || p.y < 0 || p.y > height) {
      LUMESSE_LOGE(kSkinLogTag, "ERROR : keypoints\n");
      return false;
    }
  }
  const int dx = points[landmark::kNoseBridgeTop].x - points[landmark::kUpperLipTop].x;
  const int dy = points[landmark::kNoseBridgeTop].y - points[landmark::kUpperLipTop].y;
  // The vector from upper lip to nose bridge points to the top of the head, and its longer axis
  // decides; a tie counts as sideways. With the bridge at (100, 80) and the lip at (102, 140), dx
  // is -2 and dy is -60, so the face is upright. The output is written only when all checks have
  // passed.
  if (std::abs(dx) >= std::abs(dy)) {
    orientation = dx < 0 ? kFrameTopsLeft : kFrameTopsRight;
  } else {
    orientation = dy < 0 ? kFrameUpright : kFrameUpsideDown;
  }
  return true;
}

bool SKINDETECTBLOCK::drawJawEllipse(int o, const strGQFaceKeyPoint* points, cv::Mat& image) const {
  const int s = scale;
  // The margin is about a eleventh of the scaled face and at least 2: size 109 gives 2180 / 218 =
  // 10.
  const int m = 20 * scaledFaceSize < 436 ? 2 : (20 * scaledFaceSize) / 218;
  const int r0 = m > roiTop ? 0 : roiTop - m;
  const int r1 = roiBottom > scaledHeight - m ? scaledHeight : roiBottom + m;
  const int c0 = m > roiLeft ? 0 : roiLeft - m;
  const int c1 = roiRight > scaledWidth - m ? scaledWidth : roiRight + m;
  if (r1 <= r0 || c1 <= c0) return false;
  // Only the box widened by the margin and cut to the scaled image is reset; mask pixels beyond it
  // keep their old values.
  image(cv::Rect(c0, r0, c1 - c0, r1 - r0)).setTo(0);

  // Jaw points pushed out by the margin on their outer side, per orientation.
  auto px = [&](int k) { return points[k].x / s; };
  auto py = [&](int k) { return points[k].y / s; };
  cv::Mat pts(10, 2, CV_32S);
  auto put = [&](int row, int x, int y) {
    pts.at<int>(row, 0) = x;
    pts.at<int>(row, 1) = y;
  };
  // Reflecting the chin through the nose bridge gives a point on the forehead side, where the jaw
  // contour has none. Only the coordinate across the face is used below; the other comes from the
  // box edge.
  const int mirrorX = (2 * points[landmark::kNoseBridgeTop].x - points[landmark::kChin].x) / s;
  const int mirrorY = (2 * points[landmark::kNoseBridgeTop].y - points[landmark::kChin].y) / s;
  for (int j = 0; j < 9; ++j) {
    const int k = 26 + j;
    const int group = j / 3;  // 0: 26..28, 1: 29..31, 2: 32..34
    const int x = px(k), y = py(k);
    // For each orientation, the direction of the outer side of each group: 0 -x, 1 +y, 2 +x, 3 -y.
    static constexpr int kOuter[4][3] = {
        {1, 2, 3},  // tops left
        {0, 1, 2},  // upright
        {3, 0, 1},  // tops right
        {2, 3, 0},  // upside down (and any other code)
    };
    // The table is indexed by the orientation code itself, so its row order must follow the
    // numeric values of the kFrame constants.
    const int row = (o >= 0 && o <= 2) ? o : 3;
    switch (kOuter[row][group]) {
      case 0:
        put(j, std::max(x - m, roiLeft), y);
        break;
      case 1:
        put(j, x, std::min(y + m, roiBottom));
        break;
      case 2:
        put(j, std::min(x + m, roiRight), y);
        break;
      default:
        put(j, x, std::max(y - m, roiTop));
        break;
    }
  }
  switch (o) {
    case kFrameUpright:
      put(9, mirrorX, roiTop + m);
      break;
    case kFrameTopsLeft:
      put(9, roiLeft + m, mirrorY);
      break;
    case kFrameTopsRight:
      put(9, roiRight - m, mirrorY);
      break;
    default:
      put(9, mirrorX, roiBottom - m);
      break;
  }
  // The 10 x 2 integer matrix is read as ten points; fitEllipse needs at least five.
  const cv::RotatedRect fit = cv::fitEllipse(pts);
  // Collinear or coinciding points give no ellipse; such a face is not processed.
  const float limit = 4.0f * static_cast<float>(std::max(scaledWidth, scaledHeight));
  const bool finite = std::isfinite(fit.center.x) && std::isfinite(fit.center.y) &&
                      std::isfinite(fit.size.width) && std::isfinite(fit.size.height) &&
                      std::isfinite(fit.angle);
  if (!finite || !(fit.size.width >= 1.0f && fit.size.height >= 1.0f) || fit.size.width > limit ||
      fit.size.height > limit || std::fabs(fit.center.x) > limit || std::fabs(fit.center.y) > limit) {
    return false;
  }
  cv::ellipse(image, fit, cv::Scalar(255), -1, cv::LINE_8);

  auto clearRect = [&](int x0, int x1, int y0, int y1) {
    x0 = std::max(x0, c0);
    x1 = std::min(x1, c1);
    y0 = std::max(y0, r0);
    y1 = std::min(y1, r1);
    if (x1 > x0 && y1 > y0) image(cv::Rect(x0, y0, x1 - x0, y1 - y0)).setTo(0);
  };
  // Cuts the ellipse back to the box shrunk by the margin. With roiLeft 40 and a margin of 10,
  // columns 30 to 49 are cleared.
  clearRect(c0, roiLeft + m, r0, r1);
  clearRect(roiRight - m, c1, r0, r1);
  clearRect(c0, c1, r0, roiTop + m);
  clearRect(c0, c1, roiBottom - m, r1);
  return true;
}

bool SKINDETECTBLOCK::SetInitialMask_ELLIPSE(int orientation, strGQFaceKeyPoint* points, cv::Mat& ellipse) {
  return drawJawEllipse(orientation, points, ellipse);
}

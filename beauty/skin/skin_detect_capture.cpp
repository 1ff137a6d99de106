// Capture skin detection: landmark initial mask, histogram model, T-zone, spots, fade-out.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "beauty/skin/skin_common.h"
#include "beauty/skin/skin_detect.h"

namespace {

// Initial-mask values.
constexpr int kOuterFace = 220;
constexpr int kInnerFace = 255;
constexpr int kUpperFace = 200;  // neck rectangle, later the band between brows and temples
// The mask values are also labels: later steps test for exactly kNose and kEyesBrows, so these
// must differ from the other values, and the polygons must be filled without antialiasing, which
// would create values in between.
constexpr int kNose = 100;
constexpr int kMouth = 70;
constexpr int kEyesBrows = 50;

// Stays below kConfidentSkin, so a sample that Tzone raises does not pass the tests for confident
// skin.
constexpr int kTzoneValue = 160;
constexpr int kConfidentSkin = 200;
constexpr int kNoseCap = 128;
constexpr int kCaptureMaskBlur = 5;

void fillRows(cv::Mat& image, int x0, int x1, int y0, int y1, int value) {
  // The far edges x1 and y1 are excluded. Corners that are swapped or lie outside the image give
  // an empty rectangle, and nothing is drawn.
  const cv::Rect r = cv::Rect(x0, y0, x1 - x0, y1 - y0) & cv::Rect(0, 0, image.cols, image.rows);
  if (r.width > 0 && r.height > 0) image(r).setTo(value);
}

// A point 0.8 of the way from `from` beyond `base`, in double precision with one fused step.
double beyond(int base, int from, int to) { return std::fma(-0.8, static_cast<double>(to - from), base); }

// Adds the absolute 3 x 3 Sobel responses. All eight neighbours are read, so g must not lie on the
// plane's border. A step from 100 to 120 between columns gives gx = 20 + 40 + 20 = 80 and gy = 0,
// hence 80.
int sobelMagnitude(const uint8_t* luma, int stride, size_t g) {
  const uint8_t* up = luma + g - stride;
  const uint8_t* mid = luma + g;
  const uint8_t* down = luma + g + stride;
  const int gy = (down[-1] + 2 * down[0] + down[1]) - (up[-1] + 2 * up[0] + up[1]);
  const int gx = (up[1] + 2 * mid[1] + down[1]) - (up[-1] + 2 * mid[-1] + down[-1]);
  return std::abs(gx) + std::abs(gy);
}

}  // namespace

// Each fill overwrites the one before: neck rectangle, outer face, inner face. Only the scaled box
// is cleared; pixels outside it keep what they held, unless a polygon reaches them.
void SKINDETECTBLOCK::SetInitialMask_CONTOUR(int o, strGQFaceKeyPoint* points, cv::Mat& M) {
  const int s = scale;
  M(scaledBox()).setTo(0);
  auto q = [&](int k) { return cv::Point(points[k].x / s, points[k].y / s); };
  // The apex of the outer polygon lies beyond point 14, seen from point 30, by 0.8 of their
  // distance. With y = 200 at point 14, 353 at point 30 and s = 4, this is (200 - 122.4) / 4,
  // truncated to 19.
  int Fx = static_cast<int>(beyond(points[14].x, points[14].x, points[30].x) / s);
  int Fy = static_cast<int>(beyond(points[14].y, points[14].y, points[30].y) / s);
  const cv::Point TL(static_cast<int>(beyond(points[6].x, points[0].x, points[28].x)) / s,
                     static_cast<int>(beyond(points[6].y, points[0].y, points[28].y)) / s);
  const cv::Point TR(static_cast<int>(beyond(points[12].x, points[5].x, points[32].x)) / s,
                     static_cast<int>(beyond(points[12].y, points[5].y, points[32].y)) / s);
  const strGQFaceKeyPoint a = points[29], b = points[31];
  switch (o) {
    case kFrameUpright:
      // The extrapolated apex may overshoot, so it is held at the box edge on its side; the neck
      // rectangle runs from points 29 and 31 to the opposite edge. The other orientations do the
      // same along their own axis.
      Fy = std::max(Fy, roiTop);
      fillRows(M, a.x / s, b.x / s, std::min(a.y, b.y) / s, roiBottom, kUpperFace);
      break;
    case kFrameUpsideDown:
      Fy = std::min(Fy, roiBottom);
      fillRows(M, b.x / s, a.x / s, roiTop, std::max(a.y, b.y) / s, kUpperFace);
      break;
    case kFrameTopsLeft:
      Fx = std::max(Fx, roiLeft);
      fillRows(M, std::min(a.x, b.x) / s, roiRight, b.y / s, a.y / s, kUpperFace);
      break;
    case kFrameTopsRight:
      Fx = std::min(Fx, roiRight);
      fillRows(M, roiLeft, std::max(a.x, b.x) / s, a.y / s, b.y / s, kUpperFace);
      break;
    default:
      break;
  }
  lumesse::fillPolygon(M, {q(26), TL, cv::Point(Fx, Fy), TR, q(34)}, kOuterFace);
  lumesse::fillPolygon(
      M, {q(26), q(27), q(28), q(29), q(30), q(31), q(32), q(33), q(34), q(5), q(3), q(2), q(0)}, kInnerFace);
}

void SKINDETECTBLOCK::SetInitialMask_LD35(int o, strGQFaceKeyPoint* points, cv::Mat& M) {
  SetInitialMask_CONTOUR(o, points, M);
  const int s = scale;
  auto q = [&](int k) { return cv::Point(points[k].x / s, points[k].y / s); };
  const cv::Point noseMid((points[16].x + points[17].x) / (2 * s), (points[16].y + points[17].y) / (2 * s));
  // The features are stamped after the contour so that they replace its face values; the polygons
  // filled after the kNose one win where they overlap it.
  lumesse::fillPolygon(M, {q(0), q(1), q(2)}, kEyesBrows);
  lumesse::fillPolygon(M, {q(3), q(4), q(5)}, kEyesBrows);
  lumesse::fillPolygon(M, {q(18), q(17), q(19), noseMid}, kNose);
  lumesse::fillPolygon(M, {q(6), q(7), q(8), q(9)}, kEyesBrows);
  lumesse::fillPolygon(M, {q(10), q(11), q(12), q(13)}, kEyesBrows);
}

// Averages the quantised colour of the confident samples, then lifts to kTzoneValue those weaker
// samples inside the initial mask that are brighter than this average and whose chroma lies
// between it and grey. No value is lowered.
void SKINDETECTBLOCK::Tzone(int, uint8_t* quantised, cv::Mat& M, cv::Mat& P) {
  long sumY = 0, sumV = 0, sumU = 0, count = 0;
  for (int Y = roiTop; Y < roiBottom; ++Y) {
    const uint8_t* p = P.ptr<uint8_t>(Y);
    for (int X = roiLeft; X < roiRight; ++X) {
      if (p[X] <= kConfidentSkin) continue;
      const uint8_t* q = quantised + 3 * boxIndex(X, Y);
      sumY += q[0];
      sumV += q[1];
      sumU += q[2];
      ++count;
    }
  }
  // Without confident samples there is no mean to compare with and the divisions below would be by
  // zero, so P stays as it is.
  if (count == 0) return;
  const int mY = static_cast<int>(sumY / count), mV = static_cast<int>(sumV / count);
  const int mU = static_cast<int>(sumU / count);
  // Each window reaches from the skin's mean chroma to neutral grey (bin 32).
  const int loV = std::min(mV - 2, 30), hiV = std::max(mV + 2, 34);
  // A mean U bin of 26 gives the limits 24 and 34. The tests below are strict, so bins 25 to 33
  // pass.
  const int loU = std::min(mU - 2, 30), hiU = std::max(mU + 2, 34);
  for (int Y = roiTop; Y < roiBottom; ++Y) {
    const uint8_t* m = M.ptr<uint8_t>(Y);
    uint8_t* p = P.ptr<uint8_t>(Y);
    for (int X = roiLeft; X < roiRight; ++X) {
      if (m[X] == 0 || p[X] >= kTzoneValue) continue;
      const uint8_t* q = quantised + 3 * boxIndex(X, Y);
      if (q[0] > mY && loV < q[1] && q[1] < hiV && loU < q[2] && q[2] < hiU) p[X] = kTzoneValue;
    }
  }
}

bool SKINDETECTBLOCK::FadeOut_Ellipse(cv::Mat& P, int o, strGQFaceKeyPoint* points) {
  cv::Mat F(P.rows, P.cols, CV_8UC1);
  if (!drawJawEllipse(o, points, F)) return false;
  fadeOutByJaw(P, F);
  return true;
}

void SKINDETECTBLOCK::fadeOutByJaw(cv::Mat& P, cv::Mat& F) {
  // The kernel grows with the face: a scaled size of 16 gives 3, as 320 is at most 326, and 60
  // gives 1200 / 109 = 11.
  const int k = 20 * scaledFaceSize <= 326 ? 3 : 20 * scaledFaceSize / 109;
  cv::Mat roi = F(scaledBox());
  // Without BORDER_ISOLATED, OpenCV reads the parent plane around the view where it exists, so F
  // must also hold defined pixels just outside the box.
  cv::blur(roi, roi, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  for (int Y = roiTop; Y < roiBottom; ++Y) {
    const uint8_t* f = F.ptr<uint8_t>(Y);
    uint8_t* p = P.ptr<uint8_t>(Y);
    for (int X = roiLeft; X < roiRight; ++X) {
      if (p[X] != 0) p[X] = std::min(p[X], f[X]);
    }
  }
}

// The failure returns all come before the first write to skinMask, skinProbability, spotList and
// brightnessBand, so false leaves these unchanged.
bool SKINDETECTBLOCK::Run_SkinDetect(uint8_t* frame, int width, int height, int faceSize, int orientation,
                                     strGQFaceKeyPoint* points, uint8_t* skinMask, cv::Mat& skinProbability,
                                     int* faceBox, int* spotList, int& brightnessBand, int mode) {
  if (!Init_Capture(width, height, faceSize, orientation, points, faceBox)) return false;
  // The box edges are inclusive and ordered left, right, top, bottom: 100 to 299 is 200 pixels
  // wide.
  const int boxW = faceBox[1] - faceBox[0] + 1, boxH = faceBox[3] - faceBox[2] + 1;
  if (boxW < 1 || boxH < 1 || roiRight <= roiLeft || roiBottom <= roiTop) return false;
  // The fade-out ellipse is drawn first, so that a degenerate face writes nothing; it fades the
  // probability out at the end.
  cv::Mat jaw(scaledHeight, scaledWidth, CV_8UC1);
  if (!drawJawEllipse(orientation, points, jaw)) return false;
  cv::Mat M = cv::Mat::zeros(scaledHeight, scaledWidth, CV_8UC1);
  SetInitialMask_LD35(orientation, points, M);

  // The scaled box's samples, each written before it is read.
  const size_t samples = static_cast<size_t>(roiRight - roiLeft) * (roiBottom - roiTop);
  const std::unique_ptr<uint8_t[]> quantised(new uint8_t[3 * samples]), luma(new uint8_t[samples]);
  if (mode == 2) {
    ResizeQuantizYUV420(frame, quantised.get(), luma.get(), M);
  } else if (mode == 1) {
    ResizeQuantizYUV422(frame, quantised.get(), luma.get());
  } else {
    ResizeQuantizYUV444(frame, quantised.get(), luma.get());
  }
  Cal_Array3Non(quantised.get(), M);
  cv::Mat P = cv::Mat::zeros(scaledHeight, scaledWidth, CV_8UC1);
  int band = 0;
  ProbSkin3(quantised.get(), P, band);
  Tzone(orientation, quantised.get(), M, P);

  for (int Y = roiTop; Y < roiBottom; ++Y) {
    const uint8_t* m = M.ptr<uint8_t>(Y);
    uint8_t* p = P.ptr<uint8_t>(Y);
    for (int X = roiLeft; X < roiRight; ++X) {
      // This needs the labels that the polygons below paint over. It follows Tzone so that eyes
      // and brows end at 0 and the nose at 128 or less, even where Tzone lifted them to 160.
      if (m[X] == kEyesBrows) {
        p[X] = 0;
      } else if (m[X] == kNose) {
        p[X] = std::min<uint8_t>(p[X], kNoseCap);
      }
    }
  }
  const int s = scale;
  auto q = [&](int k) { return cv::Point(points[k].x / s, points[k].y / s); };
  lumesse::fillPolygon(M, {q(26), q(0), q(2), q(3), q(5), q(34)}, kUpperFace);
  lumesse::fillPolygon(M, {q(20), q(21), q(22), q(23)}, kMouth);

  // A face size of 600 at scale 4 gives 10. Below 15 * s pixels n is 0 and the search is skipped,
  // but the list's first entry is still reset.
  const int n = faceSize / (15 * s);
  if (n > 0) {
    Detect_Spot(P, n, M, luma.get(), spotList);
  } else {
    spotList[0] = 0;
  }
  // R is a view into P, so the blur and the later fade of P both reach the resized mask. Fading
  // last keeps the blur from spreading skin back over the faded edge.
  cv::Mat R = P(scaledBox());
  cv::blur(R, R, cv::Size(kCaptureMaskBlur, kCaptureMaskBlur), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  fadeOutByJaw(P, jaw);
  cv::Mat mask(boxH, boxW, CV_8UC1, skinMask);
  // The mask already has the requested size and type, so resize keeps its storage and writes
  // straight into skinMask.
  cv::resize(R, mask, cv::Size(boxW, boxH), 0, 0, cv::INTER_LINEAR);
  skinProbability = P;
  brightnessBand = band;
  return true;
}

// Needs M with its kEyesBrows and kNose labels still in place, before Run_SkinDetect's later
// polygons cover them.
void SKINDETECTBLOCK::SobelEdge_adapt35(uint8_t* luma, strGQFaceKeyPoint* points, cv::Mat& M, cv::Mat& P) {
  const int s = scale;
  const int ids[4] = {6, 12, 20, 22};
  int left = points[ids[0]].x / s, right = left, top = points[ids[0]].y / s, bottom = top;
  for (int id : ids) {
    left = std::min(left, points[id].x / s);
    right = std::max(right, points[id].x / s);
    top = std::min(top, points[id].y / s);
    bottom = std::max(bottom, points[id].y / s);
  }
  // Keep the measuring box inside the scaled image so that the 3 x 3 neighbourhood exists.
  const int my0 = std::max(top + 1, 1), my1 = std::min(bottom - 1, scaledHeight - 1);
  const int mx0 = std::max(left + 1, 1), mx1 = std::min(right - 1, scaledWidth - 1);
  long sum = 0, count = 0;
  for (int Y = my0; Y < my1; ++Y) {
    for (int X = mx0; X < mx1; ++X) {
      sum += sobelMagnitude(luma, scaledWidth, static_cast<size_t>(Y) * scaledWidth + X);
      ++count;
    }
  }
  // The mean edge strength between the four landmarks picks the thresholds. An empty measuring box
  // counts as 0 and takes the first set.
  const long E = count ? sum / count : 0;
  int low, high, offset;
  double slope;
  if (E <= 59) {
    low = 55, high = 165, slope = 4.0 / 55.0, offset = 188;
  } else if (E <= 90) {
    low = 110, high = 255, slope = 8.0 / 145.0, offset = 185;
  } else {
    low = 220, high = 255, slope = 8.0 / 35.0, offset = 141;
  }
  for (int Y = roiTop + 1; Y < roiBottom - 1; ++Y) {
    const uint8_t* m = M.ptr<uint8_t>(Y);
    uint8_t* p = P.ptr<uint8_t>(Y);
    for (int X = roiLeft + 1; X < roiRight - 1; ++X) {
      if (m[X] == kEyesBrows) {
        p[X] = 0;
        continue;
      }
      if (p[X] <= kConfidentSkin) continue;
      const int g = sobelMagnitude(luma, scaledWidth, static_cast<size_t>(Y) * scaledWidth + X);
      if (g > high) {
        p[X] = kConfidentSkin;
      } else if (g > low) {
        // In the first set, g = 110 gives 188 + 8 = 196, which replaces a higher probability.
        const int v = static_cast<int>(std::fma(static_cast<double>(g), slope, offset));
        if (v < p[X]) p[X] = static_cast<uint8_t>(v);
      }
      if (m[X] == kNose && p[X] >= 129) p[X] = kNoseCap;
    }
  }
}

void SKINDETECTBLOCK::FadeOut_ROI(cv::Mat& mask, int o) {
  const int L = roiLeft, R = roiRight, T = roiTop, B = roiBottom;
  // a and b are the ramp lengths in columns and rows, both shortened below by the empty lines
  // skipped at the chin side.
  int a = 20 * scaledFaceSize < 218 ? 2 : 20 * scaledFaceSize / 109;
  int b = (B - T) / 7;
  int leftStart = L, rightStart = R - 1, endCol = R, topStart = T, bottomStart = B - 1, endRow = B;
  auto columnHas = [&](int c) {
    for (int r = T; r < B; ++r) {
      if (mask.at<uint8_t>(r, c)) return true;
    }
    return false;
  };
  auto rowHas = [&](int r) {
    for (int c = L; c < R; ++c) {
      if (mask.at<uint8_t>(r, c)) return true;
    }
    return false;
  };
  switch (o) {
    case kFrameTopsLeft:
      b = std::max(b, 5);
      for (int c = R - 1; c > L; --c) {
        if (columnHas(c)) {
          rightStart = c, endCol = c + 1, a = a - (R - c - 1);
          break;
        }
      }
      break;
    case kFrameUpright:
      a = std::max(a, 5);
      for (int r = B - 1; r > T; --r) {
        if (rowHas(r)) {
          // With 70 rows b starts at 10; three empty rows at the bottom leave 7, so the ramp
          // starts at the last filled row and is steeper.
          bottomStart = r, endRow = r + 1, b = b - (B - r - 1);
          break;
        }
      }
      break;
    case kFrameTopsRight: {
      b = std::max(b, 5);
      int c = L;
      while (c < R && !columnHas(c)) ++c;
      if (c >= R) c = L;
      if (c == 0) {
        leftStart = 0, a = a + L;
      } else {
        leftStart = c - 1, a = a + L - c + 1;
      }
      break;
    }
    case kFrameUpsideDown: {
      a = std::max(a, 5);
      int r = T;
      while (r < B && !rowHas(r)) ++r;
      if (r >= B) r = T;
      if (r == 0) {
        topStart = 0, b = b + T;
      } else {
        topStart = r - 1, b = b + T - r + 1;
      }
      break;
    }
    default:
      break;
  }
  // The cap's rise per line: a = 5 gives 51, so the caps run 0, 51, 102, 153, 204, 255. A ramp
  // used up by skipped lines also gets 51, which avoids dividing by zero.
  const int hStep = a < 1 ? 51 : 255 / a;
  const int vStep = b < 1 ? 51 : 255 / b;
  const cv::Rect image(0, 0, mask.cols, mask.rows);
  auto limit = [&](int x, int y, int t) {
    if (!image.contains(cv::Point(x, y))) return;
    uint8_t& v = mask.at<uint8_t>(y, x);
    v = static_cast<uint8_t>(std::min<int>(v, t));
  };
  if (leftStart < rightStart && leftStart < endCol) {
    // Both sides move inwards together, starting from a cap of 0. Since limit takes the minimum,
    // corners covered by both passes keep the lower cap.
    for (int xl = leftStart, xr = rightStart, t = 0; xl < endCol && t < 256 && xr > leftStart;
         ++xl, --xr, t += hStep) {
      for (int y = topStart; y < endRow; ++y) {
        limit(xl, y, t);
        limit(xr, y, t);
      }
    }
  }
  if (topStart < bottomStart && topStart < endRow) {
    for (int yt = topStart, yb = bottomStart, t = 0; yt < endRow && t < 256 && yb > topStart;
         ++yt, --yb, t += vStep) {
      for (int x = leftStart; x < endCol; ++x) {
        limit(x, yt, t);
        limit(x, yb, t);
      }
    }
  }
}

// Preview skin detection: jaw ellipse, colour range around the face's mean, landmark stamps.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "beauty/skin/skin_common.h"
#include "beauty/skin/skin_detect.h"
#include "beauty/skin/skin_kernels.h"
#include "beauty/skin/upscale.h"

namespace {

constexpr int kSampleStep = 5;     // sampling box stride, in scaled pixels
constexpr int kChromaWindow = 15;  // half width of the accepted V and U windows
constexpr int kMinYStart = 80;     // the darkest sample never counts above this

// The ellipse blur; also the margin that the jaw ellipse clears around the box.
int ellipseBlurSize(int scaledFaceSize) {
  return 20 * scaledFaceSize <= 326 ? 3 : ((20 * scaledFaceSize / 109) | 1);
}

}  // namespace

void SKINDETECTBLOCK::ResizeY(uint8_t* frame, uint8_t* luma) {
  // The box and a one-pixel ring around it (where the image has one): the edge test at the box's
  // border reads its neighbours, sampled from the frame in the same way.
  const int s = scale;
  const int y0 = std::max(roiTop - 1, 0), y1 = std::min(roiBottom + 1, scaledHeight);
  const int x0 = std::max(roiLeft - 1, 0), x1 = std::min(roiRight + 1, scaledWidth);
  for (int Y = y0; Y < y1; ++Y) {
    const uint8_t* src = frame + static_cast<size_t>(s * Y + s / 2) * frameWidth + s / 2;
    uint8_t* dst = luma + static_cast<size_t>(Y) * scaledWidth;
    for (int X = x0; X < x1; ++X) dst[X] = src[s * X];
  }
}

void SKINDETECTBLOCK::CalAvr_box(int x0, int x1, int y0, int y1, int step, uint8_t* frame, int& meanY,
                                 int& meanV, int& meanU, int& minY) {
  // The box and step are the caller's: only the grid's points in the frame are visited, and a
  // stride below 1 has none.
  const int64_t stride = int64_t{step} * scale;
  const auto firstInFrame = [stride](int64_t from) {
    return from >= 0 ? from : from + (stride - 1 - from) / stride * stride;
  };
  const size_t chroma = static_cast<size_t>(frameWidth) * frameHeight;
  long sumY = 0, sumV = 0, sumU = 0, count = 0;
  minY = kMinYStart;
  // The last row of an odd height has no chroma row within the frame's width * height * 3 / 2 bytes.
  const int64_t rows = std::min(y1, 2 * (frameHeight >> 1)), cols = std::min(x1, frameWidth);
  for (int64_t y = stride < 1 ? rows : firstInFrame(y0); y < rows; y += stride) {
    for (int64_t x = firstInFrame(x0); x < cols; x += stride) {
      const int Y = frame[static_cast<size_t>(y) * frameWidth + x];
      const size_t c = chroma + static_cast<size_t>(y >> 1) * 2 * (frameWidth >> 1) + 2 * (x >> 1);
      sumY += Y;
      sumV += frame[c];
      sumU += frame[c + 1];
      minY = std::min(minY, Y);
      ++count;
    }
  }
  meanY = count ? static_cast<int>(sumY / count) : 0;
  meanV = count ? static_cast<int>(sumV / count) : 0;
  meanU = count ? static_cast<int>(sumU / count) : 0;
}

void SKINDETECTBLOCK::ProbSkin_Range(uint8_t* frame, cv::Mat& L, cv::Mat& E, int loV, int hiV, int loU,
                                     int hiU, int meanY, int minYLess1, cv::Mat& P) {
  const int half = blurSize / 2 + 1;
  const int zx0 = std::max(roiLeft - half, 0), zx1 = std::min(roiRight + half, scaledWidth);
  const int zy0 = std::max(roiTop - half, 0), zy1 = std::min(roiBottom + half, scaledHeight);
  if (zx1 > zx0 && zy1 > zy0) P(cv::Rect(zx0, zy0, zx1 - zx0, zy1 - zy0)).setTo(0);
  const lumesse::SkinRange range{std::max(minYLess1, 0), meanY < 191 ? meanY + 20 : 210, loV, hiV, loU, hiU};
  const int yEnd = std::min(roiBottom, scaledHeight - 2), xEnd = std::min(roiRight, scaledWidth - 2);
  const int xStart = std::max(roiLeft, 1);
  if (xEnd <= xStart) return;
  for (int Y = std::max(roiTop, 1); Y < yEnd; ++Y) {
    // For an even scale the pair of X lies s X bytes after that of X = 0.
    lumesse::skinRangeRow(L.ptr<uint8_t>(Y - 1), L.ptr<uint8_t>(Y), L.ptr<uint8_t>(Y + 1), E.ptr<uint8_t>(Y),
                          frame + chromaIndex(0, Y), scale, range, xStart, xEnd, P.ptr<uint8_t>(Y));
  }
}

void SKINDETECTBLOCK::SetRegion(cv::Mat& P, strGQFaceKeyPoint* points) {
  const int s = scale;
  auto q = [&](int k) { return cv::Point(points[k].x / s, points[k].y / s); };
  const cv::Point noseMid((points[16].x + points[17].x) / (2 * s), (points[16].y + points[17].y) / (2 * s));
  lumesse::fillPolygon(P, {q(20), q(21), q(22), q(23)}, 128);
  lumesse::fillPolygon(P, {q(6), q(7), q(8), q(9)}, 100);
  lumesse::fillPolygon(P, {q(10), q(11), q(12), q(13)}, 100);
  lumesse::fillPolygon(P, {q(0), q(1), q(2)}, 100);
  lumesse::fillPolygon(P, {q(3), q(4), q(5)}, 100);
  lumesse::fillPolygon(P, {q(18), q(17), q(19), noseMid}, 128);
}

bool SKINDETECTBLOCK::Run_SkinDetect_Preview(uint8_t* frame, int width, int height, int faceSize,
                                             int orientation, strGQFaceKeyPoint* points, uint8_t* skinMask,
                                             int* faceBox, uint8_t* colourWeights, int& meanV, bool colourOn,
                                             uint8_t* scratch) {
  if (!Init_Preview(width, height, faceSize, orientation, points, faceBox)) return false;
  const int boxW = faceBox[1] - faceBox[0] + 1, boxH = faceBox[3] - faceBox[2] + 1;
  const int shift = scale == 8 ? 3 : scale == 4 ? 2 : 1;
  const cv::Rect maskRect(roiLeft, roiTop, boxW >> shift, boxH >> shift);
  const cv::Rect image(0, 0, scaledWidth, scaledHeight);
  // A box smaller than one scaled pixel, one whose scaled box holds no pixel, or one that the scaled
  // image cannot hold, is not processed.
  if (maskRect.width < 1 || maskRect.height < 1 || (maskRect & image) != maskRect) return false;
  if (roiRight <= roiLeft || roiBottom <= roiTop) return false;

  const size_t plane = static_cast<size_t>(scaledWidth) * scaledHeight;
  cv::Mat E, L, P;
  if (scratch) {
    E = cv::Mat(scaledHeight, scaledWidth, CV_8UC1, scratch);
    L = cv::Mat(scaledHeight, scaledWidth, CV_8UC1, scratch + plane);
    P = cv::Mat(scaledHeight, scaledWidth, CV_8UC1, scratch + 2 * plane);
  } else {
    E.create(scaledHeight, scaledWidth, CV_8UC1);
    L.create(scaledHeight, scaledWidth, CV_8UC1);
    P.create(scaledHeight, scaledWidth, CV_8UC1);
  }
  if (!SetInitialMask_ELLIPSE(orientation, points, E)) return false;
  const int k = ellipseBlurSize(scaledFaceSize);
  cv::Mat roiE = E(scaledBox());
  cv::blur(roiE, roiE, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REFLECT_101);

  ResizeY(frame, L.data);
  const strGQFaceKeyPoint a = points[landmark::kLeftEyeLower], b = points[32];
  int meanY = 0, meanU = 0, minY = 0;
  int mV = 0;
  CalAvr_box(std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), kSampleStep,
             frame, meanY, mV, meanU, minY);
  const int loV = std::max(mV - kChromaWindow, 0), hiV = std::min(mV + kChromaWindow, 255);
  const int loU = std::max(meanU - kChromaWindow, 0), hiU = std::min(meanU + kChromaWindow, 255);
  ProbSkin_Range(frame, L, E, loV, hiV, loU, hiU, meanY, minY - 1, P);
  SetRegion(P, points);

  cv::Mat R = P(maskRect);
  if (erodeSize > 1) {
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(erodeSize, erodeSize));
    cv::erode(R, R, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  }
  if (blurSize > 1) cv::blur(R, R, cv::Size(blurSize, blurSize), cv::Point(-1, -1), cv::BORDER_REFLECT_101);

  cv::Mat mask(boxH, boxW, CV_8UC1, skinMask);
  lumesse::upscaleMaskInto(R, scale, mask);
  if (colourOn) {
    cv::Mat weights(boxH, boxW, CV_8UC1, colourWeights);
    lumesse::upscaleMaskInto(E(maskRect), scale, weights);
  }
  meanV = mV;
  return true;
}

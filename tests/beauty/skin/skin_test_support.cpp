/*
 * Builds the inputs of the skin tests: landmark sets, NV21 pictures that match them, and the
 * FaceInformation block that points at them. Synthetic landmarks come from a template that is
 * scaled, turned and rounded; paintFace then draws skin, texture and features straight into the
 * frame's bytes, using those same points as polygon corners. The portrait route converts an image
 * file to NV21 and pairs it with fixed points instead. Log capture is separate: it redirects the
 * process's log sink into a vector for the lifetime of one object.
 */
#include "skin_test_support.h"

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

namespace skin_test {
namespace {

// A frontal face in units of its jaw width, centred between the two temples (points 26 and 34).
constexpr double kTemplate[35][2] = {
    {-0.39, -0.15}, {-0.25, -0.19}, {-0.10, -0.17}, {0.10, -0.17}, {0.25, -0.19}, {0.39, -0.15},
    {-0.32, -0.03}, {-0.22, -0.06}, {-0.12, -0.02}, {-0.22, 0.00}, {0.12, -0.02}, {0.22, -0.06},
    {0.32, -0.03},  {0.22, 0.00},   {0.00, -0.03},  {0.00, 0.09},  {0.00, 0.20},  {0.00, 0.29},
    {-0.13, 0.27},  {0.13, 0.27},   {-0.19, 0.42},  {0.00, 0.38},  {0.19, 0.42},  {0.00, 0.53},
    {0.00, 0.42},   {0.00, 0.46},   {-0.50, 0.00},  {-0.50, 0.10}, {-0.40, 0.51}, {-0.22, 0.68},
    {0.00, 0.75},   {0.22, 0.68},   {0.40, 0.51},   {0.50, 0.10},  {0.50, 0.00}};

// Hand-placed on the Debian portrait (512 x 600), looking at it.
constexpr int kPortrait[35][2] = {{180, 176}, {215, 170}, {245, 172}, {282, 171}, {312, 168}, {340, 174},
                                  {197, 190}, {220, 182}, {242, 191}, {220, 196}, {285, 189}, {305, 180},
                                  {327, 186}, {305, 194}, {262, 190}, {262, 215}, {265, 235}, {265, 252},
                                  {240, 245}, {292, 245}, {237, 277}, {267, 270}, {302, 276}, {267, 290},
                                  {267, 277}, {267, 280}, {160, 190}, {165, 230}, {182, 280}, {220, 315},
                                  {265, 327}, {310, 315}, {345, 280}, {360, 230}, {365, 190}};

std::vector<cv::Point> poly(const std::array<strGQFaceKeyPoint, 35>& p, std::initializer_list<int> ids) {
  std::vector<cv::Point> out;
  for (int i : ids) out.emplace_back(p[i].x, p[i].y);
  return out;
}

// The user pointer must be the vector registered with this sink. Each line is copied into a
// string, so the text need not outlive the call.
void logSink(int, const char*, const char* text, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(text);
}

}  // namespace

std::array<strGQFaceKeyPoint, 35> syntheticFace(double cx, double cy, double size, int orientation, int w,
                                                int h) {
  std::array<strGQFaceKeyPoint, 35> out{};
  for (int i = 0; i < 35; ++i) {
    // The shift comes before the turn, so it follows the face: the centre ends up 0.2 jaw widths
    // below the temple line in every orientation.
    const double x = kTemplate[i][0] * size, y = kTemplate[i][1] * size - 0.2 * size;
    double X = x, Y = y;
    switch (orientation) {
      // With size 200 the chin (point 30) has y = 0.75 * 200 - 40 = 110; here it lands at (cx +
      // 110, cy), right of the centre.
      case 0:
        X = y, Y = -x;
        break;  // tops to the left
      case 2:
        X = -y, Y = x;
        break;  // tops to the right
      case 3:
        X = -x, Y = -y;
        break;  // upside down
      default:
        break;
    }
    out[i] = {static_cast<int>(std::lround(cx + X)), static_cast<int>(std::lround(cy + Y))};
    // The upper bounds are inclusive, so a clamped point may equal w or h, one past the last
    // pixel. With w at 0 points stay unclamped.
    if (w > 0) out[i].x = std::clamp(out[i].x, 0, w), out[i].y = std::clamp(out[i].y, 0, h);
  }
  return out;
}

void paintFace(Nv21& frame, const std::array<strGQFaceKeyPoint, 35>& p, uint8_t skinY, uint8_t skinV,
               uint8_t skinU, unsigned seed) {
  const int w = frame.width, h = frame.height;
  cv::Mat Y(h, w, CV_8UC1, frame.data());
  // Both Mats are views of the frame's own bytes, so drawing changes the frame. Width must be even
  // for the chroma rows to line up with the buffer.
  cv::Mat chroma(h / 2, w / 2, CV_8UC2, frame.data() + static_cast<size_t>(w) * h);
  // One VU pair covers 2 x 2 luma pixels, so corners are halved for chroma: (101, 57) becomes (50,
  // 28).
  auto both = [&](const std::vector<cv::Point>& pts, uint8_t y, uint8_t v, uint8_t u) {
    cv::fillPoly(Y, std::vector<std::vector<cv::Point>>{pts}, cv::Scalar(y));
    std::vector<cv::Point> half;
    for (const cv::Point& q : pts) half.emplace_back(q.x / 2, q.y / 2);
    cv::fillPoly(chroma, std::vector<std::vector<cv::Point>>{half}, cv::Scalar(v, u));
  };
  // Face: the jaw line closed over the forehead.
  std::vector<cv::Point> face = poly(p, {26, 27, 28, 29, 30, 31, 32, 33, 34});
  // Mirrors the chin through point 14 to get the forehead, which has no landmark. With 14 at y =
  // 100 and the chin at y = 178, the top is at y = 22. Only landmarks are used, so it works for
  // turned faces too.
  const cv::Point top(2 * p[14].x - p[30].x, 2 * p[14].y - p[30].y);
  face.emplace_back((p[34].x + top.x) / 2, (p[34].y + top.y) / 2);
  face.push_back(top);
  face.emplace_back((p[26].x + top.x) / 2, (p[26].y + top.y) / 2);
  both(face, skinY, skinV, skinU);
  // Skin texture: fine luma noise inside the face.
  cv::Mat faceMask = cv::Mat::zeros(h, w, CV_8UC1);
  cv::fillPoly(faceMask, std::vector<std::vector<cv::Point>>{face}, cv::Scalar(255));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Random numbers are drawn only for masked pixels, in row order, so the same points and seed
      // repeat the texture. Saturation keeps bright skin from wrapping: 250 + 12 gives 255.
      if (faceMask.at<uint8_t>(y, x)) Y.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(skinY + noise(rng));
    }
  }
  // Features go on after the noise, which would otherwise overwrite their luma.
  both(poly(p, {0, 1, 2}), 40, 128, 128);
  both(poly(p, {3, 4, 5}), 40, 128, 128);
  both(poly(p, {6, 7, 8, 9}), 30, 128, 128);
  both(poly(p, {10, 11, 12, 13}), 30, 128, 128);
  both(poly(p, {20, 21, 22, 23}), 90, 200, 110);  // red lips
}

bool loadPortrait(Nv21& frame, std::array<strGQFaceKeyPoint, 35>& points) {
  const cv::Mat bgr = cv::imread("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg");
  // Returns before either output is written, so callers must check the result.
  if (bgr.empty()) return false;
  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  const int w = bgr.cols, h = bgr.rows;
  frame = Nv21(w, h);
  std::copy(i420.data, i420.data + static_cast<size_t>(w) * h, frame.data());
  const uint8_t* u = i420.data + static_cast<size_t>(w) * h;
  // I420 stores the whole U plane before V, a quarter of the luma size each; NV21 wants V first in
  // each pair. For 512 x 600, U starts at byte 307200 and V at 384000.
  const uint8_t* v = u + static_cast<size_t>(w) * h / 4;
  for (size_t i = 0; i < static_cast<size_t>(w) * h / 4; ++i) {
    frame.bytes[static_cast<size_t>(w) * h + 2 * i] = v[i];
    frame.bytes[static_cast<size_t>(w) * h + 2 * i + 1] = u[i];
  }
  for (int i = 0; i < 35; ++i) points[i] = {kPortrait[i][0], kPortrait[i][1]};
  return true;
}

// The old threshold is read before the body lowers it. The sink keeps the address of lines, so the
// object must stay where it is while alive.
LogCapture::LogCapture() : threshold_(lumesse::platform::logThreshold()) {
  lumesse::platform::setLogThreshold(lumesse::platform::kLogDebug);
  lumesse::platform::setLogSink(logSink, &lines);
}

LogCapture::~LogCapture() {
  // Detached before lines is destroyed, so no later message reaches a dead vector. An earlier sink
  // is not put back, so captures should not nest.
  lumesse::platform::setLogSink(nullptr, nullptr);
  lumesse::platform::setLogThreshold(threshold_);
}

FaceInformation faceBlock(int w, int h, std::vector<std::array<strGQFaceKeyPoint, 35>>& faces,
                          std::vector<std::array<strGQFaceKeyPoint, 13>>& keys) {
  FaceInformation block{};
  block.width = w;
  block.height = h;
  block.numFaces = static_cast<int>(faces.size());
  // Sized before any pointer is taken, since growing could move the elements. The block owns
  // nothing: faces and keys must outlive it and keep their size.
  keys.resize(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) {
    block.landmarks[i].points = faces[i].data();
    block.landmarks[i].keyPoints13 = keys[i].data();
    block.landmarks[i].view = kHeadPoseFrontal;
    block.landmarks[i].numPoints = kContourPointCount;
  }
  return block;
}

}  // namespace skin_test

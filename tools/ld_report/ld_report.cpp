// Landmark accuracy report: measures the landmark front end on the check faces of a corpus, each
// scaled so that its face box is about 200 pixels wide, and exits non-zero when a figure misses.
// With --validation it measures the same cases on the held-out part of the training folders (one
// file in ten by a hash of its name, which the trainers leave out), so that recipes are chosen
// there and the check faces are read only to report.
//
//   ld_report <corpus folder> [--models FOLDER] [--face-models FOLDER] [--overlays FOLDER]
//             [--label-boxes] [--validation] [--threads N] [--verbose] [--limit N] [--only I]
//
// Boxes come from the face detector where it finds the face, else from the labels (the box the
// detector is trained to give); a detector model that does not load stops the report, unless
// --label-boxes asks for the label boxes throughout.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Landmark_Tracker/face_detection/face_detect.h"
#include "Landmark_Tracker/landmark/landmark_detect.h"
#include "common/face_records.h"
#include "platform/log.h"
#include "platform/model_paths.h"
#include "tools/corpus/corpus.h"
#include "tools/corpus/face_frame.h"
#include "tools/corpus/held_out.h"

namespace {

namespace corpus = lumesse::corpus;
using corpus::Point;

constexpr float kBoxWidth = 200.0f;
constexpr int kTrackFrames = 30;

struct Options {
  std::string corpus;
  std::string models = lumesse::platform::landmarkModelDir();
  std::string faceModels = lumesse::platform::faceDetectorModelDir();
  std::string overlays;
  int limit = 0;
  int only = -1;            // measure this face alone
  bool labelBoxes = false;  // start from the label boxes even where the detector finds the face
  bool validation = false;  // measure on the held-out part of the training folders instead
  bool verbose = false;     // a line for every face
  int threads = 1;
};

// One check face scaled to the working size: grey plane, points and box in its pixels.
struct Scene {
  cv::Mat grey;
  std::vector<Point> points;   // 35 face points
  std::vector<Point> profile;  // 24 profile points when present
  corpus::FaceBox box;
  int view = 0;
  float yaw = 0.f, roll = 0.f;
};

struct Figure {
  std::string name;
  double value;
  double limit;
  bool atMost;  // value must be <= limit (else >=)
  bool pass() const { return atMost ? value <= limit : value >= limit; }
};

Point applyAffine(const cv::Matx23d& m, Point p) {
  return {static_cast<float>(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2)),
          static_cast<float>(m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2))};
}

// Scales a labelled face so that its box is kBoxWidth wide. Pixel centres map as x' = (x + .5) k - .5.
// A frame narrower than `minSides` box sides is widened by mirroring its edges, equally on both
// sides, so that a drifting face stays in view as long as in a wider photograph.
Scene makeScene(const cv::Mat& grey, const corpus::FaceSample& f, const corpus::MeanShapes& means,
                float minSides) {
  Scene s;
  const corpus::View v = corpus::viewOf(f);
  const corpus::FaceBox box = corpus::faceBox(f, v, means);
  const float k = kBoxWidth / box.side;
  cv::resize(grey, s.grey, cv::Size(), k, k, cv::INTER_LINEAR);
  const int padX = std::max(0, static_cast<int>(std::lround((minSides * kBoxWidth - s.grey.cols) / 2)));
  const int padY = std::max(0, static_cast<int>(std::lround((minSides * kBoxWidth - s.grey.rows) / 2)));
  if (padX > 0 || padY > 0)
    cv::copyMakeBorder(s.grey, s.grey, padY, padY, padX, padX, cv::BORDER_REFLECT_101);
  auto scale = [k, padX, padY](Point p) {
    return Point{(p.x + 0.5f) * k - 0.5f + static_cast<float>(padX),
                 (p.y + 0.5f) * k - 0.5f + static_cast<float>(padY)};
  };
  for (const Point& p : f.points) s.points.push_back(scale(p));
  if (f.hasProfile)
    for (const Point& p : f.profile) s.profile.push_back(scale(p));
  s.box = box;
  const Point c = scale({box.cx, box.cy});
  s.box.cx = c.x, s.box.cy = c.y, s.box.side = box.side * k;
  s.view = static_cast<int>(v);
  s.yaw = f.yaw, s.roll = f.roll;
  return s;
}

strGQFaceROI roiOf(const corpus::FaceBox& b, int view, int roll) {
  const int half = static_cast<int>(b.side / 2);
  strGQFaceROI r;
  r.left = static_cast<int>(b.cx) - half;
  r.right = static_cast<int>(b.cx) + half;
  r.top = static_cast<int>(b.cy) - half;
  r.bottom = static_cast<int>(b.cy) + half;
  r.facepose = view;
  r.faceroll = roll;
  return r;
}

float eyeDistance(const std::vector<Point>& p) {
  return std::hypot(p[landmark::kRightEyeOuter].x - p[landmark::kLeftEyeOuter].x,
                    p[landmark::kRightEyeOuter].y - p[landmark::kLeftEyeOuter].y);
}

// Mean distance of the 25 public points over the outer eye-corner distance.
double frontalError(const strGQFaceLandMark& lm, const std::vector<Point>& truth) {
  double e = 0;
  for (int i : landmark::kPreviewSubset)
    e += std::hypot(lm.points[i].x - truth[i].x, lm.points[i].y - truth[i].y);
  return e / landmark::kPreviewSubsetCount / eyeDistance(truth);
}

// The face cut out around its labelled and found points, 3 times larger: labels green, results red.
void drawOverlay(const std::string& path, const cv::Mat& grey, const strGQFaceLandMark& lm,
                 const std::vector<Point>& truth) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const Point& p : truth)
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  for (int i = 0; i < lm.numPoints; ++i) {
    const auto x = static_cast<float>(lm.points[i].x), y = static_cast<float>(lm.points[i].y);
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  const float m = 0.15f * std::max(x1 - x0, y1 - y0);
  const cv::Rect area =
      cv::Rect(cv::Point(cvFloor(x0 - m), cvFloor(y0 - m)), cv::Point(cvCeil(x1 + m), cvCeil(y1 + m))) &
      cv::Rect(0, 0, grey.cols, grey.rows);
  constexpr int k = 3;
  cv::Mat out;
  cv::resize(grey(area), out, cv::Size(), k, k, cv::INTER_LINEAR);
  cv::cvtColor(out, out, cv::COLOR_GRAY2BGR);
  auto at = [&](float x, float y) { return cv::Point(cvRound((x - area.x) * k), cvRound((y - area.y) * k)); };
  for (const Point& p : truth) cv::circle(out, at(p.x, p.y), 3, {0, 200, 0}, -1);
  for (int i = 0; i < lm.numPoints; ++i)
    cv::circle(out, at(lm.points[i].x, lm.points[i].y), 3, {0, 0, 255}, -1);
  cv::imwrite(path, out);
}

// The detector's box for the face: the detection that overlaps the label box best, if it overlaps
// it well; `out` is left alone otherwise.
bool detectorBox(CGQInterfaceFaceDetect* fd, Scene& s, strGQFaceROI& out) {
  if (fd == nullptr) return false;
  strGQFaceROI found{};
  const int n = fd->RunFaceDetection(s.grey.data, s.grey.cols, s.grey.rows, 100, 400, 2);
  double best = 0;
  for (int i = 0; i < n; ++i) {
    const strGQFaceROI& r = fd->m_pFaceROI[i];
    if (r.facepose != 0 || r.faceroll != 0) continue;
    const double l = std::max<double>(r.left, s.box.cx - s.box.side / 2),
                 t = std::max<double>(r.top, s.box.cy - s.box.side / 2);
    const double rr = std::min<double>(r.right, s.box.cx + s.box.side / 2),
                 b = std::min<double>(r.bottom, s.box.cy + s.box.side / 2);
    const double inter = std::max(0.0, rr - l) * std::max(0.0, b - t);
    const double uni = double(r.right - r.left) * (r.bottom - r.top) + s.box.side * s.box.side - inter;
    const double iou = inter / uni;
    if (iou > best) best = iou, found = r;
  }
  if (!(best > 0.4)) return false;
  out = found;
  return true;
}

struct Turned {
  cv::Mat grey;
  std::vector<Point> points;
  strGQFaceROI box;
  int orientation;
};

// The scene turned by quarter turns (image orientation 1 tops left, 2 tops right, 3 upside down) or
// rolled by 45 degrees (faceroll 1 counter-clockwise on screen, 7 clockwise).
Turned turned(const Scene& s, int orientation, int faceroll) {
  Turned t;
  t.orientation = orientation;
  cv::Matx23d m;
  const double w = s.grey.cols, h = s.grey.rows;
  if (faceroll != 0) {
    const cv::Mat r =
        cv::getRotationMatrix2D(cv::Point2f(s.box.cx, s.box.cy), faceroll == 1 ? 45.0 : -45.0, 1.0);
    m = cv::Matx23d(r);
    cv::warpAffine(s.grey, t.grey, r, s.grey.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  } else if (orientation == kImageTopsLeft) {
    m = cv::Matx23d(0, 1, 0, -1, 0, w - 1);
    cv::rotate(s.grey, t.grey, cv::ROTATE_90_COUNTERCLOCKWISE);
  } else if (orientation == kImageTopsRight) {
    m = cv::Matx23d(0, -1, h - 1, 1, 0, 0);
    cv::rotate(s.grey, t.grey, cv::ROTATE_90_CLOCKWISE);
  } else {
    m = cv::Matx23d(-1, 0, w - 1, 0, -1, h - 1);
    cv::rotate(s.grey, t.grey, cv::ROTATE_180);
  }
  for (const Point& p : s.points) t.points.push_back(applyAffine(m, p));
  const Point c = applyAffine(m, {s.box.cx, s.box.cy});
  corpus::FaceBox b = s.box;
  b.cx = c.x, b.cy = c.y;
  t.box = roiOf(b, 0, faceroll);
  return t;
}

// Landmark overlays of the clips, each frame scaled 3 times: the face found by the detector (any
// view) and then tracked, found again when the track is lost; the view is written on the frame.
void clipOverlays(const Options& opt, CGQInterfaceLandMarkDetect& lmd, CGQInterfaceFaceDetect* fd) {
  if (fd == nullptr) return;
  const std::string root = opt.corpus + "/clips/";
  for (const char* clip : {"head-turns-1", "head-turns-2"}) {
    const auto frames = corpus::listImages(root + clip);
    int slot = 0;
    bool tracking = false;
    strGQFaceROI box{};
    for (size_t k = 0; k < frames.size(); ++k) {
      cv::Mat grey = corpus::loadGrey(root + clip + "/" + frames[k]);
      cv::resize(grey, grey, cv::Size(), 3, 3, cv::INTER_LINEAR);
      if (tracking) tracking = lmd.trackLandmark(grey.data, grey.cols, grey.rows, &box, slot);
      if (!tracking) {
        const int n = fd->RunFaceDetection(grey.data, grey.cols, grey.rows, 100, grey.rows, 2);
        for (int i = 0; i < n && !tracking; ++i) {
          box = fd->m_pFaceROI[i];
          slot = 0;
          tracking = lmd.detectLandmark(grey.data, grey.cols, grey.rows, &box, &slot, 0);
        }
      }
      cv::Mat out;
      cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
      const char* views[] = {"frontal", "left profile", "right profile"};
      std::string label = "no face";
      if (tracking) {
        const strGQFaceLandMark& lm = *lmd.landmarks(slot);
        for (int i = 0; i < lm.numPoints; ++i)
          cv::circle(out, {lm.points[i].x, lm.points[i].y}, 4, {0, 0, 255}, -1);
        cv::rectangle(out, {box.left, box.top}, {box.right, box.bottom}, {0, 200, 0}, 2);
        if (lm.view >= 0 && lm.view <= 2) label = views[lm.view];
        label += " yaw " + std::to_string(lm.yaw).substr(0, 5);
      }
      cv::putText(out, label, {20, 50}, cv::FONT_HERSHEY_SIMPLEX, 1.5, {0, 255, 255}, 3);
      cv::imwrite(opt.overlays + "/" + clip + "_" + frames[k].substr(0, frames[k].size() - 4) + ".png", out);
    }
  }
}

// The pose and contour similarities of every tracking step (the trackers' debug lines), gathered
// per thread for the face it measures.
thread_local std::vector<float>* t_similarities = nullptr;
thread_local std::vector<float>* t_contourSimilarities = nullptr;
void similaritySink(int, const char* tag, const char* text, void*) {
  float v;
  if (t_similarities != nullptr && std::strcmp(tag, "VLC3DPoseASMRegressionTrackingCls") == 0 &&
      std::sscanf(text, "HOG SIM %f", &v) == 1)
    t_similarities->push_back(v);
  if (t_contourSimilarities != nullptr && std::strcmp(tag, "C3DFaceContourASMRegressionTrackingCls") == 0 &&
      std::sscanf(text, "SIM : %f", &v) == 1)
    t_contourSimilarities->push_back(v);
}

// What one face contributes to the figures.
struct FaceResult {
  bool frontal = false, profile = false;
  bool detected = false;  // started from the detector's box
  double boxDx = 0, boxDy = 0, boxSize = 0;
  double error = 1.0;  // frontal location error (1 when no frontal result)
  bool located = false, angles = false;
  double group[3] = {};  // jaw, eyes, nose and mouth
  // Found minus labelled position of each public point, in the face's frame (x along the line from
  // the left to the right outer eye corner, y at right angles to it, down the face), over the
  // outer eye-corner distance.
  std::array<Point, landmark::kPreviewSubsetCount> offset{};
  double yawDiff = 0, rollDiff = 0;
  std::vector<double> turned;
  double profileError = 1.0;
  bool tracked = false, held = false;
  // The preview set-up started from the detector's box and tracked on the same frame once.
  bool firstTried = false, firstHeld = false;
  float firstPose = 0, firstContour = 0;
  int lostAt = 0;  // frame at which the track was lost
  double trackEnd = 0;
  bool still = false;
  double stillMove = 0;
  bool bgTried = false, bgLost = false, flatTried = false, flatLost = false;
  double frameSides = 0;  // the scene's width and height over the box side, the smaller
  std::vector<float> trackSimilarity, backgroundSimilarity;  // with --verbose
};

// The faces to measure and the photographs that replace them.
struct Cases {
  std::string imageFolder;  // the CSV file names are relative to it
  std::vector<corpus::FaceSample> faces;
  std::string backgroundFolder;
  std::vector<std::string> backgrounds;
  float minFrameSides = 0;  // narrower scenes are widened to this many box sides
};

Cases casesOf(const Options& opt) {
  Cases c;
  c.imageFolder = opt.corpus + "/faces/";
  if (opt.validation) {
    // The held-out part of the training folders, which no model is trained on.
    for (const corpus::FaceSample& f : corpus::readFaceCsv(opt.corpus + "/faces/train.csv"))
      if (lumesse::corpus::isHeldOut(f.file)) c.faces.push_back(f);
    c.backgroundFolder = opt.corpus + "/backgrounds/train/";
    for (const std::string& b : corpus::listImages(c.backgroundFolder))
      if (lumesse::corpus::isHeldOut(b)) c.backgrounds.push_back(b);
    // The training crops frame a face more tightly (about 2.3 box sides) than the check
    // photographs (about 3.2): widened to the latter, a drifting face stays in view as long.
    c.minFrameSides = 3.2f;
  } else {
    c.faces = corpus::readFaceCsv(opt.corpus + "/faces/check.csv");
    c.backgroundFolder = opt.corpus + "/backgrounds/check/";
    c.backgrounds = corpus::listImages(c.backgroundFolder);
  }
  return c;
}

// The landmark front end in both set-ups and the face detector, one set per thread.
struct Engines {
  CGQInterfaceLandMarkDetect still;    // the capture set-up: all views, one slot
  CGQInterfaceLandMarkDetect tracker;  // the preview set-up: frontal models, stabiliser on
  CGQInterfaceFaceDetect detector;
  CGQInterfaceFaceDetect* fd = nullptr;
  bool init(const Options& opt) {
    std::vector<char> modelDir(opt.models.begin(), opt.models.end());
    modelDir.push_back('\0');
    std::vector<char> faceDir(opt.faceModels.begin(), opt.faceModels.end());
    faceDir.push_back('\0');
    if (!still.Init(true, modelDir.data(), kLandmarkLevelContour, 1, true) ||
        !tracker.Init(false, modelDir.data(), kLandmarkLevelContour, 1, true))
      return false;
    fd = detector.Init(10, false, false, faceDir.data()) ? &detector : nullptr;
    return true;
  }
};

FaceResult measureFace(const Options& opt, const Cases& cases, const corpus::MeanShapes& means, int i,
                       Engines& en) {
  FaceResult res;
  const corpus::FaceSample& f = cases.faces[i];
  std::mt19937 rng(7u + 7919u * static_cast<unsigned>(i));
  const cv::Mat grey = corpus::loadGrey(cases.imageFolder + f.file);
  Scene s = makeScene(grey, f, means, cases.minFrameSides);
  res.frontal = std::fabs(f.yaw) < 0.5f;
  res.frameSides = std::min(s.grey.cols, s.grey.rows) / s.box.side;
  res.profile = std::fabs(f.yaw) > 0.7f && f.hasProfile;
  CGQInterfaceLandMarkDetect& still = en.still;
  CGQInterfaceLandMarkDetect& tracker = en.tracker;
  if (res.frontal) {
    strGQFaceROI box = roiOf(s.box, 0, 0);
    if (!opt.labelBoxes && detectorBox(en.fd, s, box)) {
      res.detected = true;
      res.boxDx = ((box.left + box.right) / 2.0 - s.box.cx) / s.box.side;
      res.boxDy = ((box.top + box.bottom) / 2.0 - s.box.cy) / s.box.side;
      res.boxSize = (box.right - box.left) / s.box.side;
    }
    strGQFaceLandMark* lm = still.RunDetectLandMark(s.grey.data, s.grey.cols, s.grey.rows, &box, 0);
    res.located = lm != nullptr && lm->view == 0;

    res.error = res.located ? frontalError(*lm, s.points) : 1.0;
    if (res.located) {
      const float eye = eyeDistance(s.points);
      for (int g = 0; g < 3; ++g) {
        const int from = g == 0 ? 0 : (g == 1 ? 9 : 17), to = g == 0 ? 9 : (g == 1 ? 17 : 25);
        double ge = 0;
        for (int k = from; k < to; ++k) {
          const int q = landmark::kPreviewSubset[k];
          ge += std::hypot(lm->points[q].x - s.points[q].x, lm->points[q].y - s.points[q].y);
        }
        res.group[g] = ge / (to - from) / eye;
      }
      const Point& l = s.points[landmark::kLeftEyeOuter];
      const Point& r = s.points[landmark::kRightEyeOuter];
      const float ux = (r.x - l.x) / eye, uy = (r.y - l.y) / eye;
      for (int k = 0; k < landmark::kPreviewSubsetCount; ++k) {
        const int q = landmark::kPreviewSubset[k];
        const float dx = (lm->points[q].x - s.points[q].x) / eye,
                    dy = (lm->points[q].y - s.points[q].y) / eye;
        res.offset[k] = {dx * ux + dy * uy, dy * ux - dx * uy};
      }
    }
    if (!opt.overlays.empty() && lm != nullptr && res.error > 0.08)
      drawOverlay(opt.overlays + "/worst_" + std::to_string(i) + ".png", s.grey, *lm, s.points);
    if (lm != nullptr) {
      res.angles = true;
      res.yawDiff = std::fabs(lm->yaw - f.yaw);
      res.rollDiff = std::fabs(lm->roll - f.roll);
    }
    if (!opt.overlays.empty() && lm != nullptr && i < 40)
      drawOverlay(opt.overlays + "/frontal_" + std::to_string(i) + ".png", s.grey, *lm, s.points);

    for (const auto& [o, roll] :
         {std::pair{1, 0}, std::pair{2, 0}, std::pair{3, 0}, std::pair{0, 1}, std::pair{0, 7}}) {
      Turned t = turned(s, o, roll);
      strGQFaceLandMark* tl = still.RunDetectLandMark(t.grey.data, t.grey.cols, t.grey.rows, &t.box, o);
      res.turned.push_back(tl != nullptr && tl->view == 0 ? frontalError(*tl, t.points) : 1.0);
      if (!opt.overlays.empty() && tl != nullptr && i < 6)
        drawOverlay(opt.overlays + "/turned_" + std::to_string(i) + "_" + std::to_string(o) +
                        std::to_string(roll) + ".png",
                    t.grey, *tl, t.points);
    }

    // The first tracked frame after a detection from the detector's box, on the same frame.
    if (res.detected) {
      strGQFaceROI fb = box;
      fb.facepose = 0;
      int slot = 0;
      std::vector<float> pose, contour;
      t_similarities = &pose;
      if (tracker.detectLandmark(s.grey.data, s.grey.cols, s.grey.rows, &fb, &slot, kImageUpright)) {
        t_contourSimilarities = &contour;
        res.firstTried = true;
        res.firstHeld = tracker.trackLandmark(s.grey.data, s.grey.cols, s.grey.rows, &fb, slot);
        res.firstPose = pose.empty() ? 0.0f : pose.back();
        res.firstContour = contour.empty() ? 0.0f : contour.back();
        tracker.setZeroLandMark(slot);
      }
      t_similarities = t_contourSimilarities = nullptr;
    }

    // Drift, zoom and roll for 30 frames, through the preview set-up.
    strGQFaceROI tb = roiOf(s.box, 0, 0);
    int slot = 0;
    if (tracker.detectLandmark(s.grey.data, s.grey.cols, s.grey.rows, &tb, &slot, kImageUpright)) {
      res.tracked = true;
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      const double angle = u(rng) * std::numbers::pi, speed = 10.0 * std::fabs(u(rng));
      const double zoom = 1.0 + 0.01 * u(rng), turn = 1.0 * u(rng);
      cv::Matx23d m(1, 0, 0, 0, 1, 0);
      bool ok = true;
      cv::Mat frame;
      t_similarities = opt.verbose ? &res.trackSimilarity : nullptr;
      int k = 1;
      for (; k <= kTrackFrames && ok; ++k) {
        cv::Mat r = cv::getRotationMatrix2D(cv::Point2f(s.box.cx, s.box.cy), turn * k, std::pow(zoom, k));
        r.at<double>(0, 2) += speed * std::cos(angle) * k;
        r.at<double>(1, 2) += speed * std::sin(angle) * k;
        m = cv::Matx23d(r);
        cv::warpAffine(s.grey, frame, r, s.grey.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        ok = tracker.trackLandmark(frame.data, frame.cols, frame.rows, &tb, slot);
      }
      t_similarities = nullptr;
      if (ok) {
        res.held = true;
        std::vector<Point> truth;
        for (const Point& p : s.points) truth.push_back(applyAffine(m, p));
        res.trackEnd = frontalError(*tracker.landmarks(slot), truth);
      } else {
        res.lostAt = k - 1;
        if (!opt.overlays.empty() && lm != nullptr && res.lostAt <= 3)
          drawOverlay(opt.overlays + "/lost_" + std::to_string(i) + ".png", s.grey, *lm, s.points);
      }
    }

    // A still face with +-5 grey levels of noise.
    tb = roiOf(s.box, 0, 0);
    slot = 0;
    if (tracker.detectLandmark(s.grey.data, s.grey.cols, s.grey.rows, &tb, &slot, kImageUpright)) {
      std::vector<strGQFaceKeyPoint> last(tracker.landmarks(slot)->points,
                                          tracker.landmarks(slot)->points + 35);
      cv::Mat frame(s.grey.size(), CV_8U);
      std::uniform_int_distribution<int> noise(-5, 5);
      double moved = 0;
      int steps = 0;
      for (int k = 0; k < kTrackFrames; ++k) {
        for (int p = 0; p < static_cast<int>(s.grey.total()); ++p)
          frame.data[p] = cv::saturate_cast<uint8_t>(s.grey.data[p] + noise(rng));
        if (!tracker.trackLandmark(frame.data, frame.cols, frame.rows, &tb, slot)) break;
        const strGQFaceLandMark& cur = *tracker.landmarks(slot);
        for (int p = 0; p < cur.numPoints; ++p)
          moved += std::hypot(cur.points[p].x - last[p].x, cur.points[p].y - last[p].y);
        steps += cur.numPoints;
        std::copy(cur.points, cur.points + 35, last.begin());
      }
      res.still = steps > 0;
      if (res.still) res.stillMove = moved / steps;
    }

    // The face replaced by a background photograph, and by a flat frame.
    tb = roiOf(s.box, 0, 0);
    slot = 0;
    if (!cases.backgrounds.empty() &&
        tracker.detectLandmark(s.grey.data, s.grey.cols, s.grey.rows, &tb, &slot, kImageUpright)) {
      res.bgTried = true;
      cv::Mat bg =
          corpus::loadGrey(cases.backgroundFolder + cases.backgrounds[rng() % cases.backgrounds.size()]);
      cv::resize(bg, bg, s.grey.size(), 0, 0, cv::INTER_LINEAR);
      t_similarities = opt.verbose ? &res.backgroundSimilarity : nullptr;
      for (int k = 0; k < 3 && !res.bgLost; ++k)
        res.bgLost = !tracker.trackLandmark(bg.data, bg.cols, bg.rows, &tb, slot);
      t_similarities = nullptr;
    }
    tb = roiOf(s.box, 0, 0);
    slot = 0;
    if (tracker.detectLandmark(s.grey.data, s.grey.cols, s.grey.rows, &tb, &slot, kImageUpright)) {
      res.flatTried = true;
      cv::Mat flat(s.grey.size(), CV_8U, cv::Scalar(static_cast<double>(rng() % 256)));
      res.flatLost = !tracker.trackLandmark(flat.data, flat.cols, flat.rows, &tb, slot);
      tracker.setZeroLandMark(slot);
    }
  } else if (res.profile) {
    strGQFaceROI box = roiOf(s.box, s.view, 0);
    strGQFaceLandMark* lm =
        still.RunDetectLandMark(s.grey.data, s.grey.cols, s.grey.rows, &box, kImageUpright);
    if (lm != nullptr && lm->view == s.view && lm->numPoints == 24) {
      double e = 0;
      for (int p = 0; p < 24; ++p)
        e += std::hypot(lm->points[p].x - s.profile[p].x, lm->points[p].y - s.profile[p].y);
      res.profileError = e / (24 * 0.71 * s.box.side);
    }
    if (!opt.overlays.empty() && lm != nullptr && i < 150)
      drawOverlay(opt.overlays + "/profile_" + std::to_string(i) + ".png", s.grey, *lm, s.profile);
  }
  if (opt.verbose && res.frontal) {
    auto list = [](const std::vector<float>& v) {
      std::string t;
      char number[16];
      for (float x : v) {
        std::snprintf(number, sizeof number, " %.3f", static_cast<double>(x));
        t += number;
      }
      return t;
    };
    if (res.tracked && !res.held)
      std::fprintf(stderr, "  face %d track similarities%s\n", i, list(res.trackSimilarity).c_str());
    if (res.firstTried && !res.firstHeld)
      std::fprintf(stderr, "  face %d lost in the first frame: pose %.3f, contour %.3f\n", i,
                   static_cast<double>(res.firstPose), static_cast<double>(res.firstContour));
    if (res.bgTried && !res.bgLost)
      std::fprintf(stderr, "  face %d background similarities%s\n", i,
                   list(res.backgroundSimilarity).c_str());
  }
  if (opt.verbose && (res.frontal || res.profile))
    std::fprintf(stderr, "  face %d (%s): %s error %.2f%%%s%s\n", i, f.file.c_str(),
                 res.frontal ? (res.detected ? "detector box" : "label box") : "profile",
                 100 * (res.frontal ? res.error : res.profileError),
                 res.frontal && res.tracked && !res.held
                     ? (" lost at frame " + std::to_string(res.lostAt)).c_str()
                     : "",
                 res.bgTried && !res.bgLost ? ", held a background" : "");
  else if (res.frontal && res.error > 0.08)
    std::fprintf(stderr, "  face %d (%s): error %.1f%%\n", i, f.file.c_str(), 100 * res.error);
  return res;
}

int run(const Options& opt) {
  const Cases cases = casesOf(opt);
  const corpus::MeanShapes means =
      corpus::computeMeanShapes(corpus::readFaceCsv(opt.corpus + "/faces/train.csv"));
  const int threads = std::max(1, opt.threads);
  std::vector<std::unique_ptr<Engines>> engines;
  for (int t = 0; t < threads; ++t) {
    engines.push_back(std::make_unique<Engines>());
    if (!engines.back()->init(opt)) {
      std::fprintf(stderr, "ld_report: the landmark models in %s do not load\n", opt.models.c_str());
      return 1;
    }
    if (engines.back()->fd == nullptr && !opt.labelBoxes) {
      std::fprintf(stderr,
                   "ld_report: the face detector in %s does not load (--label-boxes goes without it)\n",
                   opt.faceModels.c_str());
      return 1;
    }
  }
  if (!opt.overlays.empty()) clipOverlays(opt, engines[0]->still, engines[0]->fd);
  lumesse::platform::setLogSink(similaritySink, nullptr);
  lumesse::platform::setLogThreshold(lumesse::platform::kLogDebug);

  const int count = opt.limit > 0 ? std::min<int>(opt.limit, static_cast<int>(cases.faces.size()))
                                  : static_cast<int>(cases.faces.size());
  std::vector<FaceResult> results(count);
  std::atomic<int> next{0}, done{0};
  // A face that cannot be measured (a photograph that does not read) ends the report with the
  // first such error and its message, from whichever thread it comes.
  std::exception_ptr failure;
  std::mutex failureLock;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      try {
        for (int i = next++; i < count; i = next++) {
          if (opt.only >= 0 && i != opt.only) continue;
          results[i] = measureFace(opt, cases, means, i, *engines[t]);
          if (++done % 100 == 0) std::fprintf(stderr, "  %d of %d faces\n", done.load(), count);
        }
      } catch (...) {
        next = count;
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
      }
    });
  for (auto& th : pool) th.join();
  if (failure) std::rethrow_exception(failure);

  std::vector<double> boxDx, boxDy, boxSize;  // detector boxes against the label boxes
  std::vector<double> groupErr[3], frames;
  std::vector<double> turnedCase[5];
  std::vector<double> frontal, turnedErr, profile, yawDiff, rollDiff, trackEnd, stillMove;
  int firstTried = 0, firstHeld = 0, firstPoseLow = 0;
  int frontalDetected = 0, held = 0, tracks = 0, bgLost = 0, bgTried = 0, flatLost = 0, flatTried = 0;
  for (const FaceResult& r : results) {
    if (r.profile) profile.push_back(r.profileError);
    if (!r.frontal) continue;
    if (r.detected) {
      ++frontalDetected;
      boxDx.push_back(r.boxDx);
      boxDy.push_back(r.boxDy);
      boxSize.push_back(r.boxSize);
    }
    frontal.push_back(r.error);
    frames.push_back(r.frameSides);
    if (r.located)
      for (int g = 0; g < 3; ++g) groupErr[g].push_back(r.group[g]);
    if (r.angles) {
      yawDiff.push_back(r.yawDiff);
      rollDiff.push_back(r.rollDiff);
    }
    turnedErr.insert(turnedErr.end(), r.turned.begin(), r.turned.end());
    for (size_t c = 0; c < r.turned.size() && c < 5; ++c) turnedCase[c].push_back(r.turned[c]);
    tracks += r.tracked;
    firstTried += r.firstTried;
    firstHeld += r.firstHeld;
    firstPoseLow += r.firstTried && r.firstPose < 0.5f;
    held += r.held;
    if (r.held) trackEnd.push_back(r.trackEnd);
    if (r.still) stillMove.push_back(r.stillMove);
    bgTried += r.bgTried;
    bgLost += r.bgLost;
    flatTried += r.flatTried;
    flatLost += r.flatLost;
  }
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 1.0 : s / v.size();
  };
  const double above10 = frontal.empty() ? 1.0 : std::count_if(frontal.begin(), frontal.end(), [](double e) {
                                                   return e > 0.10;
                                                 }) / double(frontal.size());
  std::printf("%s: %zu frontal faces (detector boxes for %d), %zu profiles, %d tracks\n",
              opt.validation ? "held-out training faces" : "check faces", frontal.size(), frontalDetected,
              profile.size(), tracks);
  auto spread = [&](const std::vector<double>& v) {
    const double m = mean(v);
    double q = 0;
    for (double x : v) q += (x - m) * (x - m);
    return std::sqrt(q / std::max<size_t>(1, v.size()));
  };
  if (boxDx.empty())
    std::printf("detector boxes against label boxes: no detector boxes\n");
  else
    std::printf(
        "detector boxes against label boxes: centre x %+.3f (sd %.3f), y %+.3f (sd %.3f), side %.3f (sd "
        "%.3f)\n",
        mean(boxDx), spread(boxDx), mean(boxDy), spread(boxDy), mean(boxSize), spread(boxSize));
  std::sort(frames.begin(), frames.end());
  if (!frames.empty())
    std::printf("frontal scenes: the smaller side over the box side %.2f, %.2f, %.2f (10%%, 50%%, 90%%)\n",
                frames[frames.size() / 10], frames[frames.size() / 2], frames[frames.size() * 9 / 10]);
  std::printf("frontal error by group: jaw %.4f, eyes %.4f, nose and mouth %.4f\n", mean(groupErr[0]),
              mean(groupErr[1]), mean(groupErr[2]));
  if (opt.verbose && !groupErr[0].empty()) {
    // Bias (mean offset) against spread (the mean distance from that bias) of each public point.
    std::printf("public points, offset along and across the eye line and spread (%% of the eye distance):\n");
    for (int k = 0; k < landmark::kPreviewSubsetCount; ++k) {
      double mx = 0, my = 0, sp = 0;
      int n = 0;
      for (const FaceResult& r : results)
        if (r.frontal && r.located) mx += r.offset[k].x, my += r.offset[k].y, ++n;
      mx /= n, my /= n;
      for (const FaceResult& r : results)
        if (r.frontal && r.located) sp += std::hypot(r.offset[k].x - mx, r.offset[k].y - my);
      std::printf("  point %2d: %+6.2f %+6.2f  spread %5.2f\n", landmark::kPreviewSubset[k], 100 * mx,
                  100 * my, 100 * sp / n);
    }
  }
  std::printf(
      "turned and rolled error by case: tops left %.4f, tops right %.4f, upside down %.4f, rolled %.4f and "
      "%.4f\n",
      mean(turnedCase[0]), mean(turnedCase[1]), mean(turnedCase[2]), mean(turnedCase[3]),
      mean(turnedCase[4]));
  std::printf(
      "first tracked frame after a detector box, the same frame: %d of %d held (%d under 0.5 in pose)\n",
      firstHeld, firstTried, firstPoseLow);
  const std::vector<Figure> figures = {
      {"frontal error, 25 points", mean(frontal), 0.029, true},
      {"frontal faces above 10%", above10, 0.015, true},
      {"turned and rolled faces error", mean(turnedErr), 0.036, true},
      {"profile error, 24 points", mean(profile), 0.08, true},
      {"yaw difference (rad)", mean(yawDiff), 0.07, true},
      {"roll difference (rad)", mean(rollDiff), 0.03, true},
      {"tracks held over 30 frames", tracks ? double(held) / tracks : 0.0, 0.96, false},
      {"error after 30 frames", mean(trackEnd), 0.04, true},
      {"still face, movement (px/frame)", mean(stillMove), 0.3, true},
      {"background: lost within 3 frames", bgTried ? double(bgLost) / bgTried : 0.0, 0.97, false},
      {"flat frame: lost at once", flatTried ? double(flatLost) / flatTried : 0.0, 1.0, false},
  };
  bool all = true;
  for (const Figure& f : figures) {
    std::printf("%-36s %8.4f  (%s %.4f)  %s\n", f.name.c_str(), f.value, f.atMost ? "<=" : ">=", f.limit,
                f.pass() ? "ok" : "MISSED");
    all = all && f.pass();
  }
  return all ? 0 : 1;
}

// Anything the report does not know stops it: a misspelt --validation must not measure the check
// faces instead, nor a lost --models the shipped models.
int usage(const std::string& complaint) {
  if (!complaint.empty()) std::fprintf(stderr, "%s\n", complaint.c_str());
  std::fprintf(
      stderr,
      "usage: ld_report <corpus folder> [--models FOLDER] [--face-models FOLDER] [--overlays FOLDER]\n"
      "       [--label-boxes] [--validation] [--threads N] [--verbose] [--limit N] [--only I]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--models" && i + 1 < argc)
      opt.models = std::string(argv[++i]) + "/";
    else if (a == "--face-models" && i + 1 < argc)
      opt.faceModels = std::string(argv[++i]) + "/";
    else if (a == "--overlays" && i + 1 < argc)
      opt.overlays = argv[++i];
    else if (a == "--label-boxes")
      opt.labelBoxes = true;
    else if (a == "--validation")
      opt.validation = true;
    else if (a == "--verbose")
      opt.verbose = true;
    else if (a == "--threads" && i + 1 < argc)
      opt.threads = std::atoi(argv[++i]);
    else if (a == "--only" && i + 1 < argc)
      opt.only = std::atoi(argv[++i]);
    else if (a == "--limit" && i + 1 < argc)
      opt.limit = std::atoi(argv[++i]);
    else if (opt.corpus.empty() && a.rfind("--", 0) != 0)
      opt.corpus = a;
    else
      return usage("ld_report: unknown argument, or one without its value: " + a);
  }
  if (opt.corpus.empty()) return usage("");
  try {
    return run(opt);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ld_report: %s\n", e.what());
    return 1;
  }
}

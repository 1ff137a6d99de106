// Measures what a host gets from the library on the corpus, and fails below the figures:
//
//   faces/check, |yaw| < 0.5, each face scaled to a 200-pixel box in a 1280 x 720 preview, upright
//   and turned to each orientation: at least 92% reported after eight frames, with a mean point
//   error of at most 3.2% of the outer eye-corner distance;
//   backgrounds/check: at most 1% of the photographs ever report a face in 30 preview frames or
//   are changed by a capture with every effect on.
//
// Also printed, without a threshold: per orientation, how many faces were reported in an earlier
// frame but not after the eighth (the track was lost and its turn not searched again in time), and
// how many reported faces have points off by more than half the eye-corner distance (a face taken
// the wrong way round); and how many profile faces (|yaw| >= 0.5) a capture changes. --verbose
// names each face that is not reported or is far off. With --validation the same cases run on the
// held-out part of the training folders (faces and background photographs), which no model is
// trained on while a recipe is chosen; --source keeps only the faces of one collection (the
// check faces all come from one, the training faces from several).
//
//   lumesse_report CORPUS_FOLDER [--limit N] [--validation] [--source NAME] [--verbose]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "Lumesse.h"
#include "tools/corpus/corpus.h"
#include "tools/corpus/face_frame.h"
#include "tools/corpus/held_out.h"
#include "tools/nv21/nv21_image.h"

namespace {

constexpr int kPreviewWidth = 1280;
constexpr int kPreviewHeight = 720;
constexpr float kBoxSide = 200.f;
constexpr int kFramesToReport = 8;
constexpr int kBackgroundFrames = 30;
constexpr double kMinReported = 0.92;
constexpr double kMaxError = 0.032;
constexpr double kMaxBackgroundRate = 0.01;
constexpr double kFarOffError = 0.5;
// The labelled point behind each of the 25 reported points: jaw, eyes, nose and mouth. Written out
// here, not taken from the library, so that a wrong order there shows as error.
constexpr int kSubset[25] = {26, 27, 28, 29, 30, 31, 32, 33, 34, 6,  7,  8, 9,
                             10, 11, 12, 13, 18, 19, 20, 21, 22, 23, 24, 25};

using lumesse::corpus::FaceSample;

float outerEyeDistance(const FaceSample& f) {
  const auto& a = f.points[6];
  const auto& b = f.points[12];
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

void setAllLevels(Lumesse& lumesse, int level) {
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), level);
}

// One labelled face in an upright canvas (1280 x 720, or 720 x 1280 for the sideways codes), its
// box 200 pixels and its centre in the middle, turned to the orientation.
struct Staged {
  cv::Mat frame;
  std::vector<cv::Point2f> points;  // all 35, in frame pixels
  float eyeDistance = 0;
};

Staged stage(const cv::Mat& photo, const FaceSample& face, int orientation) {
  const bool sideways = orientation == 0 || orientation == 2;
  const int cw = sideways ? kPreviewHeight : kPreviewWidth;
  const int ch = sideways ? kPreviewWidth : kPreviewHeight;
  const float side = outerEyeDistance(face) / lumesse::corpus::kOuterEyeShare;
  const float s = kBoxSide / side;
  float cx = 0, cy = 0;
  for (const auto& p : face.points) {
    cx += p.x;
    cy += p.y;
  }
  cx /= face.points.size();
  cy /= face.points.size();
  // Photo pixel (x, y) -> canvas (s x + tx, s y + ty), the face centre to the canvas centre.
  const float tx = cw / 2.f - s * cx, ty = ch / 2.f - s * cy;
  const cv::Mat m = (cv::Mat_<double>(2, 3) << s, 0, tx, 0, s, ty);
  cv::Mat canvas;
  cv::warpAffine(photo, canvas, m, cv::Size(cw, ch), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar(128, 128, 128));
  Staged out;
  out.frame = lumesse::nv21::turnedTo(canvas, orientation);
  for (const auto& p : face.points)
    out.points.push_back(lumesse::nv21::turnedPoint({s * p.x + tx, s * p.y + ty}, cw, ch, orientation));
  out.eyeDistance = s * outerEyeDistance(face);
  return out;
}

struct FaceFigures {
  int tried = 0;
  int reported = 0;
  int lost = 0;    // reported in an earlier frame, not after the last
  int farOff = 0;  // reported, with an error above kFarOffError
  double errorSum = 0;
};

// The first reported face whose box holds the point, or -1.
int reportedFaceAt(Lumesse& lumesse, cv::Point2f p) {
  for (int i = 0; i < lumesse.getPreviewFaceCount(); ++i) {
    int l = 0, t = 0, r = 0, b = 0;
    lumesse.getPreviewFacePosition(i, l, t, r, b);
    if (p.x >= l && p.x <= r && p.y >= t && p.y <= b) return i;
  }
  return -1;
}

// The face's outcome after the frames, for --verbose: null when it is reported near its labels.
const char* measureFace(Lumesse& lumesse, const Staged& staged, FaceFigures& fig) {
  ++fig.tried;
  if (!lumesse.setPreview(kPreviewWidth, kPreviewHeight)) return "not run";
  cv::Point2f centre(0, 0);
  for (const auto& p : staged.points) centre += p;
  centre *= 1.f / staged.points.size();
  lumesse::nv21::Frame frame;
  bool seen = false;
  int face = -1;
  for (int f = 0; f < kFramesToReport; ++f) {
    frame = lumesse::nv21::fromBgr(staged.frame);
    lumesse.runPreview(frame.data());
    face = reportedFaceAt(lumesse, centre);
    seen = seen || face >= 0;
  }
  if (face < 0) {
    if (!seen) return "never reported";
    ++fig.lost;
    return "reported, then lost";
  }
  int xs[25], ys[25];
  lumesse.getPreviewFaceLandmark(face, xs, ys);
  double sum = 0;
  for (int k = 0; k < 25; ++k) {
    const cv::Point2f d = cv::Point2f(xs[k], ys[k]) - staged.points[kSubset[k]];
    sum += std::sqrt(d.x * d.x + d.y * d.y);
  }
  const double error = sum / 25 / staged.eyeDistance;
  ++fig.reported;
  fig.errorSum += error;
  if (error <= kFarOffError) return nullptr;
  ++fig.farOff;
  return "far off";
}

// A set-up or a frame that the library refuses leaves the picture as it was, as one without a face
// would be left: it stops the report instead of passing for such a picture.
void require(bool done, const char* what) {
  if (!done) throw std::runtime_error(std::string("the library refused ") + what);
}

bool changedByCapture(Lumesse& lumesse, const cv::Mat& bgr) {
  lumesse::nv21::Frame frame = lumesse::nv21::fromBgr(bgr);
  const std::vector<unsigned char> before = frame.bytes;
  require(lumesse.setCapture(frame.width, frame.height, 1), "the capture size");
  setAllLevels(lumesse, 6);
  require(lumesse.runCapture(frame.data()), "a capture");
  return frame.bytes != before;
}

// Which of the two roads, if any, took the background for a face: "preview", "capture", or null.
const char* backgroundReports(Lumesse& lumesse, const cv::Mat& grey) {
  cv::Mat bgr;
  cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
  // Cover the preview frame, cropping what sticks out.
  const double s = std::max(double(kPreviewWidth) / bgr.cols, double(kPreviewHeight) / bgr.rows);
  cv::Mat scaled;
  cv::resize(bgr, scaled, cv::Size(), s, s, cv::INTER_LINEAR);
  const cv::Mat preview = scaled(cv::Rect((scaled.cols - kPreviewWidth) / 2,
                                          (scaled.rows - kPreviewHeight) / 2, kPreviewWidth, kPreviewHeight));
  bool reported = false;
  require(lumesse.setPreview(kPreviewWidth, kPreviewHeight), "the preview size");
  for (int f = 0; f < kBackgroundFrames && !reported; ++f) {
    lumesse::nv21::Frame frame = lumesse::nv21::fromBgr(preview);
    require(lumesse.runPreview(frame.data()), "a preview frame");
    reported = lumesse.getPreviewFaceCount() > 0;
  }
  // A fresh tracker, so that the capture takes the still's own orientation.
  require(lumesse.setPreview(kPreviewWidth, kPreviewHeight), "the preview size");
  if (reported) return "preview";
  return changedByCapture(lumesse, bgr) ? "capture" : nullptr;
}

int run(const std::string& corpus, int limit, bool validation, const std::string& source, bool verbose) {
  Lumesse lumesse;
  if (!lumesse.initialize()) {
    std::fprintf(stderr, "lumesse_report: the library cannot be initialised\n");
    return 2;
  }
  setAllLevels(lumesse, 0);
  std::vector<FaceSample> faces;
  for (const FaceSample& f :
       lumesse::corpus::readFaceCsv(corpus + (validation ? "/faces/train.csv" : "/faces/check.csv")))
    if ((!validation || lumesse::corpus::isHeldOut(f.file)) && (source.empty() || f.source == source))
      faces.push_back(f);
  FaceFigures byOrientation[4];
  int profiles = 0, profilesChanged = 0, used = 0;
  for (const FaceSample& face : faces) {
    if (limit > 0 && used >= limit) break;
    ++used;
    const cv::Mat photo = lumesse::corpus::loadColour(corpus + "/faces/" + face.file);
    if (std::fabs(face.yaw) >= 0.5f) {
      ++profiles;
      require(lumesse.setPreview(kPreviewWidth, kPreviewHeight), "the preview size");
      profilesChanged += changedByCapture(lumesse, photo) ? 1 : 0;
      setAllLevels(lumesse, 0);
      continue;
    }
    for (int o = 0; o < 4; ++o) {
      const char* outcome = measureFace(lumesse, stage(photo, face, o), byOrientation[o]);
      if (verbose && outcome != nullptr)
        std::printf("  face %s, orientation %d: %s\n", face.file.c_str(), o, outcome);
    }
  }

  const std::string backgroundFolder = corpus + (validation ? "/backgrounds/train/" : "/backgrounds/check/");
  std::vector<std::string> backgrounds;
  for (const std::string& name : lumesse::corpus::listImages(backgroundFolder))
    if (!validation || lumesse::corpus::isHeldOut(name)) backgrounds.push_back(name);
  if (limit > 0 && static_cast<int>(backgrounds.size()) > limit) backgrounds.resize(limit);
  int falseReports = 0;
  for (const std::string& name : backgrounds) {
    setAllLevels(lumesse, 0);
    const char* road = backgroundReports(lumesse, lumesse::corpus::loadGrey(backgroundFolder + name));
    if (road == nullptr) continue;
    ++falseReports;
    std::printf("  background %s: a face on the %s road\n", name.c_str(), road);
  }
  lumesse.release();

  FaceFigures all;
  std::printf("%s%s%s, |yaw| < 0.5, box %.0f px in %d x %d, after %d frames\n",
              validation ? "held-out training faces" : "faces/check", source.empty() ? "" : " from ",
              source.c_str(), kBoxSide, kPreviewWidth, kPreviewHeight, kFramesToReport);
  const char* names[4] = {"tops left ", "upright   ", "tops right", "upside down"};
  for (int o = 0; o < 4; ++o) {
    const FaceFigures& f = byOrientation[o];
    std::printf(
        "  %d %s  reported %4d / %4d = %5.1f%%   mean error %.2f%%   lost by then %3d   far off %3d\n", o,
        names[o], f.reported, f.tried, 100.0 * f.reported / std::max(f.tried, 1),
        100.0 * f.errorSum / std::max(f.reported, 1), f.lost, f.farOff);
    all.tried += f.tried;
    all.reported += f.reported;
    all.errorSum += f.errorSum;
    all.lost += f.lost;
    all.farOff += f.farOff;
  }
  const double reportedShare = double(all.reported) / std::max(all.tried, 1);
  const double error = all.errorSum / std::max(all.reported, 1);
  const double backgroundRate = double(falseReports) / std::max<size_t>(backgrounds.size(), 1);
  std::printf(
      "  all           reported %4d / %4d = %5.1f%% (needs %.0f%%)   mean error %.2f%% (at most %.1f%%)   "
      "lost by then "
      "%d   far off %d\n",
      all.reported, all.tried, 100 * reportedShare, 100 * kMinReported, 100 * error, 100 * kMaxError,
      all.lost, all.farOff);
  std::printf("%s: %d / %zu report a face or are changed = %.1f%% (at most %.0f%%)\n",
              validation ? "held-out backgrounds" : "backgrounds/check", falseReports, backgrounds.size(),
              100 * backgroundRate, 100 * kMaxBackgroundRate);
  std::printf("profiles (|yaw| >= 0.5) changed by a capture: %d / %d\n", profilesChanged, profiles);
  const bool pass = all.tried > 0 && reportedShare >= kMinReported && error <= kMaxError &&
                    backgroundRate <= kMaxBackgroundRate;
  std::printf("%s\n", pass ? "PASS" : "BELOW THE FIGURES");
  return pass ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::fprintf(
        stderr,
        "usage: lumesse_report CORPUS_FOLDER [--limit N] [--validation] [--source NAME] [--verbose]\n");
    return argc < 2 ? 2 : 0;
  }
  int limit = 0;
  bool validation = false;
  std::string source;
  bool verbose = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--limit" && i + 1 < argc) {
      limit = std::atoi(argv[++i]);
    } else if (a == "--validation") {
      validation = true;
    } else if (a == "--source" && i + 1 < argc) {
      source = argv[++i];
    } else if (a == "--verbose") {
      verbose = true;
    } else {
      std::fprintf(stderr, "lumesse_report: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  try {
    return run(argv[1], limit, validation, source, verbose);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumesse_report: %s\n", e.what());
    return 2;
  }
}

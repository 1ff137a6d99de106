// Trains the three contour views (frontal 35 points, left and right profile 24 points) from a face
// corpus: the mean descriptor that decides when a track is lost, and four levels of ridge
// regression from (descriptor - stored mean) to the remaining offset, each rounded to Q10 and
// applied through the library's own step before the next level is trained. Patches, descriptors
// and steps are the library's.
//
//   ld_train_contour <corpus folder> <output folder> [--pose-models FOLDER] [--detector-models FOLDER]
//   [--threads N] [--seed S] [--starts N] [--ridge R] [--track-jitter J] [--box-shift S]
//   [--box-scale S] [--views 012] [--share S] [--seeded-share F] [--frontal-yaw Y]
//   [--ridge-levels A,B,C,D] [--tone T] [--blur B] [--noise N] [--aim X,Y] [--detector-offsets]
//   [--with-held-out] [--quick]
//
// The held-out part of faces/train and backgrounds/train (held_out.h) is left out unless
// --with-held-out is given; its faces are measured at the end.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/contour/contour_shapes.h"
#include "Landmark_Tracker/Src_PoseOverall/contour/contour_view.h"
#include "Landmark_Tracker/Src_PoseOverall/descent_step.h"
#include "Landmark_Tracker/Src_PoseOverall/gradient_histogram.h"
#include "Landmark_Tracker/Src_PoseOverall/model_file.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_tracker.h"
#include "Landmark_Tracker/Src_PoseOverall/similarity.h"
#include "Landmark_Tracker/face_detection/face_detect.h"
#include "common/face_records.h"
#include "tools/corpus/corpus.h"
#include "tools/corpus/face_frame.h"
#include "tools/ld_train/detector_boxes.h"
#include "tools/ld_train/train_core.h"

namespace {

using lumesse::Similarity;
namespace ldtrain = lumesse::ldtrain;
using Pt = VLPRX13PT_KEY_POINT_2D;
namespace corpus = lumesse::corpus;
namespace contour = lumesse::contour;

constexpr int kPatch = 128;
constexpr int kLength = lumesse::GradientHistogram72::kLength;
constexpr int kLevels = 4;
constexpr float kPatchOffset = 32.0f;
constexpr double kRidgePerSample = 0.002;
// Share of the mean background descriptor taken off the mean face descriptor, tried in turn.
constexpr float kBackgroundShares[] = {0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f};
// Lowest similarity that 99% of faces must keep at their true points: a track is lost below 0.5.
constexpr float kFaceFloor = 0.52f;

struct Options {
  std::string corpus;
  std::string out;
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  unsigned seed = 20161;
  bool quick = false;
  double ridge = kRidgePerSample;
  int starts = 4;             // per frontal face and mirror image; profiles take twice as many
  float trackJitter = 0.05f;  // of the fitted starts: shift and scale, and 1.2 x as much turn (rad)
  // Where the detector's scan puts a face box: centre within about 4% of the side, side within 6%
  // (one standard deviation).
  float boxShift = 0.04f, boxScale = 0.06f;
  std::string views = "012";
  bool withHeldOut = false;    // train on the held-out part too (once the recipe is chosen)
  float share = -1.0f;         // of the background mean in the stored mean; < 0: chosen by the face floor
  std::string poseModels;      // folder of trained pose models that seed the starts
  std::string detectorModels;  // folder of the face detector model whose boxes those starts use
  float seededShare = 0.5f;    // of a face's starts seeded from pose key points; the rest fitted
  float frontalYaw = 0.62f;    // the frontal view trains on faces with |yaw| below this
  std::array<double, kLevels> ridgeLevels{1.0, 1.0, 1.0, 1.0};  // each level's ridge, times --ridge
  ldtrain::Spoil spoil;  // of the training patches of the cascade (not of the stored mean)
  // Where the cascade aims, in patch pixels along the image's axes, from the labelled points. The
  // front end hands out its points truncated to whole pixels, half a pixel up and to the left of
  // its estimates on average: at the scale the face is used at, an aim of that half pixel (in patch
  // pixels) brings them back onto the face.
  Pt aim{0.0f, 0.0f};
  // Frontal starts from the detector's boxes on the faces scaled as the reports scale them (a
  // face's own for its first start, those of faces drawn at random, moved and scaled by the box
  // spread, for the others) instead of its boxes on the training crops and jittered label boxes.
  bool detectorOffsets = false;
};

struct Sample {
  int face = 0;
  bool mirror = false;
  Similarity t;                                 // patch frame -> image
  std::array<Pt, contour::kMaxPoints> truth{};  // patch frame
  std::array<Pt, contour::kMaxPoints> p{};      // current estimate, patch frame
};

// The labelled points of a face in the view's numbering, and its 13 key points.
bool viewPoints(const corpus::FaceSample& f, int view, float frontalYaw, std::vector<Pt>& points) {
  points.clear();
  if (view == 0) {
    if (std::fabs(f.yaw) >= frontalYaw) return false;
    for (const auto& p : f.points) points.push_back({p.x, p.y});
    return true;
  }
  if (!f.hasProfile) return false;
  if ((view == 1) != (f.yaw < 0.0f)) return false;
  for (const auto& p : f.profile) points.push_back({p.x, p.y});
  return true;
}

std::array<Pt, 13> keyPointsOf(const corpus::FaceSample& f) {
  std::array<Pt, 13> k{};
  const auto kp = corpus::keyPoints(f);
  for (int i = 0; i < 13; ++i) k[i] = {kp[i].x, kp[i].y};
  return k;
}

std::array<Pt, contour::kMaxPoints> patchMean(int view) {
  std::array<Pt, contour::kMaxPoints> m{};
  const auto& mean = contour::meanContour(view);
  for (int i = 0; i < contour::kMaxPoints; ++i)
    m[i] = {(mean[i].x + 64.0f) - kPatchOffset, (mean[i].y + 64.0f) - kPatchOffset};
  return m;
}

// A grey image of a face, mirrored when the sample asks for it.
const cv::Mat& sampleImage(const ldtrain::Face& face, bool mirror, cv::Mat& scratch) {
  if (!mirror) return face.image;
  cv::flip(face.image, scratch, 1);
  return scratch;
}

// The trained pose model's own key points on detector-like boxes: what a new contour track is
// seeded with. One tracker per thread over one shared set of tables.
class PoseSeeder {
 public:
  PoseSeeder(const std::string& folder, const std::string& detectorFolder, const corpus::MeanShapes& means,
             int threads, float boxShift, float boxScale)
      : models_(lumesse::LandmarkModel::kPose), means_(means), boxShift_(boxShift), boxScale_(boxScale) {
    if (folder.empty()) return;
    std::string fdDir = detectorFolder + "/";
    const std::string dir = folder + "/";
    for (int v = 0; v < 3; ++v) loaded_[v] = models_.load(dir.c_str(), v);
    if (!loaded_[0]) return;
    const bool single = !(loaded_[1] && loaded_[2]);
    for (int t = 0; t < threads; ++t) {
      auto w = std::make_unique<Worker>();
      w->descriptor.Init(80, 80);
      w->detects = !detectorFolder.empty() && w->detector.Init(4, false, false, fdDir.data());
      if (!w->tracker.InitModel(&w->descriptor, single, nullptr, models_.levels(), models_.means(),
                                models_.pointCounts()))
        return;
      workers_.push_back(std::move(w));
    }
  }
  // The detector's frontal boxes on the scaled faces: entry 2 i + m for face i, mirrored when m = 1.
  void useOffsets(std::vector<ldtrain::BoxOffset> offsets) {
    offsets_ = std::move(offsets);
    for (const ldtrain::BoxOffset& b : offsets_)
      if (b.found) pool_.push_back(b);
  }
  bool serves(int view) const {
    return !workers_.empty() && loaded_[view] && (view == 0 || (loaded_[1] && loaded_[2]));
  }

  // The first start of a face uses the detector's own box where it finds the face; the others, and
  // faces it misses, a label box jittered as its scan places boxes (or, with the detector's boxes
  // on the scaled faces, one of those, moved and scaled by the box spread).
  bool seed(const cv::Mat& image, const corpus::FaceSample& f, int face, bool mirror, int view, int start,
            int thread, std::mt19937& rng, std::array<Pt, 13>& out) {
    std::normal_distribution<float> g(0.0f, 1.0f);
    const corpus::FaceBox box = corpus::faceBox(f, static_cast<corpus::View>(view), means_);
    VLMultiFace_Rect rect;
    if (view == 0 && !pool_.empty()) {
      const ldtrain::BoxOffset& own = offsets_[2 * static_cast<size_t>(face) + (mirror ? 1 : 0)];
      const bool first = start == 0 && own.found;
      const ldtrain::BoxOffset& d = first ? own : pool_[rng() % pool_.size()];
      const float spread = first ? 0.0f : 1.0f;
      if (first) ++detected_;
      const float side = box.side * std::exp(d.logSide + spread * boxScale_ * g(rng));
      const float cx = box.cx + (d.dx + spread * boxShift_ * g(rng)) * box.side;
      const float cy = box.cy + (d.dy + spread * boxShift_ * g(rng)) * box.side;
      const int left = static_cast<int>(std::lround(cx - side / 2)),
                top = static_cast<int>(std::lround(cy - side / 2));
      const int s = static_cast<int>(std::lround(side));
      rect = {left, top, left + s, top + s};
    } else if (start != 0 || !detectorBox(image, box, view, thread, rect)) {
      const float side = box.side * std::exp(boxScale_ * g(rng));
      const float cx = box.cx + boxShift_ * box.side * g(rng), cy = box.cy + boxShift_ * box.side * g(rng);
      const int left = static_cast<int>(std::lround(cx - side / 2)),
                top = static_cast<int>(std::lround(cy - side / 2));
      const int s = static_cast<int>(std::lround(side));
      rect = {left, top, left + s, top + s};
    }
    VLC3DPoseASMRegressionTrackingCls& tracker = workers_[thread]->tracker;
    if (!tracker.CreateNewTrackingFace(rect, view, image.data, image.cols, image.rows, 0)) return false;
    std::copy_n(tracker.m_ptResult, 13, out.begin());
    return true;
  }

 private:
  struct Worker {
    VLCHogFeatureCls descriptor;
    VLC3DPoseASMRegressionTrackingCls tracker;
    CGQInterfaceFaceDetect detector;
    bool detects = false;
  };

  // The detection of the view's class that overlaps the label box best (intersection over union
  // above 0.4).
  bool detectorBox(const cv::Mat& image, const corpus::FaceBox& box, int view, int thread,
                   VLMultiFace_Rect& out) {
    Worker& w = *workers_[thread];
    if (!w.detects) return false;
    const int n = w.detector.RunFaceDetection(image.data, image.cols, image.rows, 40, image.rows, 2);
    double best = 0.4;
    bool found = false;
    for (int i = 0; i < n; ++i) {
      const strGQFaceROI& r = w.detector.m_pFaceROI[i];
      if (r.facepose != view || r.faceroll != 0) continue;
      const double l = std::max<double>(r.left, box.cx - box.side / 2),
                   t = std::max<double>(r.top, box.cy - box.side / 2);
      const double rr = std::min<double>(r.right, box.cx + box.side / 2),
                   b = std::min<double>(r.bottom, box.cy + box.side / 2);
      const double inter = std::max(0.0, rr - l) * std::max(0.0, b - t);
      const double iou =
          inter / (double(r.right - r.left) * (r.bottom - r.top) + box.side * box.side - inter);
      if (iou > best) best = iou, out = {r.left, r.top, r.right, r.bottom}, found = true;
    }
    if (found) ++detected_;
    return found;
  }
  lumesse::LandmarkModelSet models_;
  const corpus::MeanShapes& means_;
  float boxShift_, boxScale_;  // spread of the jittered boxes: centre and log side, shares of the side
  bool loaded_[3] = {};
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<ldtrain::BoxOffset> offsets_, pool_;
  std::atomic<int> detected_{0};

 public:
  int detectorBoxes() const { return detected_; }
};

// The view's training starts for one face: `seeded` through the view's anchors from 13 pose key
// points (the pose model's own on jittered detector boxes where it is given, else the labelled ones
// with 3% of noise), as a new track starts; the rest from a jittered fit over all points, as
// tracking places its patch.
void makeSamples(const ldtrain::Face& face, int index, bool mirror, int view, int seeded, int fitted,
                 const Options& opt, PoseSeeder& poses, int thread, std::mt19937& rng,
                 std::vector<Sample>& out) {
  const corpus::FaceSample f = mirror ? corpus::mirrored(face.label, face.image.cols) : face.label;
  std::vector<Pt> truth;
  if (!viewPoints(f, view, opt.frontalYaw, truth)) return;
  const float trackJitter = opt.trackJitter;
  const int n = contour::pointCount(view);
  const auto mean = patchMean(view);
  Similarity all;
  if (!lumesse::fitSimilarity(truth.data(), mean.data(), n, all)) return;
  const std::array<Pt, 13> keys = keyPointsOf(f);
  const float eye = std::hypot(keys[3].x - keys[1].x, keys[3].y - keys[1].y);
  std::normal_distribution<float> g(0.0f, 1.0f);
  const contour::AnchorSet anchors = contour::anchors(view);
  cv::Mat scratch;
  const cv::Mat& image = sampleImage(face, mirror, scratch);

  auto add = [&](const Similarity& t) {
    Sample s;
    s.face = index;
    s.mirror = mirror;
    s.t = t;
    const Similarity back = lumesse::inverse(t);
    for (int i = 0; i < n; ++i) s.truth[i] = back.apply(truth[i]);
    if (opt.aim.x != 0.0f || opt.aim.y != 0.0f) {
      // The aim turned from the image's axes into the patch's.
      const float c = t.a / t.scale(), sn = t.b / t.scale();
      const Pt shift{c * opt.aim.x + sn * opt.aim.y, c * opt.aim.y - sn * opt.aim.x};
      for (int i = 0; i < n; ++i) s.truth[i] = {s.truth[i].x + shift.x, s.truth[i].y + shift.y};
    }
    s.p = mean;
    out.push_back(s);
  };
  for (int k = 0; k < seeded; ++k) {
    std::array<Pt, 13> seed = keys;
    if (!poses.serves(view) || !poses.seed(image, f, index, mirror, view, k, thread, rng, seed)) {
      const float dx = 0.03f * eye * g(rng), dy = 0.03f * eye * g(rng);
      for (auto& p : seed) p = {p.x + dx + 0.03f * eye * g(rng), p.y + dy + 0.03f * eye * g(rng)};
    }
    Pt src[13], dst[13];
    for (int i = 0; i < anchors.count; ++i) {
      src[i] = mean[anchors.pairs[i].contour];
      dst[i] = seed[anchors.pairs[i].pose];
    }
    Similarity t;
    if (lumesse::fitSimilarity(dst, src, anchors.count, t)) add(t);
  }
  for (int k = 0; k < fitted; ++k)
    add(ldtrain::perturbed(all, rng, {64.0f, 64.0f}, 64.0f, trackJitter, trackJitter, 1.2f * trackJitter));
}

class PatchDescriptors {
 public:
  PatchDescriptors() {
    if (!hog_.init(kPatch, kPatch)) throw std::runtime_error("descriptor storage");
  }
  // Descriptors of n points on the patch of `image` under t, the patch spoiled as for `sample`.
  void at(const cv::Mat& image, const Similarity& t, const Pt* points, int n, float* out,
          const ldtrain::Spoil& spoil = {}, unsigned seed = 0, int sample = 0) {
    lumesse::warpBilinear(t, patch_, kPatch, kPatch, image.data, image.rows, image.cols);
    ldtrain::spoilPatch(patch_, kPatch, kPatch, seed, sample, spoil);
    hog_.setSource(patch_, kPatch, kPatch);
    hog_.interpolated(points, n, out);
  }

 private:
  lumesse::GradientHistogram72 hog_;
  uint8_t patch_[kPatch * kPatch] = {};
};

struct MeanChoice {
  std::vector<float> mean;
  float share = 0.0f;
};

// The stored mean: the mean face descriptor at the true points less a share of the mean background
// descriptor, the largest share that keeps 99% of faces at or above kFaceFloor (or the share that
// the options name).
MeanChoice chooseMean(const std::vector<ldtrain::Face>& faces, const std::vector<Sample>& samples, int view,
                      const std::vector<cv::Mat>& backgrounds, const Options& opt) {
  const int n = contour::pointCount(view), length = n * kLength;
  const int faceCount = std::min<int>(static_cast<int>(samples.size()), 6000);
  std::vector<float> faceDesc(static_cast<size_t>(faceCount) * length);
  std::vector<PatchDescriptors> desc(opt.threads);
  ldtrain::parallelFor(faceCount, opt.threads, [&](int i, int t) {
    const Sample& s = samples[static_cast<size_t>(i) * samples.size() / faceCount];
    cv::Mat scratch;
    const cv::Mat& img = sampleImage(faces[s.face], s.mirror, scratch);
    desc[t].at(img, s.t, s.truth.data(), n, &faceDesc[static_cast<size_t>(i) * length]);
  });
  const int bgCount = 3000;
  std::vector<float> bgDesc(static_cast<size_t>(bgCount) * length);
  const auto mean = patchMean(view);
  ldtrain::parallelFor(bgCount, opt.threads, [&](int i, int t) {
    std::mt19937 rng(opt.seed * 7919u + static_cast<unsigned>(i));
    const cv::Mat& img = backgrounds[rng() % backgrounds.size()];
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const float scale = 0.4f + 1.6f * u(rng);  // image pixels per patch pixel
    const float turn = 0.3f * (u(rng) - 0.5f);
    const float a = scale * std::cos(turn), b = scale * std::sin(turn);
    const float cx = 64.0f + u(rng) * (img.cols - 128.0f), cy = 64.0f + u(rng) * (img.rows - 128.0f);
    const Similarity toImage{a, b, cx - (a * 64.0f - b * 64.0f), cy - (b * 64.0f + a * 64.0f)};
    desc[t].at(img, toImage, mean.data(), n, &bgDesc[static_cast<size_t>(i) * length]);
  });
  std::vector<double> faceMean(length, 0.0), bgMean(length, 0.0);
  for (int i = 0; i < faceCount; ++i)
    for (int j = 0; j < length; ++j) faceMean[j] += faceDesc[static_cast<size_t>(i) * length + j] / faceCount;
  for (int i = 0; i < bgCount; ++i)
    for (int j = 0; j < length; ++j) bgMean[j] += bgDesc[static_cast<size_t>(i) * length + j] / bgCount;

  MeanChoice best;
  for (float share : kBackgroundShares) {
    std::vector<float> m(length);
    for (int j = 0; j < length; ++j) m[j] = static_cast<float>(faceMean[j] - share * bgMean[j]);
    std::vector<double> fs(faceCount), bs(bgCount);
    for (int i = 0; i < faceCount; ++i)
      fs[i] = ldtrain::cosine(&faceDesc[static_cast<size_t>(i) * length], m.data(), length);
    for (int i = 0; i < bgCount; ++i)
      bs[i] = ldtrain::cosine(&bgDesc[static_cast<size_t>(i) * length], m.data(), length);
    std::sort(fs.begin(), fs.end());
    const double floor1 = fs[faceCount / 100];
    const double passing =
        std::count_if(bs.begin(), bs.end(), [](double v) { return v >= 0.5; }) / double(bgCount);
    std::printf(
        "  view %d background share %.2f: 1%% of faces below %.3f, median %.3f; %.1f%% of backgrounds pass\n",
        view, share, floor1, fs[faceCount / 2], 100.0 * passing);
    if (opt.share >= 0.0f ? std::fabs(share - opt.share) < 1e-4f
                          : (floor1 >= kFaceFloor || best.mean.empty())) {
      best.mean = m;
      best.share = share;
    }
  }
  std::printf("  view %d: stored mean uses share %.2f\n", view, best.share);
  return best;
}

double meanError(const std::vector<Sample>& samples, int n) {
  double e = 0;
  for (const Sample& s : samples)
    for (int i = 0; i < n; ++i) e += std::hypot(s.p[i].x - s.truth[i].x, s.p[i].y - s.truth[i].y);
  return e / (static_cast<double>(samples.size()) * n);
}

// Location on the held-out faces (box about 200 pixels wide) from their labelled key points with 3% of
// noise, as the pose tracker would seed it: mean error of the 25 public points over the outer
// eye-corner distance (frontal), of the 24 points over 0.71 of the box (profiles).
void evaluate(int view, std::vector<ldtrain::Level>& levels, std::vector<float>& mean,
              const std::vector<ldtrain::Face>& heldOut) {
  VLCHogFeatureCls72Dim hog;
  hog.Init(kPatch, kPatch);
  VLREGRESSION_MATRIX_FIX_POINT_STRUCT records[kLevels];
  for (int l = 0; l < kLevels; ++l) records[l] = levels[l].record;
  VLREGRESSION_MATRIX_FIX_POINT_STRUCT* models[3] = {records, records, records};
  float* means[3] = {mean.data(), mean.data(), mean.data()};
  int counts[3] = {};
  VLCPoseFaceContourSDMTrackingCls tracker;
  tracker.InitModel(&hog, view, nullptr, models, means, counts);
  const int n = contour::pointCount(view);
  std::mt19937 rng(5);
  std::normal_distribution<float> g(0.0f, 1.0f);
  double total = 0;
  int faces = 0;
  for (const ldtrain::Face& face : heldOut) {
    const corpus::FaceSample& f = face.label;
    std::vector<Pt> truth;
    if (view == 0 ? std::fabs(f.yaw) >= 0.5f
                  : (std::fabs(f.yaw) <= 0.7f || !viewPoints(f, view, 1.0f, truth)))
      continue;
    if (view == 0) viewPoints(f, 0, 1.0f, truth);
    std::array<Pt, 13> keys = keyPointsOf(f);
    const float eye = std::hypot(keys[3].x - keys[1].x, keys[3].y - keys[1].y);
    const float k = 0.71f * 200.0f / eye;
    cv::Mat scaled;
    cv::resize(face.image, scaled, cv::Size(), k, k, cv::INTER_LINEAR);
    for (auto& p : truth) p = {(p.x + 0.5f) * k - 0.5f, (p.y + 0.5f) * k - 0.5f};
    for (auto& p : keys)
      p = {(p.x + 0.5f) * k - 0.5f + 6.0f * g(rng), (p.y + 0.5f) * k - 0.5f + 6.0f * g(rng)};
    Pt out[contour::kMaxPoints];
    if (!tracker.locate(scaled.data, scaled.cols, scaled.rows, keys.data(), out, view)) continue;
    double e = 0;
    if (view == 0) {
      for (int i : landmark::kPreviewSubset) e += std::hypot(out[i].x - truth[i].x, out[i].y - truth[i].y);
      e /= landmark::kPreviewSubsetCount * std::hypot(truth[12].x - truth[6].x, truth[12].y - truth[6].y);
    } else {
      for (int i = 0; i < n; ++i) e += std::hypot(out[i].x - truth[i].x, out[i].y - truth[i].y);
      e /= n * 200.0;
    }
    total += e;
    ++faces;
  }
  std::printf("  held-out faces: %d, mean error %.2f%%\n", faces, faces ? 100.0 * total / faces : 0.0);
}

void trainView(int view, const std::vector<ldtrain::Face>& faces, const std::vector<cv::Mat>& backgrounds,
               const std::vector<ldtrain::Face>& heldOut, PoseSeeder& poses, const Options& opt) {
  const auto start = std::chrono::steady_clock::now();
  const int n = contour::pointCount(view), length = n * kLength;
  std::vector<std::vector<Sample>> perThread(opt.threads);
  const int perFace = view == 0 ? opt.starts : 2 * opt.starts;
  const int seeded = static_cast<int>(static_cast<float>(perFace) * opt.seededShare),
            fitted = perFace - seeded;
  ldtrain::parallelFor(static_cast<int>(faces.size()), opt.threads, [&](int i, int t) {
    std::mt19937 rng(opt.seed + 7919u * static_cast<unsigned>(i) + 104729u * static_cast<unsigned>(view));
    for (bool mirror : {false, true})
      makeSamples(faces[i], i, mirror, view, seeded, fitted, opt, poses, t, rng, perThread[t]);
  });
  std::vector<Sample> samples;
  for (auto& v : perThread) samples.insert(samples.end(), v.begin(), v.end());
  // A fixed order, whatever thread made which sample: a face's samples come from one thread in the
  // order they were made, and a stable sort keeps that order.
  std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
    return a.face != b.face ? a.face < b.face : a.mirror < b.mirror;
  });
  if (opt.quick && samples.size() > 4000) samples.resize(4000);
  std::printf("view %d: %zu training starts, %d from detector boxes\n", view, samples.size(),
              poses.detectorBoxes());

  const MeanChoice mean = chooseMean(faces, samples, view, backgrounds, opt);
  std::printf("  mean chosen after %.0f s\n", ldtrain::secondsSince(start));

  std::vector<int16_t> x(samples.size() * length);
  std::vector<float> y(samples.size() * 2 * n);
  std::vector<PatchDescriptors> desc(opt.threads);
  std::vector<std::vector<float>> work(opt.threads, std::vector<float>(length));
  std::vector<ldtrain::Level> levels(kLevels);
  std::printf("  level start: mean error %.3f patch pixels\n", meanError(samples, n));
  for (int level = 0; level < kLevels; ++level) {
    ldtrain::parallelFor(static_cast<int>(samples.size()), opt.threads, [&](int i, int t) {
      Sample& s = samples[i];
      cv::Mat scratch;
      const cv::Mat& img = sampleImage(faces[s.face], s.mirror, scratch);
      desc[t].at(img, s.t, s.p.data(), n, work[t].data(), opt.spoil, opt.seed, i);
      lumesse::descriptorDifferenceQ10(work[t].data(), mean.mean.data(), length,
                                       &x[static_cast<size_t>(i) * length]);
      for (int k = 0; k < n; ++k) {
        y[static_cast<size_t>(i) * 2 * n + 2 * k] = s.truth[k].x - s.p[k].x;
        y[static_cast<size_t>(i) * 2 * n + 2 * k + 1] = s.truth[k].y - s.p[k].y;
      }
    });
    const double lambda = opt.ridge * opt.ridgeLevels[level] * static_cast<double>(samples.size());
    const std::vector<double> w = ldtrain::ridgeSolve(x.data(), static_cast<int>(samples.size()), length,
                                                      1.0f / 1024.0f, y.data(), 2 * n, lambda, opt.threads);
    levels[level] = ldtrain::quantiseLevel(w, length, 2 * n);
    const ldtrain::Level& l = levels[level];
    ldtrain::parallelFor(static_cast<int>(samples.size()), opt.threads, [&](int i, int) {
      lumesse::applyRegressionLevel(l.record, &x[static_cast<size_t>(i) * length], length, n,
                                    lumesse::StepSum::kEighths, samples[i].p.data());
    });
    std::printf("  level %d: mean error %.3f patch pixels (%.0f s)\n", level, meanError(samples, n),
                ldtrain::secondsSince(start));
    std::fflush(stdout);
  }
  ldtrain::writeModel(opt.out, lumesse::LandmarkModel::kContour, view, levels, mean.mean);
  std::vector<float> stored = mean.mean;
  if (opt.withHeldOut) std::printf("  (the held-out faces were trained on too)\n");
  evaluate(view, levels, stored, heldOut);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--threads" && i + 1 < argc)
      opt.threads = std::max(1, std::atoi(argv[++i]));
    else if (a == "--seed" && i + 1 < argc)
      opt.seed = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (a == "--ridge" && i + 1 < argc)
      opt.ridge = std::atof(argv[++i]);
    else if (a == "--starts" && i + 1 < argc)
      opt.starts = std::max(1, std::atoi(argv[++i]));
    else if (a == "--pose-models" && i + 1 < argc)
      opt.poseModels = argv[++i];
    else if (a == "--track-jitter" && i + 1 < argc)
      opt.trackJitter = static_cast<float>(std::atof(argv[++i]));
    else if (a == "--share" && i + 1 < argc)
      opt.share = static_cast<float>(std::atof(argv[++i]));
    else if (a == "--with-held-out")
      opt.withHeldOut = true;
    else if (a == "--views" && i + 1 < argc)
      opt.views = argv[++i];
    else if (a == "--box-shift" && i + 1 < argc)
      opt.boxShift = static_cast<float>(std::atof(argv[++i]));
    else if (a == "--box-scale" && i + 1 < argc)
      opt.boxScale = static_cast<float>(std::atof(argv[++i]));
    else if (a == "--detector-models" && i + 1 < argc)
      opt.detectorModels = argv[++i];
    else if (a == "--seeded-share" && i + 1 < argc)
      opt.seededShare = std::clamp(static_cast<float>(std::atof(argv[++i])), 0.0f, 1.0f);
    else if (a == "--frontal-yaw" && i + 1 < argc)
      opt.frontalYaw = static_cast<float>(std::atof(argv[++i]));
    else if (a == "--ridge-levels" && i + 1 < argc &&
             std::sscanf(argv[i + 1], "%lf,%lf,%lf,%lf", &opt.ridgeLevels[0], &opt.ridgeLevels[1],
                         &opt.ridgeLevels[2], &opt.ridgeLevels[3]) == kLevels)
      ++i;
    else if (a == "--tone" && i + 1 < argc)
      opt.spoil.tone = static_cast<float>(std::atof(argv[++i]));
    else if (a == "--blur" && i + 1 < argc)
      opt.spoil.blur = static_cast<float>(std::atof(argv[++i]));
    else if (a == "--noise" && i + 1 < argc)
      opt.spoil.noise = static_cast<float>(std::atof(argv[++i]));
    else if (a == "--aim" && i + 1 < argc && std::sscanf(argv[i + 1], "%f,%f", &opt.aim.x, &opt.aim.y) == 2)
      ++i;
    else if (a == "--detector-offsets")
      opt.detectorOffsets = true;
    else if (a == "--quick")
      opt.quick = true;
    else
      rest.push_back(a);
  }
  if (rest.size() != 2) {
    std::fprintf(stderr,
                 "usage: ld_train_contour <corpus folder> <output folder> [--pose-models FOLDER]\n"
                 "       [--detector-models FOLDER] [--threads N] [--seed S] [--starts N] [--ridge R]\n"
                 "       [--track-jitter J] [--box-shift S] [--box-scale S] [--views 012] [--share S]\n"
                 "       [--seeded-share F] [--frontal-yaw Y] [--ridge-levels A,B,C,D] [--tone T]\n"
                 "       [--blur B] [--noise N] [--aim X,Y] [--detector-offsets] [--with-held-out]\n"
                 "       [--quick]\n");
    return 2;
  }
  opt.corpus = rest[0];
  opt.out = rest[1];
  try {
    const auto start = std::chrono::steady_clock::now();
    // The held-out part of the training folders is left out of training (unless asked for) and
    // measured at the end.
    const ldtrain::Part part = opt.withHeldOut ? ldtrain::Part::kAll : ldtrain::Part::kTraining;
    const std::vector<ldtrain::Face> faces =
        ldtrain::loadFaces(opt.corpus, "faces/train.csv", opt.threads, part);
    std::vector<cv::Mat> backgrounds;
    for (const char* folder : {"/backgrounds/train", "/backgrounds/people"}) {
      const std::vector<cv::Mat> some = ldtrain::loadBackgrounds(opt.corpus + folder, 400, opt.threads, part);
      backgrounds.insert(backgrounds.end(), some.begin(), some.end());
    }
    std::printf("%zu faces and %zu backgrounds read in %.0f s\n", faces.size(), backgrounds.size(),
                ldtrain::secondsSince(start));
    const std::vector<ldtrain::Face> heldOut =
        ldtrain::loadFaces(opt.corpus, "faces/train.csv", opt.threads, ldtrain::Part::kHeldOut);
    const auto labels = corpus::readFaceCsv(opt.corpus + "/faces/train.csv");
    const corpus::MeanShapes means = corpus::computeMeanShapes(labels);
    PoseSeeder poses(opt.poseModels, opt.detectorModels, means, opt.threads, opt.boxShift, opt.boxScale);
    if (opt.detectorOffsets && !opt.detectorModels.empty() && opt.views.find('0') != std::string::npos) {
      std::vector<ldtrain::Face> both;
      for (const ldtrain::Face& f : faces) {
        both.push_back(f);
        both.push_back(ldtrain::mirroredFace(f));
      }
      poses.useOffsets(ldtrain::detectorOffsets(both, means, opt.detectorModels, opt.threads));
    }
    for (int view = 0; view < 3; ++view) {
      if (opt.views.find(static_cast<char>('0' + view)) == std::string::npos) continue;
      std::printf("view %d: starts seeded by %s\n", view,
                  poses.serves(view) ? "the pose model" : "noisy labels");
      trainView(view, faces, backgrounds, heldOut, poses, opt);
    }
    std::printf("done in %.0f s\n", ldtrain::secondsSince(start));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ld_train_contour: %s\n", e.what());
    return 1;
  }
  return 0;
}

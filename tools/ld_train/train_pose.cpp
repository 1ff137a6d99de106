// Trains the three views of the pose model (13 key points frontal, 11 per profile) from the face
// corpus, through the library's own patches, descriptors and cascade steps, and writes them in
// the layout that the landmark engine reads.
//
//   ld_train_pose CORPUS OUT [--seed N] [--threads N] [--views 012] [--share S] [--located 0|1]
//                 [--box-starts N] [--box-shift S] [--box-scale S] [--detector-models FOLDER]
//                 [--track-starts N] [--track-jitter J] [--tone T] [--blur B] [--noise N]
//                 [--margin-steps N] [--margin-wall-weight W] [--margin-detected 0|1|2]
//                 [--first-track-starts N] [--margin-wall-slack S] [--margin-width W]
//                 [--with-held-out 0|1]
//
// Per view: face boxes as the detector defines them, jittered as its scan places them, and
// well-aligned patches as tracking places them; the stored mean descriptor is the faces' mean less
// a share of the mean background descriptor (the share chosen so that faces keep their track and
// walls lose it); four levels of ridge regression without intercept against that stored mean,
// each rounded to Q10 and applied with the library's step before the next is trained.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/descent_step.h"
#include "Landmark_Tracker/Src_PoseOverall/gradient_histogram.h"
#include "Landmark_Tracker/Src_PoseOverall/model_file.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_model.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_regressor.h"
#include "tools/corpus/face_frame.h"
#include "tools/ld_train/detector_boxes.h"
#include "tools/ld_train/train_core.h"

namespace {

using lumesse::Similarity;
using lumesse::ldtrain::Face;
using Pt = VLPRX13PT_KEY_POINT_2D;
namespace corpus = lumesse::corpus;
namespace ldtrain = lumesse::ldtrain;

constexpr int kPatch = kPosePatchSize;
constexpr int kValues = kPoseDescriptorValues;

struct Options {
  std::string corpus, out;
  unsigned seed = 20261230;
  int threads = 8;
  std::string views = "012";
  int boxStarts = 8;                         // per face and mirror image: detector boxes
  int trackStarts = 3;                       // well-aligned patches, as tracking places them
  float trackJitter = 1.0f;                  // their movement, as a multiple of a frame's (kTrack*)
  double ridge = 0.002;                      // x sample count
  float boxShift = 0.08f, boxScale = 0.15f;  // spread of the box starts: centre / side, log side
  float share = -1.0f;   // of the background mean in the stored mean; < 0: chosen from the pass rates
  bool located = false;  // a second pass against the mean at the located points
  // With the located pass: steps of a search for the stored mean that keeps more tracked faces
  // above the track threshold and no more background windows (0: the plain located mean).
  int marginSteps = 0;
  // Frontal box starts from this face detector model's own boxes (empty: from jittered label boxes).
  std::string detectorModels;
  bool withHeldOut = false;       // train on the held-out part too (once the recipe is chosen)
  float marginWallWeight = 0.5f;  // how much a background window kept counts against a face kept, at first
  float marginWallSlack = 0.0f;   // the share of background windows kept may grow by this much
  double marginWidth = 0.03;      // of the logistic that smooths the counts of the search
  ldtrain::Spoil spoil;           // of the training patches of the cascade (not of the stored mean)
  // The margin search also keeps the faces located from the detector's own boxes above the track
  // threshold, what a detection hands the first tracked frame: 1 measured in the box's patch, 2 in
  // the patch that the first tracked frame fits to the located points (0: not).
  int marginDetected = 0;
  // With the located pass: per face located from the detector's own box, this many tracking starts
  // whose patch is fitted to the located points, as the first tracked frame after a detection
  // places it (from the mean shape, the pose memory being empty).
  int firstTrackStarts = 0;
};

// Where the trained detector puts a face box against the label box (ld_box_survey over every fifth
// frontal training face at a 200-pixel box: centre +1.0% and +1.2% of the side off, spread 4.6% and
// 4.5%; side ratio spread 8.5% in the log).
// The jitter is wider than that spread, for the faces that the detector frames worse.
constexpr float kBoxBiasX = 0.010f, kBoxBiasY = 0.012f;
// How far a face moves between tracked frames, as shares of the 64-unit frame and radians.
constexpr float kTrackShift = 0.02f, kTrackScale = 0.015f, kTrackTurn = 0.02f;

struct Sample {
  int face = 0;
  bool tracking = false;  // a start as tracking places it (else from a detector box)
  bool detected = false;  // the detector's own box on this face
  Similarity t;           // patch frame -> image
  std::array<Pt, 13> truth{}, p{};
};

// A view's regressor, set up for its geometry only (no model is needed for the fits).
struct ViewGeometry {
  VLCPoseSDMTrackingCls regressor;
  explicit ViewGeometry(int view) {
    VLREGRESSION_MATRIX_FIX_POINT_STRUCT* none[3] = {};
    float* noMean[3] = {};
    int counts[3];
    regressor.InitModel(nullptr, view, nullptr, none, noMean, counts);
  }
  int n() const { return regressor.pointCount(); }
  const Pt* mean() const { return regressor.patchMean(); }
};

bool inView(const corpus::FaceSample& f, int view) {
  if (view == 0) return std::fabs(f.yaw) < 0.62f;
  return view == 1 ? f.yaw <= -0.5f : f.yaw >= 0.5f;
}

std::array<Pt, 13> viewTruth(const corpus::FaceSample& f, int view) {
  const auto key = corpus::keyPoints(f);
  std::array<Pt, 13> out{};
  for (int i = 0; i < lumesse::kPoseViewPointCount[view]; ++i) {
    const auto& k = key[lumesse::kPoseViewSubset[view][i]];
    out[i] = {k.x, k.y};
  }
  return out;
}

// The rectangle that the engine hands the regressor for a detector box.
VLMultiFace_Rect boxRect(float cx, float cy, float side) {
  const int left = static_cast<int>(std::lround(cx - side / 2)),
            top = static_cast<int>(std::lround(cy - side / 2));
  const int s = static_cast<int>(std::lround(side));
  return {left, top, left + s, top + s};
}

// The training starts of a view. Box starts: with `offsets` (the detector's own boxes on these
// faces), a face's first start is its detector box and the others are detector boxes of faces drawn
// at random, moved and scaled by the options' box spread; without them, label boxes moved by the
// survey's bias and the box spread.
void makeSamples(const std::vector<Face>& faces, int view, const corpus::MeanShapes& means, const Options& o,
                 const std::vector<ldtrain::BoxOffset>& offsets, std::vector<Sample>& out) {
  std::vector<ldtrain::BoxOffset> pool;
  for (const ldtrain::BoxOffset& b : offsets)
    if (b.found) pool.push_back(b);
  ViewGeometry g(view);
  const int n = g.n();
  const auto cview = static_cast<corpus::View>(view);
  for (int i = 0; i < static_cast<int>(faces.size()); ++i) {
    std::mt19937 rng(o.seed + 7919u * i + 104729u * view);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    const auto truth = viewTruth(faces[i].label, view);
    const corpus::FaceBox box = corpus::faceBox(faces[i].label, cview, means);
    // Profiles have an eighth of the frontal faces: twice the starts each.
    const int boxStarts = view == 0 ? o.boxStarts : 2 * o.boxStarts;
    const int trackStarts = view == 0 ? o.trackStarts : 2 * o.trackStarts;
    for (int k = 0; k < boxStarts; ++k) {
      Sample s;
      s.face = i;
      ldtrain::BoxOffset d{true, kBoxBiasX, kBoxBiasY, 0.0f};
      float spread = 1.0f;
      if (!pool.empty()) {
        const bool own = k == 0 && offsets[i].found;
        d = own ? offsets[i] : pool[rng() % pool.size()];
        spread = own ? 0.0f : 1.0f;
        s.detected = own;
      }
      const float side = box.side * std::exp(d.logSide + spread * o.boxScale * gauss(rng));
      const VLMultiFace_Rect r = boxRect(box.cx + (d.dx + spread * o.boxShift * gauss(rng)) * box.side,
                                         box.cy + (d.dy + spread * o.boxShift * gauss(rng)) * box.side, side);
      if (!lumesse::poseBoxTransform(r, g.mean(), n, s.t)) continue;
      const Pt shift = lumesse::kPoseProfileStart[view];
      for (int j = 0; j < n; ++j) s.p[j] = {g.mean()[j].x + shift.x, g.mean()[j].y + shift.y};
      out.push_back(s);
    }
    Similarity aligned;
    if (!lumesse::fitSimilarity(truth.data(), g.mean(), n, aligned)) continue;
    // The shape that the previous pose predicts: frontal faces from 0.5 of the pitch and 0.75 of
    // the yaw that the library's own fit finds on the labels; profiles from their mean.
    std::array<Pt, 13> predicted{};
    {
      float pose[6], angles[2] = {0, 0};
      VLPRX13PT_KEY_POINT_3D p3[13];
      Pt p2[13];
      std::array<Pt, 13> t = truth;
      if (view == 0 && g.regressor.GetPoseFromLabelPoint(t.data(), p3, p2, pose)) {
        angles[0] = 0.5f * pose[0];
        angles[1] = 0.75f * pose[1];
      }
      if (view != 0) angles[1] = view == 1 ? -lumesse::kProfileYaw : lumesse::kProfileYaw;
      g.regressor.GetInitialPtBasedOnPrevPose(p3, predicted.data(), pose, angles);
    }
    for (int k = 0; k < trackStarts; ++k) {
      Sample s;
      s.face = i;
      s.tracking = true;
      s.t = ldtrain::perturbed(aligned, rng, {40, 40}, 64.0f, o.trackJitter * kTrackShift,
                               o.trackJitter * kTrackScale, o.trackJitter * kTrackTurn);
      s.p = predicted;
      out.push_back(s);
    }
  }
  // Truth in each sample's patch frame.
  for (Sample& s : out) {
    const Similarity back = lumesse::inverse(s.t);
    const auto truth = viewTruth(faces[s.face].label, view);
    for (int j = 0; j < n; ++j) s.truth[j] = back.apply(truth[j]);
  }
}

// The patch in which the first tracked frame after a detection measures the points that the
// detection located (sample `d`, after the cascade): fitted to those points, as a new track's
// references are taken; `r` receives the points in that patch.
bool handedOver(const Sample& d, const ViewGeometry& g, Similarity& fit, Pt* r) {
  const int n = g.n();
  Pt points[13] = {};
  for (int j = 0; j < n; ++j) points[j] = d.t.apply(d.p[j]);
  if (!lumesse::fitSimilarity(points, g.mean(), n, fit)) return false;
  const Similarity back = lumesse::inverse(fit);
  for (int j = 0; j < n; ++j) r[j] = back.apply(points[j]);
  return true;
}

// Tracking starts as the first tracked frame after a detection makes them: the patch fitted to the
// points located from the detector's own box (`located`, after the cascade), moved by a frame's
// movement, the cascade starting from the mean shape.
std::vector<Sample> firstTrackSamples(const std::vector<Face>& faces, const std::vector<Sample>& located,
                                      int view, const Options& o) {
  ViewGeometry g(view);
  const int n = g.n();
  std::vector<Sample> out;
  for (const Sample& d : located) {
    if (!d.detected) continue;
    std::mt19937 rng(o.seed + 6151u * static_cast<unsigned>(d.face) + 3u * view);
    Similarity fit;
    Pt inPatch[13];
    if (!handedOver(d, g, fit, inPatch)) continue;
    const auto truth = viewTruth(faces[d.face].label, view);
    for (int k = 0; k < o.firstTrackStarts; ++k) {
      Sample s;
      s.face = d.face;
      s.tracking = true;
      s.t = k == 0 ? fit
                   : ldtrain::perturbed(fit, rng, {40, 40}, 64.0f, o.trackJitter * kTrackShift,
                                        o.trackJitter * kTrackScale, o.trackJitter * kTrackTurn);
      std::copy(g.mean(), g.mean() + n, s.p.begin());
      const Similarity back = lumesse::inverse(s.t);
      for (int j = 0; j < n; ++j) s.truth[j] = back.apply(truth[j]);
      out.push_back(s);
    }
  }
  return out;
}

// Per thread: a patch and the library's descriptor object.
struct Worker {
  std::vector<uint8_t> patch = std::vector<uint8_t>(kPatch * kPatch);
  lumesse::GradientHistogram128 hog;
  Worker() { hog.init(kPatch, kPatch); }
  // The patch of `image` under t, spoiled as for `sample`.
  void source(const cv::Mat& image, const Similarity& t, const ldtrain::Spoil& spoil = {}, unsigned seed = 0,
              int sample = 0) {
    lumesse::warpBilinear(t, patch.data(), kPatch, kPatch, image.data, image.rows, image.cols);
    ldtrain::spoilPatch(patch.data(), kPatch, kPatch, seed, sample, spoil);
    hog.setSource(patch.data(), kPatch, kPatch);
  }
};

// A face-sized window (40 to 240 pixels, within the photograph) at a place drawn from `seed`: the
// patch frame that a tracker would place on a wall.
Similarity backgroundWindow(const cv::Mat& img, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  const float side = std::min<float>(std::min(img.cols, img.rows) * 0.9f, 40.0f + 200.0f * u(rng));
  const float cx = side / 2 + u(rng) * (img.cols - side), cy = side / 2 + u(rng) * (img.rows - side);
  const float a = side / 64.0f;
  return Similarity{a, 0.0f, cx - 40.0f * a, cy - 40.0f * a};
}

// Mean descriptors: faces at their labelled points on aligned patches; backgrounds at the mean
// shape on windows of face size.
struct Means {
  std::vector<float> face, background;
  std::vector<std::vector<float>> faceSamples, backgroundSamples;
};

Means measureMeans(const std::vector<Face>& faces, const std::vector<cv::Mat>& backgrounds, int view,
                   const Options& o) {
  ViewGeometry g(view);
  const int n = g.n(), length = n * kValues;
  Means m;
  std::vector<Worker> workers(o.threads);
  m.faceSamples.assign(faces.size(), std::vector<float>(length));
  ldtrain::parallelFor(static_cast<int>(faces.size()), o.threads, [&](int i, int t) {
    std::mt19937 rng(o.seed + 31u * i + 17u * view);
    const auto truth = viewTruth(faces[i].label, view);
    Similarity aligned;
    if (!lumesse::fitSimilarity(truth.data(), g.mean(), n, aligned)) return;
    // As tracked: the patch placed on a slightly moved face.
    const Similarity s =
        ldtrain::perturbed(aligned, rng, {40, 40}, 64.0f, kTrackShift, kTrackScale, kTrackTurn);
    workers[t].source(faces[i].image, s);
    const Similarity back = lumesse::inverse(s);
    Pt p[13];
    for (int j = 0; j < n; ++j) p[j] = back.apply(truth[j]);
    workers[t].hog.interpolated(p, n, m.faceSamples[i].data());
  });
  const int windows = static_cast<int>(backgrounds.size()) * 8;
  m.backgroundSamples.assign(windows, std::vector<float>(length));
  ldtrain::parallelFor(windows, o.threads, [&](int w, int t) {
    workers[t].source(backgrounds[w / 8],
                      backgroundWindow(backgrounds[w / 8], o.seed + 131u * w + 7u * view));
    Pt p[13];
    std::copy(g.mean(), g.mean() + n, p);
    workers[t].hog.interpolated(p, n, m.backgroundSamples[w].data());
  });
  auto average = [&](const std::vector<std::vector<float>>& rows) {
    std::vector<double> sum(length, 0.0);
    for (const auto& r : rows)
      for (int j = 0; j < length; ++j) sum[j] += r[j];
    std::vector<float> avg(length);
    for (int j = 0; j < length; ++j) avg[j] = static_cast<float>(sum[j] / rows.size());
    return avg;
  };
  m.face = average(m.faceSamples);
  m.background = average(m.backgroundSamples);
  return m;
}

// The share of the background mean to subtract: the largest that keeps 98.5% of the faces above
// the tracker's threshold of 0.5, with the table of pass rates printed.
std::vector<float> chooseStoredMean(const Means& m, float& share) {
  const int length = static_cast<int>(m.face.size());
  auto passRate = [&](const std::vector<std::vector<float>>& rows, const std::vector<float>& stored) {
    int pass = 0;
    for (const auto& r : rows)
      pass += lumesse::cosineSimilarity(r.data(), stored.data(), length, false) >= 0.5f;
    return static_cast<double>(pass) / rows.size();
  };
  std::vector<float> best = m.face;
  share = 0.0f;
  std::printf("  share  faces  backgrounds (kept above 0.5)\n");
  for (int k = 0; k <= 12; ++k) {
    const float a = 0.05f * k;
    std::vector<float> stored(length);
    for (int j = 0; j < length; ++j) stored[j] = m.face[j] - a * m.background[j];
    const double faces = passRate(m.faceSamples, stored), walls = passRate(m.backgroundSamples, stored);
    std::printf("  %.2f   %.3f  %.3f\n", a, faces, walls);
    if (faces >= 0.985) {
      best = stored;
      share = a;
    }
  }
  return best;
}

std::vector<ldtrain::Level> trainCascade(const std::vector<Face>& faces, std::vector<Sample>& samples,
                                         int view, const std::vector<float>& stored, const Options& o) {
  const int n = lumesse::kPoseViewPointCount[view], length = n * kValues, outputs = 2 * n;
  const int rows = static_cast<int>(samples.size());
  std::vector<int16_t> x(static_cast<size_t>(rows) * length);
  std::vector<float> y(static_cast<size_t>(rows) * outputs);
  std::vector<Worker> workers(o.threads);
  std::vector<std::vector<float>> descriptors(o.threads, std::vector<float>(length));
  std::vector<ldtrain::Level> levels;
  for (int level = 0; level < lumesse::kCascadeLevels; ++level) {
    const auto start = std::chrono::steady_clock::now();
    ldtrain::parallelFor(rows, o.threads, [&](int r, int t) {
      Sample& s = samples[r];
      workers[t].source(faces[s.face].image, s.t, o.spoil, o.seed, r);
      workers[t].hog.interpolated(s.p.data(), n, descriptors[t].data());
      lumesse::descriptorDifferenceQ10(descriptors[t].data(), stored.data(), length,
                                       &x[static_cast<size_t>(r) * length]);
      for (int i = 0; i < n; ++i) {
        y[static_cast<size_t>(r) * outputs + 2 * i] = s.truth[i].x - s.p[i].x;
        y[static_cast<size_t>(r) * outputs + 2 * i + 1] = s.truth[i].y - s.p[i].y;
      }
    });
    const double before = ldtrain::meanPointError(samples, n);
    const std::vector<double> w = ldtrain::ridgeSolve(x.data(), rows, length, 1.0f / 1024.0f, y.data(),
                                                      outputs, o.ridge * rows, o.threads);
    levels.push_back(ldtrain::quantiseLevel(w, length, outputs));
    ldtrain::Level& l = levels.back();
    l.record.regression_matrix = l.rows.data();
    ldtrain::parallelFor(rows, o.threads, [&](int r, int) {
      lumesse::applyRegressionLevel(l.record, &x[static_cast<size_t>(r) * length], length, n,
                                    lumesse::StepSum::kWhole, samples[r].p.data());
    });
    std::printf("  level %d: %d samples, error %.3f -> %.3f patch pixels, %d values saturated, %.1f s\n",
                level, rows, before, ldtrain::meanPointError(samples, n), l.saturated,
                ldtrain::secondsSince(start));
    std::fflush(stdout);
  }
  return levels;
}

// The mean descriptor at the samples' final points (in their own patches), less the share of the
// background mean.
std::vector<float> locatedMean(const std::vector<Face>& faces, const std::vector<Sample>& samples, int view,
                               const std::vector<float>& background, float share, const Options& o) {
  const int n = lumesse::kPoseViewPointCount[view], length = n * kValues;
  // Fixed chunks of samples, each summed in order and then added in chunk order: the same sums
  // whichever thread takes which chunk.
  constexpr int kChunks = 256;
  const int rows = static_cast<int>(samples.size()), per = (rows + kChunks - 1) / kChunks;
  std::vector<Worker> workers(o.threads);
  std::vector<std::vector<double>> sums(kChunks, std::vector<double>(length, 0.0));
  std::vector<std::vector<float>> d(o.threads, std::vector<float>(length));
  ldtrain::parallelFor(kChunks, o.threads, [&](int chunk, int t) {
    for (int r = chunk * per; r < std::min(rows, (chunk + 1) * per); ++r) {
      workers[t].source(faces[samples[r].face].image, samples[r].t);
      workers[t].hog.interpolated(samples[r].p.data(), n, d[t].data());
      for (int j = 0; j < length; ++j) sums[chunk][j] += d[t][j];
    }
  });
  std::vector<float> stored(length);
  for (int j = 0; j < length; ++j) {
    double total = 0;
    for (const auto& s : sums) total += s[j];
    stored[j] = static_cast<float>(total / rows) - share * background[j];
  }
  return stored;
}

// Descriptors at the located points of every k-th tracking start (in their own patches), and with
// `detected` of every start from the detector's own box (1 in its own patch, 2 in the patch that
// the first tracked frame fits to the located points): what the track test compares with the
// stored mean.
std::vector<std::vector<float>> locatedDescriptors(const std::vector<Face>& faces,
                                                   const std::vector<Sample>& samples, int view, int every,
                                                   int detected, const Options& o) {
  ViewGeometry g(view);
  const int n = g.n(), length = n * kValues;
  std::vector<const Sample*> chosen;
  int k = 0;
  for (const Sample& s : samples)
    if ((s.tracking && k++ % every == 0) || (detected > 0 && s.detected)) chosen.push_back(&s);
  std::vector<std::vector<float>> out(chosen.size(), std::vector<float>(length));
  std::vector<Worker> workers(o.threads);
  ldtrain::parallelFor(static_cast<int>(chosen.size()), o.threads, [&](int i, int t) {
    const Sample& s = *chosen[i];
    Similarity fit;
    Pt r[13];
    if (detected == 2 && s.detected && handedOver(s, g, fit, r)) {
      workers[t].source(faces[s.face].image, fit);
      workers[t].hog.interpolated(r, n, out[i].data());
      return;
    }
    workers[t].source(faces[s.face].image, s.t);
    workers[t].hog.interpolated(s.p.data(), n, out[i].data());
  });
  return out;
}

// Descriptors of background windows of face size after the cascade has run on them from the start
// shape, as the tracker places its points on a wall.
std::vector<std::vector<float>> backgroundDescriptors(const std::vector<cv::Mat>& backgrounds, int view,
                                                      const std::vector<ldtrain::Level>& levels,
                                                      const std::vector<float>& stored, const Options& o) {
  ViewGeometry g(view);
  const int n = g.n(), length = n * kValues;
  const int windows = static_cast<int>(backgrounds.size()) * 8;
  std::vector<std::vector<float>> out(windows, std::vector<float>(length));
  std::vector<Worker> workers(o.threads);
  std::vector<std::vector<int16_t>> q(o.threads, std::vector<int16_t>(length));
  ldtrain::parallelFor(windows, o.threads, [&](int w, int t) {
    workers[t].source(backgrounds[w / 8],
                      backgroundWindow(backgrounds[w / 8], o.seed + 977u * w + 13u * view));
    Pt p[13];
    const Pt shift = lumesse::kPoseProfileStart[view];
    for (int j = 0; j < n; ++j) p[j] = {g.mean()[j].x + shift.x, g.mean()[j].y + shift.y};
    for (const ldtrain::Level& l : levels) {
      workers[t].hog.interpolated(p, n, out[w].data());
      lumesse::descriptorDifferenceQ10(out[w].data(), stored.data(), length, q[t].data());
      lumesse::applyRegressionLevel(l.record, q[t].data(), length, n, lumesse::StepSum::kWhole, p);
    }
    for (int j = 0; j < n; ++j) p[j] = lumesse::clampToImage(p[j], kPatch, kPatch);
    workers[t].hog.interpolated(p, n, out[w].data());
  });
  return out;
}

// A stored mean that keeps more faces above the track threshold and no more background windows:
// gradient ascent, from `start`, on the share of face descriptors whose cosine with it lies above
// 0.5 less a weight times that share of background descriptors, each count smoothed by a logistic
// of the options' width (0.03); the weight grows while more backgrounds pass than at the start
// (plus the options' slack) and shrinks while fewer do. Fitted on the even-numbered descriptors; of
// the steps, the one that keeps the most odd-numbered faces without keeping more odd-numbered
// background windows than `start` (plus the slack) is taken.
std::vector<float> marginMean(const std::vector<std::vector<float>>& faces,
                              const std::vector<std::vector<float>>& walls, const std::vector<float>& start,
                              const Options& o) {
  const int length = static_cast<int>(start.size());
  const double width = o.marginWidth;
  constexpr double kStep = 0.05;
  constexpr int kChunks = 64;
  // Unit descriptors, with their set (1 faces, 0 backgrounds) and half (0 fit, 1 evaluation).
  struct Row {
    std::vector<double> unit;
    int set, half;
  };
  std::vector<Row> rows;
  auto add = [&](const std::vector<std::vector<float>>& from, int set) {
    for (size_t i = 0; i < from.size(); ++i) {
      double nn = 0;
      for (float v : from[i]) nn += double(v) * v;
      if (!(nn > 0)) continue;
      Row r{std::vector<double>(length), set, static_cast<int>(i % 2)};
      for (int j = 0; j < length; ++j) r.unit[j] = from[i][j] / std::sqrt(nn);
      rows.push_back(std::move(r));
    }
  };
  add(faces, 1);
  add(walls, 0);
  int counts[2][2] = {};  // [half][set]
  for (const Row& r : rows) ++counts[r.half][r.set];

  std::vector<double> m(start.begin(), start.end());
  auto normalise = [&] {
    double nn = 0;
    for (double v : m) nn += v * v;
    for (double& v : m) v /= std::sqrt(nn);
  };
  normalise();
  // Pass rates [half][set], and the gradients of the smoothed face and background shares on the
  // fit half (fixed chunks summed in order: the same sums on any number of threads).
  struct Pass {
    double rate[2][2];
  };
  std::vector<double> gradient[2];
  auto step = [&]() {
    std::vector<std::array<std::vector<double>, 2>> g(kChunks);
    std::vector<std::array<int, 4>> pass(kChunks, {0, 0, 0, 0});
    const int per = (static_cast<int>(rows.size()) + kChunks - 1) / kChunks;
    ldtrain::parallelFor(kChunks, o.threads, [&](int c, int) {
      g[c][0].assign(length, 0.0);
      g[c][1].assign(length, 0.0);
      for (int i = c * per; i < std::min<int>(static_cast<int>(rows.size()), (c + 1) * per); ++i) {
        const Row& r = rows[i];
        double cs = 0;
        for (int j = 0; j < length; ++j) cs += r.unit[j] * m[j];
        pass[c][2 * r.half + r.set] += cs >= 0.5;
        if (r.half == 1) continue;
        const double sg = 1.0 / (1.0 + std::exp(-(cs - 0.5) / width));
        const double w = sg * (1.0 - sg) / width / counts[0][r.set];
        for (int j = 0; j < length; ++j) g[c][r.set][j] += w * (r.unit[j] - cs * m[j]);
      }
    });
    Pass p{};
    for (int k = 0; k < 4; ++k) {
      int total = 0;
      for (int c = 0; c < kChunks; ++c) total += pass[c][k];
      p.rate[k / 2][k % 2] = double(total) / counts[k / 2][k % 2];
    }
    for (int set = 0; set < 2; ++set) {
      gradient[set].assign(length, 0.0);
      for (int c = 0; c < kChunks; ++c)
        for (int j = 0; j < length; ++j) gradient[set][j] += g[c][set][j];
    }
    return p;
  };
  const Pass first = step();
  std::vector<double> best = m;
  double bestFaces = first.rate[1][1], weight = o.marginWallWeight;
  std::printf("  margin search: at the start %.4f of faces, %.4f of backgrounds kept\n", first.rate[1][1],
              first.rate[1][0]);
  for (int k = 1; k <= o.marginSteps; ++k) {
    for (int j = 0; j < length; ++j) m[j] += kStep * (gradient[1][j] - weight * gradient[0][j]);
    normalise();
    const Pass p = step();
    weight *= p.rate[0][0] > first.rate[0][0] + o.marginWallSlack ? 1.25 : 0.8;
    if (k % 10 == 0 || k == o.marginSteps)
      std::printf("  step %d: %.4f of faces, %.4f of backgrounds kept (weight %.2f)\n", k, p.rate[1][1],
                  p.rate[1][0], weight);
    if (p.rate[1][0] <= first.rate[1][0] + o.marginWallSlack && p.rate[1][1] > bestFaces)
      best = m, bestFaces = p.rate[1][1];
  }
  // The same norm as the start, so that the regression sees differences of the same size.
  double startNorm = 0;
  for (float v : start) startNorm += double(v) * v;
  std::vector<float> stored(length);
  for (int j = 0; j < length; ++j) stored[j] = static_cast<float>(best[j] * std::sqrt(startNorm));
  std::printf("  stored mean keeps %.4f of faces (from %.4f)\n", bestFaces, first.rate[1][1]);
  return stored;
}

Options parse(int argc, char** argv) {
  if (argc < 3)
    throw std::runtime_error(
        "usage: ld_train_pose CORPUS OUT [--seed N] [--threads N] [--views 012] [--share S] [--located 0|1]\n"
        "       [--box-starts N] [--box-shift S] [--box-scale S] [--detector-models FOLDER]\n"
        "       [--track-starts N] [--track-jitter J] [--tone T] [--blur B] [--noise N]\n"
        "       [--margin-steps N] [--margin-wall-weight W] [--margin-detected 0|1|2]\n"
        "       [--first-track-starts N] [--margin-wall-slack S] [--margin-width W]\n"
        "       [--with-held-out 0|1]");
  Options o;
  o.corpus = argv[1];
  o.out = argv[2];
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--seed")
      o.seed = static_cast<unsigned>(std::stoul(v));
    else if (k == "--threads")
      o.threads = std::max(1, std::stoi(v));
    else if (k == "--views")
      o.views = v;
    else if (k == "--share")
      o.share = std::stof(v);
    else if (k == "--box-shift")
      o.boxShift = std::stof(v);
    else if (k == "--box-scale")
      o.boxScale = std::stof(v);
    else if (k == "--box-starts")
      o.boxStarts = std::stoi(v);
    else if (k == "--track-starts")
      o.trackStarts = std::stoi(v);
    else if (k == "--track-jitter")
      o.trackJitter = std::stof(v);
    else if (k == "--located")
      o.located = v == "1";
    else if (k == "--tone")
      o.spoil.tone = std::stof(v);
    else if (k == "--blur")
      o.spoil.blur = std::stof(v);
    else if (k == "--noise")
      o.spoil.noise = std::stof(v);
    else if (k == "--margin-wall-weight")
      o.marginWallWeight = std::stof(v);
    else if (k == "--with-held-out")
      o.withHeldOut = v == "1";
    else if (k == "--detector-models")
      o.detectorModels = v;
    else if (k == "--margin-steps")
      o.marginSteps = std::stoi(v);
    else if (k == "--margin-width")
      o.marginWidth = std::stod(v);
    else if (k == "--margin-wall-slack")
      o.marginWallSlack = std::stof(v);
    else if (k == "--first-track-starts")
      o.firstTrackStarts = std::stoi(v);
    else if (k == "--margin-detected")
      o.marginDetected = std::stoi(v);
    else
      throw std::runtime_error("unknown option " + k);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parse(argc, argv);
    const auto start = std::chrono::steady_clock::now();
    std::printf("reading faces and backgrounds...\n");
    std::fflush(stdout);
    // The held-out part is left out unless asked for; the face boxes are defined by the mean shapes
    // of all faces.
    const ldtrain::Part part = o.withHeldOut ? ldtrain::Part::kAll : ldtrain::Part::kTraining;
    const std::vector<Face> train = ldtrain::loadFaces(o.corpus, "faces/train.csv", o.threads, part);
    const corpus::MeanShapes means =
        corpus::computeMeanShapes(corpus::readFaceCsv(o.corpus + "/faces/train.csv"));
    const std::vector<cv::Mat> backgrounds =
        ldtrain::loadBackgrounds(o.corpus + "/backgrounds/train", 300, o.threads, part);
    std::printf("  %zu faces, %zu backgrounds, %.1f s\n", train.size(), backgrounds.size(),
                ldtrain::secondsSince(start));

    for (const char c : o.views) {
      const int view = c - '0';
      if (view < 0 || view > 2) continue;
      std::vector<Face> faces;
      for (const Face& f : train) {
        if (inView(f.label, view)) faces.push_back(f);
        Face m = ldtrain::mirroredFace(f);
        if (inView(m.label, view)) faces.push_back(std::move(m));
      }
      std::printf("view %d: %zu faces (with mirror images)\n", view, faces.size());
      const Means m = measureMeans(faces, backgrounds, view, o);
      float share = 0;
      std::vector<float> stored = chooseStoredMean(m, share);
      if (o.share >= 0.0f) {
        share = o.share;
        for (size_t j = 0; j < stored.size(); ++j) stored[j] = m.face[j] - share * m.background[j];
      }
      std::printf("  stored mean: faces less %.2f of the background mean\n", share);
      std::vector<Sample> samples;
      std::vector<ldtrain::BoxOffset> offsets;
      if (view == 0 && !o.detectorModels.empty()) {
        offsets = ldtrain::detectorOffsets(faces, means, o.detectorModels, o.threads);
        std::printf("  the detector finds %zd of the faces\n",
                    std::count_if(offsets.begin(), offsets.end(), [](const auto& b) { return b.found; }));
      }
      makeSamples(faces, view, means, o, offsets, samples);
      const std::vector<Sample> starts = samples;
      std::vector<ldtrain::Level> levels = trainCascade(faces, samples, view, stored, o);
      if (o.located) {
        // The track test compares the descriptors at located points, not at the labels: take the
        // face mean there, and train again against it.
        stored = locatedMean(faces, samples, view, m.background, share, o);
        if (o.marginSteps > 0) {
          const auto located = locatedDescriptors(faces, samples, view, 2, o.marginDetected, o);
          const auto walls = backgroundDescriptors(backgrounds, view, levels, stored, o);
          stored = marginMean(located, walls, stored, o);
        }
        std::vector<Sample> first;
        if (o.firstTrackStarts > 0) first = firstTrackSamples(faces, samples, view, o);
        samples = starts;
        samples.insert(samples.end(), first.begin(), first.end());
        std::printf("  stored mean again, at the located points (%zu first-frame starts)\n", first.size());
        levels = trainCascade(faces, samples, view, stored, o);
      }
      ldtrain::writeModel(o.out, lumesse::LandmarkModel::kPose, view, levels, stored);
      std::printf("view %d done, %.1f s in all\n", view, ldtrain::secondsSince(start));
      std::fflush(stdout);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ld_train_pose: %s\n", e.what());
    return 1;
  }
}

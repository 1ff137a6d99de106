// Measures the pose models through the library's pose tracker on faces the trainer never saw
// (faces/check, each scaled so that its face box is 200 pixels wide):
//   - location from the detector's box: key-point error over the outer eye-corner distance
//     (profiles: over 0.71 of the box width), yaw and roll against the labels;
//   - 30 tracked frames of drift, zoom and roll (up to 10 px, 1% and 1 degree a frame): tracks
//     held and the error at the end;
//   - a still face under +-5 grey levels of noise: how far the points move a frame;
//   - the face replaced by a background photograph (lost within 3 frames?) or by a flat frame.
//
//   ld_pose_check CORPUS MODELS [--threads N] [--profiles] [--train K] [--fd FD_MODELS]
// With --fd, frontal faces start from the trained detector's box where it finds them (else from
// the label box, as without it).
// With --train K, every K-th face of the held-out part of the training folders stands in for the
// check faces (and the held-out training backgrounds for the check ones), for tuning without
// looking at the check set.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/model_file.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_model.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_tracker.h"
#include "Landmark_Tracker/face_detection/face_detect.h"
#include "tools/corpus/face_frame.h"
#include "tools/ld_train/train_core.h"

namespace {

using Pt = VLPRX13PT_KEY_POINT_2D;
namespace corpus = lumesse::corpus;
namespace ldtrain = lumesse::ldtrain;
constexpr float kBoxWidth = 200.0f;
constexpr int kFrames = 30;

struct Engine {
  lumesse::LandmarkModelSet models{lumesse::LandmarkModel::kPose};
  VLCHogFeatureCls hog;
  VLC3DPoseASMRegressionTrackingCls front;
  bool ok = false;
  Engine(const std::string& folder, bool profiles) {
    hog.Init(80, 80);
    ok = models.load(folder.c_str(), 0) &&
         (!profiles || (models.load(folder.c_str(), 1) && models.load(folder.c_str(), 2)));
    ok = ok &&
         front.InitModel(&hog, !profiles, nullptr, models.levels(), models.means(), models.pointCounts());
  }
};

// A check face scaled so that its box (the detector's definition) is 200 pixels wide.
struct Scaled {
  cv::Mat image;
  corpus::FaceSample label;
  corpus::FaceBox box;
};

Scaled scaled(const ldtrain::Face& f, corpus::View view, const corpus::MeanShapes& means) {
  Scaled s;
  const corpus::FaceBox b = corpus::faceBox(f.label, view, means);
  const double k = kBoxWidth / b.side;
  cv::resize(f.image, s.image, cv::Size(), k, k, cv::INTER_LINEAR);
  s.label = f.label;
  auto move = [&](corpus::Point& p) {
    p.x = static_cast<float>((p.x + 0.5) * k - 0.5);
    p.y = static_cast<float>((p.y + 0.5) * k - 0.5);
  };
  for (auto& p : s.label.points) move(p);
  for (auto& p : s.label.profile) move(p);
  s.box = corpus::faceBox(s.label, view, means);
  return s;
}

// The detector's frontal box that overlaps the label box best, if it overlaps it well.
bool detectorRect(CGQInterfaceFaceDetect& fd, const cv::Mat& img, const corpus::FaceBox& b,
                  VLMultiFace_Rect& out) {
  const int n = fd.RunFaceDetection(img.data, img.cols, img.rows, 100, 400, 2);
  double best = 0;
  for (int i = 0; i < n; ++i) {
    const strGQFaceROI& r = fd.m_pFaceROI[i];
    if (r.facepose != 0 || r.faceroll != 0) continue;
    const double l = std::max<double>(r.left, b.cx - b.side / 2),
                 t = std::max<double>(r.top, b.cy - b.side / 2);
    const double rr = std::min<double>(r.right, b.cx + b.side / 2),
                 bt = std::min<double>(r.bottom, b.cy + b.side / 2);
    const double inter = std::max(0.0, rr - l) * std::max(0.0, bt - t);
    const double iou = inter / (double(r.right - r.left) * (r.bottom - r.top) + b.side * b.side - inter);
    if (iou > best) {
      best = iou;
      out = {r.left, r.top, r.right, r.bottom};
    }
  }
  return best > 0.4;
}

VLMultiFace_Rect rectOf(const corpus::FaceBox& b) {
  const int left = static_cast<int>(std::lround(b.cx - b.side / 2)),
            top = static_cast<int>(std::lround(b.cy - b.side / 2));
  const int s = static_cast<int>(std::lround(b.side));
  return {left, top, left + s, top + s};
}

// Error of the view's measured key points over the normaliser.
double keyPointError(const Pt* result, const corpus::FaceSample& label, int view, double normaliser) {
  const auto key = corpus::keyPoints(label);
  double e = 0;
  const int n = lumesse::kPoseViewPointCount[view];
  for (int i = 0; i < n; ++i) {
    const int k = lumesse::kPoseViewSubset[view][i];
    e += std::hypot(result[k].x - key[k].x, result[k].y - key[k].y);
  }
  return e / n / normaliser;
}

double eyeDistance(const corpus::FaceSample& l) {
  const auto key = corpus::keyPoints(l);
  return std::hypot(key[3].x - key[1].x, key[3].y - key[1].y);
}

// The frame turned, zoomed and moved by `t` (image -> frame), with the label carried along.
cv::Mat warped(const cv::Mat& image, const lumesse::Similarity& t) {
  cv::Mat m = (cv::Mat_<double>(2, 3) << t.a, -t.b, t.tx, t.b, t.a, t.ty), out;
  cv::warpAffine(image, out, m, image.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

struct Figures {
  std::vector<double> error, yaw, roll, endError, still;
  int detected = 0, tracks = 0, held = 0, lostFirst = 0, walls = 0, wallsLost = 0, flats = 0, flatsLost = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ld_pose_check CORPUS MODELS [--threads N] [--profiles]\n");
    return 1;
  }
  const std::string corpusDir = argv[1], models = std::string(argv[2]) + "/";
  int threads = 8;
  bool profiles = false;
  int every = 0;
  std::string fdFolder;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--threads" && i + 1 < argc) threads = std::stoi(argv[++i]);
    if (a == "--profiles") profiles = true;
    if (a == "--train" && i + 1 < argc) every = std::stoi(argv[++i]);
    if (a == "--fd" && i + 1 < argc) fdFolder = std::string(argv[++i]) + "/";
  }
  // The face boxes are defined by the mean shapes of all training faces, as the trainers define them.
  const corpus::MeanShapes means =
      corpus::computeMeanShapes(corpus::readFaceCsv(corpusDir + "/faces/train.csv"));
  std::vector<ldtrain::Face> check;
  if (every > 0) {
    const auto heldOut = ldtrain::loadFaces(corpusDir, "faces/train.csv", threads, ldtrain::Part::kHeldOut);
    for (size_t i = 0; i < heldOut.size(); i += every) check.push_back(heldOut[i]);
  } else {
    check = ldtrain::loadFaces(corpusDir, "faces/check.csv", threads);
  }
  const auto walls = every > 0 ? ldtrain::loadBackgrounds(corpusDir + "/backgrounds/train", 109, threads,
                                                          ldtrain::Part::kHeldOut)
                               : ldtrain::loadBackgrounds(corpusDir + "/backgrounds/check", 109, threads);

  // Frontal faces: location, angles, tracking; one engine per thread.
  std::vector<Figures> perThread(threads);
  ldtrain::parallelFor(static_cast<int>(check.size()), threads, [&](int i, int t) {
    const corpus::FaceSample& l = check[i].label;
    if (std::fabs(l.yaw) >= 0.5f) return;
    thread_local Engine* engine = nullptr;
    if (engine == nullptr) engine = new Engine(models, false);
    if (!engine->ok) return;
    Figures& fig = perThread[t];
    const Scaled s = scaled(check[i], corpus::View::kFrontal, means);
    cv::Mat img = s.image.clone();
    VLC3DPoseASMRegressionTrackingCls& front = engine->front;
    VLMultiFace_Rect start = rectOf(s.box);
    if (!fdFolder.empty()) {
      thread_local CGQInterfaceFaceDetect* fd = nullptr;
      if (fd == nullptr) {
        fd = new CGQInterfaceFaceDetect;
        fd->Init(10, false, false, fdFolder.data());
      }
      fig.detected += detectorRect(*fd, img, s.box, start);
    }
    if (!front.CreateNewTrackingFace(start, 0, img.data, img.cols, img.rows, 0)) return;
    fig.error.push_back(keyPointError(front.m_ptResult, s.label, 0, eyeDistance(s.label)));
    fig.yaw.push_back(std::fabs(front.m_fHeadAngles[1] - s.label.yaw));
    fig.roll.push_back(std::fabs(front.m_fHeadAngles[2] - s.label.roll));

    // Drift, zoom and roll about the face centre.
    std::mt19937 rng(1000u + i);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    lumesse::Similarity total{1, 0, 0, 0};
    bool held = true;
    int lastFrame = 0;
    for (int k = 0; k < kFrames && held; ++k, ++lastFrame) {
      const float zoom = 1.0f + 0.01f * u(rng), turn = 0.01745f * u(rng);
      const float c = zoom * std::cos(turn), sn = zoom * std::sin(turn);
      const lumesse::Similarity step{c, sn, s.box.cx - (c * s.box.cx - sn * s.box.cy) + 10.0f * u(rng),
                                     s.box.cy - (sn * s.box.cx + c * s.box.cy) + 10.0f * u(rng)};
      total = lumesse::compose(step, total);
      cv::Mat frame = warped(s.image, total);
      float sim;
      held = front.TrackFaceKeyPoint(frame.data, frame.cols, frame.rows, &sim);
    }
    ++fig.tracks;
    if (!held && lastFrame == 1) ++fig.lostFirst;
    if (held) {
      ++fig.held;
      corpus::FaceSample moved = s.label;
      for (auto& p : moved.points) {
        const Pt q = total.apply({p.x, p.y});
        p = {q.x, q.y};
      }
      fig.endError.push_back(keyPointError(front.m_ptResult, moved, 0, eyeDistance(moved)));
    }

    // A still face with noise.
    if (front.CreateNewTrackingFace(rectOf(s.box), 0, img.data, img.cols, img.rows, 0)) {
      std::uniform_int_distribution<int> noise(-5, 5);
      Pt last[13];
      std::copy(front.m_ptResult, front.m_ptResult + 13, last);
      double moved = 0;
      int frames = 0;
      for (int k = 0; k < kFrames; ++k) {
        cv::Mat frame = s.image.clone();
        for (int p = 0; p < frame.rows * frame.cols; ++p)
          frame.data[p] = cv::saturate_cast<uint8_t>(frame.data[p] + noise(rng));
        float sim;
        if (!front.TrackFaceKeyPoint(frame.data, frame.cols, frame.rows, &sim)) break;
        double d = 0;
        for (int j = 0; j < 13; ++j)
          d += std::hypot(front.m_ptResult[j].x - last[j].x, front.m_ptResult[j].y - last[j].y);
        moved += d / 13;
        ++frames;
        std::copy(front.m_ptResult, front.m_ptResult + 13, last);
      }
      if (frames > 0) fig.still.push_back(moved / frames);
    }

    // The person leaves: a background photograph, or a covered lens, in place of the face.
    for (int kind = 0; kind < 2; ++kind) {
      if (!front.CreateNewTrackingFace(rectOf(s.box), 0, img.data, img.cols, img.rows, 0)) continue;
      float sim;
      front.TrackFaceKeyPoint(img.data, img.cols, img.rows, &sim);
      cv::Mat frame;
      if (kind == 0) {
        cv::resize(walls[i % walls.size()], frame, img.size(), 0, 0, cv::INTER_LINEAR);
      } else {
        frame = cv::Mat(img.size(), CV_8U, cv::Scalar(static_cast<int>(rng() % 256)));
      }
      int lostAfter = 0;
      bool lost = false;
      for (int k = 0; k < 3 && !lost; ++k) {
        ++lostAfter;
        lost = !front.TrackFaceKeyPoint(frame.data, frame.cols, frame.rows, &sim);
      }
      if (kind == 0) {
        ++fig.walls;
        fig.wallsLost += lost;
      } else {
        ++fig.flats;
        fig.flatsLost += lost && lostAfter == 1;
      }
    }
  });
  Figures all;
  for (const Figures& f : perThread) {
    for (auto [to, from] : {std::pair{&all.error, &f.error},
                            {&all.yaw, &f.yaw},
                            {&all.roll, &f.roll},
                            {&all.endError, &f.endError},
                            {&all.still, &f.still}})
      to->insert(to->end(), from->begin(), from->end());
    all.tracks += f.tracks;
    all.detected += f.detected;
    all.lostFirst += f.lostFirst;
    all.held += f.held;
    all.walls += f.walls;
    all.wallsLost += f.wallsLost;
    all.flats += f.flats;
    all.flatsLost += f.flatsLost;
  }
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0.0 : s / v.size();
  };
  std::printf("%s faces (|yaw| < 0.5), box 200 px, detector box definition:\n",
              every > 0 ? "training" : "frontal check");
  std::printf("  detector boxes for %d faces, label boxes for the rest\n", all.detected);
  std::printf("  located %zu; 13 key points, error %.2f%% of the outer eye-corner distance\n",
              all.error.size(), 100 * mean(all.error));
  std::printf("  yaw against labels %.4f rad, roll %.4f rad (mean absolute difference)\n", mean(all.yaw),
              mean(all.roll));
  std::printf("  30 frames of drift, zoom and roll: %d of %d held (%.1f%%), error at the end %.2f%%\n",
              all.held, all.tracks, 100.0 * all.held / std::max(1, all.tracks), 100 * mean(all.endError));
  std::printf("  of the tracks lost, %d were lost in the first frame\n", all.lostFirst);
  std::printf("  still face, +-5 noise: points move %.3f px a frame\n", mean(all.still));
  std::printf("  background photograph: lost within 3 frames %d of %d (%.1f%%)\n", all.wallsLost, all.walls,
              100.0 * all.wallsLost / std::max(1, all.walls));
  std::printf("  flat frame: lost at once %d of %d\n", all.flatsLost, all.flats);

  if (profiles) {
    Engine engine(models, true);
    std::vector<double> err[3];
    for (const auto& f : check) {
      const int view = f.label.yaw <= -0.7f ? 1 : f.label.yaw >= 0.7f ? 2 : 0;
      if (view == 0) continue;
      const Scaled s = scaled(f, static_cast<corpus::View>(view), means);
      cv::Mat img = s.image.clone();
      if (!engine.front.CreateNewTrackingFace(rectOf(s.box), view, img.data, img.cols, img.rows, 0)) continue;
      err[view].push_back(keyPointError(engine.front.m_ptResult, s.label, view, 0.71 * s.box.side));
    }
    std::printf("profiles (|yaw| > 0.7): left %zu faces %.2f%%, right %zu faces %.2f%% of 0.71 of the box\n",
                err[1].size(), 100 * mean(err[1]), err[2].size(), 100 * mean(err[2]));
  }
  return 0;
}

// Measures the shipped face detector, through its front end, on the corpus's check folders, and
// fails (exit status 1) when a figure falls short.
//
//   fd_report <corpus folder> [--model-dir DIR] [--seed N] [--draw DIR] [--validation] [--windows]
//
// With --windows it also counts, for each case, the windows of each angle class that the scan
// keeps on the face before merging, and prints how the missed faces' windows fell.
//
// With --validation the same cases are measured on the validation part of the training folders
// (held_out.h) instead: its faces from photographs in the wild, each also mirrored, and its
// backgrounds/train pictures; a model trained with `fd_train --hold-out` has seen none of them.
//
// Each labelled face of faces/check is set into a 960 x 540 plane with its box from 75 to 300
// pixels wide and searched from 70 pixels up to the plane's height, as the capture road searches.
// A detection finds a face when its centre lies within 0.35 box widths of the box's centre on both
// axes and its width is 0.6 to 1.6 times the box's. The face boxes are those the trainer uses.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "Landmark_Tracker/face_detection/face_detect.h"
#include "Landmark_Tracker/face_detection/fd_detector.h"
#include "platform/model_paths.h"
#include "tools/corpus/corpus.h"
#include "tools/corpus/face_frame.h"
#include "tools/corpus/held_out.h"

using namespace lumesse;

namespace {

constexpr int kPlaneW = 960, kPlaneH = 540;
constexpr int kMinFace = 70;
constexpr double kPi = 3.14159265358979323846;

struct Truth {
  double cx, cy, side;
};

struct Placed {
  cv::Mat plane;
  Truth box;
};

// The photo moved, scaled and turned so that `box` lands at (px, py) with width `width`, turned
// by `turn` radians clockwise about its centre; the rest of the plane is the photo's mean grey.
Placed place(const cv::Mat& grey, const corpus::FaceBox& box, double width, double px, double py, double turn,
             cv::Size size = {kPlaneW, kPlaneH}) {
  const double s = width / box.side, c = std::cos(turn) * s, sn = std::sin(turn) * s;
  const cv::Matx23d m(c, -sn, px - (c * box.cx - sn * box.cy), sn, c, py - (sn * box.cx + c * box.cy));
  Placed p;
  cv::warpAffine(grey, p.plane, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar(cv::mean(grey)[0]));
  p.box = {px, py, width};
  return p;
}

bool matches(const strGQFaceROI& d, const Truth& t) {
  const double w = d.right - d.left, cx = (d.left + d.right) / 2.0, cy = (d.top + d.bottom) / 2.0;
  return std::fabs(cx - t.cx) <= 0.35 * t.side && std::fabs(cy - t.cy) <= 0.35 * t.side &&
         w >= 0.6 * t.side && w <= 1.6 * t.side;
}

// A labelled face to measure: a row of a corpus file, its photograph, and whether it is mirrored.
struct Labelled {
  corpus::FaceSample face;
  std::string path;
  bool mirror = false;
};

cv::Mat load(const Labelled& l, corpus::FaceSample* face) {
  cv::Mat grey = corpus::loadGrey(l.path);
  *face = l.face;
  if (l.mirror) {
    cv::flip(grey, grey, 1);
    *face = corpus::mirrored(l.face, grey.cols);
  }
  return grey;
}

// The faces and background pictures measured: the check folders, or the validation part of the
// training folders.
void casesOf(const std::string& corpusDir, bool validation, std::vector<Labelled>* faces,
             std::vector<std::string>* backgrounds) {
  if (!validation) {
    for (const corpus::FaceSample& f : corpus::readFaceCsv(corpusDir + "/faces/check.csv"))
      faces->push_back({f, corpusDir + "/faces/" + f.file, false});
    for (const std::string& name : corpus::listImages(corpusDir + "/backgrounds/check/"))
      backgrounds->push_back(corpusDir + "/backgrounds/check/" + name);
    return;
  }
  // Like the check photographs, faces in the wild only: the studio series repeat their sitters.
  for (const corpus::FaceSample& f : corpus::readFaceCsv(corpusDir + "/faces/train.csv")) {
    if (f.source != "fairface" || !corpus::isHeldOut("faces/" + f.file)) continue;
    for (const bool mirror : {false, true}) faces->push_back({f, corpusDir + "/faces/" + f.file, mirror});
  }
  for (const std::string& name : corpus::listImages(corpusDir + "/backgrounds/train/")) {
    if (corpus::isHeldOut("backgrounds/train/" + name))
      backgrounds->push_back(corpusDir + "/backgrounds/train/" + name);
  }
}

// The scan's windows of each angle class on one face, before merging.
struct WindowTally {
  const char* name;
  int cases = 0, missed = 0;
  long sum[fd::kAngleModels] = {};
  int missedBest[4] = {};  // missed faces whose largest class count is 0, 1, 2, 3 or more
  int missedSplit = 0;     // missed faces with 3 or more windows in all, no class reaching its minimum
  int missedEnough = 0;    // missed faces whose wanted class has the merge's minimum of windows
  // How those fell: a face of another class took the place, no window reached the minimum score,
  // or the windows were merged into too small groups.
  int enoughTaken = 0, enoughScore = 0, enoughSplit = 0;
  void add(const int* n, const int* top, bool hit, int wanted, bool taken) {
    ++cases;
    for (int a = 0; a < fd::kAngleModels; ++a) sum[a] += n[a];
    if (hit) return;
    ++missed;
    int best = 0, all = 0;
    for (int a = 0; a < fd::kAngleModels; ++a) best = std::max(best, n[a]), all += n[a];
    ++missedBest[std::min(best, 3)];
    missedSplit += all >= 3 && best < 3;
    if (wanted < 0 || n[wanted] < (wanted >= 3 ? 10 : 3)) return;
    ++missedEnough;
    if (taken)
      ++enoughTaken;
    else if (top[wanted] < (wanted >= 3 ? 500 : 200))
      ++enoughScore;
    else
      ++enoughSplit;
  }
  void print() const {
    if (!cases) return;
    std::printf("%-10s windows a face by class:", name);
    for (int a = 0; a < fd::kAngleModels; ++a) std::printf(" %5.1f", static_cast<double>(sum[a]) / cases);
    std::printf(
        "; %d missed, best class 0/1/2/3+ windows: %d %d %d %d, split %d, enough %d (taken %d, score %d, "
        "merge %d)\n",
        missed, missedBest[0], missedBest[1], missedBest[2], missedBest[3], missedSplit, missedEnough,
        enoughTaken, enoughScore, enoughSplit);
  }
};

class WindowCounter {
 public:
  bool init(std::string dir) { return engine_.Init(10, true, true, dir.data(), VLJUXFD_BZTARGET(4)); }
  // Runs the scan alone on `plane` and counts the raw windows matching `t` by class, with each
  // class's highest window score.
  void count(cv::Mat& plane, int minFace, int maxFace, const Truth& t, int* n, int* top) {
    std::fill(n, n + fd::kAngleModels, 0);
    std::fill(top, top + fd::kAngleModels, std::numeric_limits<int>::min());
    engine_.FDRun(plane.data, plane.cols, plane.rows, minFace, maxFace, caFDPyramidRatio(2));
    int start = 0, end = 0;
    engine_.calculateSearchScaleNum(minFace, maxFace, &start, &end);
    engine_.evaluator()->FDPRX16_Start();
    engine_.FDPRX16_DetectFaceRect(plane.data, nullptr, start, end);
    const VLFDPRX16_FACE_DETECT_RESULT* r = engine_.evaluator()->rawRecords();
    for (int i = 0; i < engine_.evaluator()->rawCount(); ++i) {
      const strGQFaceROI roi{r[i].left, r[i].right, r[i].top, r[i].bottom, 0, 0};
      if (!matches(roi, t)) continue;
      ++n[r[i].angle];
      top[r[i].angle] = std::max(top[r[i].angle], r[i].score);
    }
  }

 private:
  VLCJUXFDInterface engine_;
};

struct Counter {
  const char* name;
  double limit;
  bool atMost;  // a ceiling rather than a floor
  int hits = 0, total = 0;
  double rate() const { return total ? static_cast<double>(hits) / total : 0.0; }
  bool pass() const { return atMost ? rate() <= limit : rate() >= limit; }
  void add(bool hit) { hits += hit, ++total; }
};

void draw(const std::string& dir, const std::string& name, const cv::Mat& plane,
          const CGQInterfaceFaceDetect& fd, const Truth* truth) {
  if (dir.empty()) return;
  cv::Mat colour;
  cv::cvtColor(plane, colour, cv::COLOR_GRAY2BGR);
  if (truth) {
    cv::rectangle(colour,
                  cv::Rect(cv::Point(truth->cx - truth->side / 2, truth->cy - truth->side / 2),
                           cv::Size(truth->side, truth->side)),
                  {0, 255, 255}, 1);
  }
  static const cv::Scalar kColour[3] = {{0, 255, 0}, {255, 0, 0}, {0, 0, 255}};
  for (int i = 0; i < fd.m_nFaceNum; ++i) {
    const strGQFaceROI& r = fd.m_pFaceROI[i];
    cv::rectangle(colour, {r.left, r.top}, {r.right, r.bottom}, kColour[std::clamp(r.facepose, 0, 2)], 2);
    cv::putText(colour, std::to_string(r.facepose) + "/" + std::to_string(r.faceroll), {r.left, r.top - 3},
                cv::FONT_HERSHEY_SIMPLEX, 0.5, kColour[std::clamp(r.facepose, 0, 2)], 1);
  }
  cv::imwrite(dir + "/" + name + ".png", colour);
}

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s <corpus folder> [--model-dir DIR] [--seed N] [--draw DIR] [--validation] "
               "[--windows]\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(argv[0]);
  const std::string corpusDir = argv[1];
  std::string modelDir = platform::faceDetectorModelDir(), drawDir;
  uint64_t seed = 1;
  bool validation = false, windows = false;
  // Anything else, or an option without its value, stops the report: a misspelt --validation must
  // not measure the check folders instead, nor a lost --model-dir the shipped model.
  for (int i = 2; i < argc; ++i) {
    const bool value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--validation")) {
      validation = true;
    } else if (!std::strcmp(argv[i], "--windows")) {
      windows = true;
    } else if (!std::strcmp(argv[i], "--model-dir") && value) {
      modelDir = std::string(argv[++i]) + "/";
    } else if (!std::strcmp(argv[i], "--seed") && value) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--draw") && value) {
      drawDir = argv[++i];
    } else {
      std::fprintf(stderr, "fd_report: unknown argument, or one without its value: %s\n", argv[i]);
      return usage(argv[0]);
    }
  }
  CGQInterfaceFaceDetect fd;
  if (!fd.Init4Cluster(10, true, true, modelDir.data())) {
    std::fprintf(stderr, "fd_report: the detector does not load from %s\n", modelDir.c_str());
    return 1;
  }
  WindowCounter counter;
  if (windows && !counter.init(modelDir)) {
    std::fprintf(stderr, "fd_report: the window counter's detector does not load from %s\n",
                 modelDir.c_str());
    return 1;
  }
  WindowTally tFrontal{"frontal"}, tRolled{"rolled"}, tRoll45{"roll 45"}, tProfile{"profile"};
  int n[fd::kAngleModels], top[fd::kAngleModels];
  // `taken`: the detector gave the face, but not as the case wants it.
  auto tally = [&](WindowTally& t, cv::Mat& plane, const Truth& truth, bool hit, int wanted, bool taken) {
    if (!windows) return;
    counter.count(plane, kMinFace, plane.rows, truth, n, top);
    t.add(n, top, hit, wanted, taken);
  };
  try {
    const auto train = corpus::readFaceCsv(corpusDir + "/faces/train.csv");
    const corpus::MeanShapes means = corpus::computeMeanShapes(train);
    std::vector<Labelled> check;
    std::vector<std::string> backgrounds;
    casesOf(corpusDir, validation, &check, &backgrounds);
    std::mt19937_64 g(seed);
    auto uni = [&g](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
    auto detect = [&fd](cv::Mat& plane) {
      return fd.RunFaceDetection(plane.data, plane.cols, plane.rows, kMinFace, plane.rows, 2);
    };
    auto found = [&fd](const Truth& t, auto accept) {
      for (int i = 0; i < fd.m_nFaceNum; ++i) {
        if (matches(fd.m_pFaceROI[i], t) && accept(fd.m_pFaceROI[i])) return true;
      }
      return false;
    };
    auto anyPose = [](const strGQFaceROI&) { return true; };
    auto frontal = [](const strGQFaceROI& r) { return r.facepose == kHeadPoseFrontal; };

    Counter cFrontal{"faces |yaw| < 0.5 found as frontal", 0.93, false};
    Counter cDark{"darkest fifth of them", 0.89, false};
    Counter cRolled{"rolled within +-60 degrees, found", 0.88, false};
    Counter cRoll45{"rolled by +-45 degrees, right roll class", 0.85, false};
    Counter cProfile{"faces |yaw| > 0.7 found with the right profile class", 0.65, false};
    Counter cTurned{"faces turned by 90, 180, 270 giving a frontal detection", 0.02, true};
    Counter cBackground{"backgrounds in four turns giving a frontal detection", 0.005, true};
    Counter cTen{"ten portraits in one plane, all found", 1.0, false};
    std::vector<std::pair<double, bool>> darkness;  // mean luma of the box, found
    std::vector<int> frontalFaces;
    int drawn = 0;

    for (size_t i = 0; i < check.size(); ++i) {
      corpus::FaceSample face;
      const cv::Mat grey = load(check[i], &face);
      const double width = uni(75, 300);
      const double px = uni(width / 2 + 10, kPlaneW - width / 2 - 10),
                   py = uni(width / 2 + 10, kPlaneH - width / 2 - 10);
      if (std::fabs(face.yaw) < 0.5f) {
        frontalFaces.push_back(static_cast<int>(i));
        const corpus::FaceBox box = corpus::faceBox(face, corpus::View::kFrontal, means);
        Placed p = place(grey, box, width, px, py, 0.0);
        detect(p.plane);
        const bool hit = found(p.box, frontal);
        cFrontal.add(hit);
        tally(tFrontal, p.plane, p.box, hit, 0, found(p.box, anyPose));
        const cv::Rect r = cv::Rect(box.cx - box.side / 2, box.cy - box.side / 2, box.side, box.side) &
                           cv::Rect(0, 0, grey.cols, grey.rows);
        darkness.push_back({cv::mean(grey(r))[0], hit});
        if (drawn < 12 || !hit)
          draw(drawDir, (hit ? "frontal_" : "missed_frontal_") + std::to_string(i), p.plane, fd, &p.box);
        ++drawn;

        // Rolled: the face levelled, then turned.
        const double roll = uni(-60, 60) * kPi / 180;
        p = place(grey, box, width, px, py, roll - box.angle);
        detect(p.plane);
        const bool rolledHit = found(p.box, anyPose);
        cRolled.add(rolledHit);
        tally(tRolled, p.plane, p.box, rolledHit, -1, false);
        for (int sign : {-1, 1}) {
          p = place(grey, box, width, px, py, sign * kPi / 4 - box.angle);
          detect(p.plane);
          const int wanted = sign < 0 ? 1 : 7;  // counter-clockwise on screen is roll class 1
          const bool ok =
              found(p.box, [&](const strGQFaceROI& d) { return d.facepose == 0 && d.faceroll == wanted; });
          cRoll45.add(ok);
          tally(tRoll45, p.plane, p.box, ok, sign < 0 ? 1 : 2, found(p.box, anyPose));
          if (i % 40 == 0)
            draw(drawDir, "roll45_" + std::to_string(sign) + "_" + std::to_string(i), p.plane, fd, &p.box);
        }
        // Turned a quarter or half turn.
        const int quarter = 1 + static_cast<int>(g() % 3);
        p = place(grey, box, std::min(width, 250.0), kPlaneW / 2.0, kPlaneH / 2.0, quarter * kPi / 2);
        detect(p.plane);
        cTurned.add(found(p.box, frontal));
      }
      if (std::fabs(face.yaw) > 0.7f && face.hasProfile) {
        const corpus::View view = face.yaw < 0 ? corpus::View::kLeftProfile : corpus::View::kRightProfile;
        const corpus::FaceBox box = corpus::faceBox(face, view, means);
        Placed p = place(grey, box, width, px, py, 0.0);
        detect(p.plane);
        const int wanted = view == corpus::View::kLeftProfile ? kHeadPoseLeftProfile : kHeadPoseRightProfile;
        const bool hit = found(p.box, [&](const strGQFaceROI& d) { return d.facepose == wanted; });
        cProfile.add(hit);
        tally(tProfile, p.plane, p.box, hit, view == corpus::View::kLeftProfile ? 3 : 4,
              found(p.box, anyPose));
        draw(drawDir, (hit ? "profile_" : "missed_profile_") + std::to_string(i), p.plane, fd, &p.box);
      }
    }
    std::sort(darkness.begin(), darkness.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < darkness.size() / 5; ++i) cDark.add(darkness[i].second);

    int anyClass = 0;         // background pictures with a detection of any class, profiles included
    int falseByRoll[8] = {};  // frontal detections on the backgrounds by roll class
    // Backgrounds, as working copies of a long side of 960, in four turns.
    for (const std::string& path : backgrounds) {
      cv::Mat img = corpus::loadGrey(path);
      const double k = 960.0 / std::max(img.cols, img.rows);
      cv::resize(img, img, cv::Size(static_cast<int>(img.cols * k), static_cast<int>(img.rows * k)), 0, 0,
                 cv::INTER_LINEAR);
      for (int turn = 0; turn < 4; ++turn) {
        cv::Mat t = img.clone();
        if (turn > 0)
          cv::rotate(img, t,
                     turn == 1   ? cv::ROTATE_90_CLOCKWISE
                     : turn == 2 ? cv::ROTATE_180
                                 : cv::ROTATE_90_COUNTERCLOCKWISE);
        detect(t);
        bool any = false;
        for (int i = 0; i < fd.m_nFaceNum; ++i) {
          const strGQFaceROI& r = fd.m_pFaceROI[i];
          if (r.facepose != kHeadPoseFrontal) continue;
          any = true;
          ++falseByRoll[std::clamp(r.faceroll, 0, 7)];
        }
        cBackground.add(any);
        anyClass += fd.m_nFaceNum > 0;
        if (any)
          draw(drawDir, "background_" + path.substr(path.rfind('/') + 1) + "_" + std::to_string(turn), t, fd,
               nullptr);
      }
    }

    // Ten portraits of mixed sizes in one plane, five such planes; the first decides.
    int tenFound[5] = {};
    for (int plane = 0; plane < 5; ++plane) {
      cv::Mat canvas(kPlaneH, kPlaneW, CV_8U, cv::Scalar(120));
      std::vector<Truth> truths;
      for (int cell = 0; cell < 10; ++cell) {
        const int idx = frontalFaces[g() % frontalFaces.size()];
        corpus::FaceSample face;
        const cv::Mat grey = load(check[idx], &face);
        const corpus::FaceBox box = corpus::faceBox(face, corpus::View::kFrontal, means);
        const int cw = kPlaneW / 5, ch = kPlaneH / 2, x0 = (cell % 5) * cw, y0 = (cell / 5) * ch;
        const double width = 75 + (cell * 7 % 10) * 5.0;  // 75 .. 120
        Placed p = place(grey, box, width, cw / 2.0, ch / 2.0, 0.0, cv::Size(cw, ch));
        p.plane.copyTo(canvas(cv::Rect(x0, y0, cw, ch)));
        truths.push_back({x0 + cw / 2.0, y0 + ch / 2.0, width});
      }
      detect(canvas);
      for (const Truth& t : truths) tenFound[plane] += found(t, frontal);
      draw(drawDir, "ten_" + std::to_string(plane), canvas, fd, nullptr);
    }
    cTen.add(tenFound[0] == 10);

    bool ok = true;
    for (const Counter* c :
         {&cFrontal, &cDark, &cRolled, &cRoll45, &cProfile, &cTurned, &cBackground, &cTen}) {
      std::printf("%-60s %5d / %-5d %6.1f%%  (%s %.1f%%)  %s\n", c->name, c->hits, c->total, 100 * c->rate(),
                  c->atMost ? "<=" : ">=", 100 * c->limit, c->pass() ? "pass" : "FAIL");
      ok &= c->pass();
    }
    std::printf(
        "backgrounds in four turns giving a detection of any class: %d / %d; frontal detections on them, "
        "upright %d, roll class 1 %d, roll class 7 %d\n",
        anyClass, cBackground.total, falseByRoll[0], falseByRoll[1], falseByRoll[7]);
    for (const WindowTally* t : {&tFrontal, &tRolled, &tRoll45, &tProfile}) t->print();
    std::printf("ten portraits found in five planes: %d %d %d %d %d\n", tenFound[0], tenFound[1], tenFound[2],
                tenFound[3], tenFound[4]);
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fd_report: %s\n", e.what());
    return 1;
  }
}

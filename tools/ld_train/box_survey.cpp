// Where the trained face detector puts its boxes relative to the box that the labels define (the
// start of the pose regressor): the mean and spread of the centre offset and of the size ratio,
// over training faces scaled to a box of about 200 pixels. The pose trainer's jitter follows them.
//
//   ld_box_survey CORPUS FD_MODELS [--every K] [--threads N]
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "Landmark_Tracker/face_detection/face_detect.h"
#include "tools/corpus/face_frame.h"
#include "tools/ld_train/train_core.h"

namespace corpus = lumesse::corpus;
namespace ldtrain = lumesse::ldtrain;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ld_box_survey CORPUS FD_MODELS [--every K] [--threads N]\n");
    return 1;
  }
  int every = 5, threads = 8;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--every") every = std::stoi(argv[i + 1]);
    if (k == "--threads") threads = std::stoi(argv[i + 1]);
  }
  std::string fdFolder = std::string(argv[2]) + "/";
  const auto train = ldtrain::loadFaces(argv[1], "faces/train.csv", threads);
  const corpus::MeanShapes means =
      corpus::computeMeanShapes(corpus::readFaceCsv(std::string(argv[1]) + "/faces/train.csv"));

  struct Offsets {
    std::vector<double> dx, dy, ds;
    int tried = 0;
  };
  std::vector<Offsets> per(threads);
  const int count = (static_cast<int>(train.size()) + every - 1) / every;
  ldtrain::parallelFor(count, threads, [&](int k, int t) {
    const ldtrain::Face& f = train[static_cast<size_t>(k) * every];
    if (std::fabs(f.label.yaw) >= 0.5f) return;
    thread_local CGQInterfaceFaceDetect* fd = nullptr;
    if (fd == nullptr) {
      fd = new CGQInterfaceFaceDetect;
      if (!fd->Init(10, false, false, fdFolder.data())) return;
    }
    const corpus::FaceBox b = corpus::faceBox(f.label, corpus::View::kFrontal, means);
    const double scale = 200.0 / b.side;
    cv::Mat img;
    cv::resize(f.image, img, cv::Size(), scale, scale, cv::INTER_LINEAR);
    const double cx = (b.cx + 0.5) * scale - 0.5, cy = (b.cy + 0.5) * scale - 0.5, side = b.side * scale;
    ++per[t].tried;
    const int n = fd->RunFaceDetection(img.data, img.cols, img.rows, 100, 400, 2);
    double best = 0;
    strGQFaceROI hit{};
    for (int i = 0; i < n; ++i) {
      const strGQFaceROI& r = fd->m_pFaceROI[i];
      if (r.facepose != 0 || r.faceroll != 0) continue;
      const double l = std::max<double>(r.left, cx - side / 2), tp = std::max<double>(r.top, cy - side / 2);
      const double rr = std::min<double>(r.right, cx + side / 2),
                   bt = std::min<double>(r.bottom, cy + side / 2);
      const double inter = std::max(0.0, rr - l) * std::max(0.0, bt - tp);
      const double iou = inter / (double(r.right - r.left) * (r.bottom - r.top) + side * side - inter);
      if (iou > best) best = iou, hit = r;
    }
    if (best < 0.4) return;
    const double w = hit.right - hit.left;
    per[t].dx.push_back(((hit.left + hit.right) / 2.0 - cx) / side);
    per[t].dy.push_back(((hit.top + hit.bottom) / 2.0 - cy) / side);
    per[t].ds.push_back(std::log(w / side));
  });
  Offsets all;
  for (const Offsets& o : per) {
    all.dx.insert(all.dx.end(), o.dx.begin(), o.dx.end());
    all.dy.insert(all.dy.end(), o.dy.begin(), o.dy.end());
    all.ds.insert(all.ds.end(), o.ds.begin(), o.ds.end());
    all.tried += o.tried;
  }
  auto stats = [](const std::vector<double>& v, const char* name) {
    double m = 0, s = 0;
    for (double x : v) m += x;
    m /= std::max<size_t>(1, v.size());
    for (double x : v) s += (x - m) * (x - m);
    std::printf("  %s: mean %+.4f, spread %.4f\n", name, m, std::sqrt(s / std::max<size_t>(1, v.size())));
  };
  std::printf("%zu of %d frontal faces found by the detector\n", all.dx.size(), all.tried);
  stats(all.dx, "centre x offset / side");
  stats(all.dy, "centre y offset / side");
  stats(all.ds, "log(detector side / label side)");
  return 0;
}

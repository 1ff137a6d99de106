// Where the trained face detector puts its boxes relative to the box that the labels define (the
// start of the pose regressor): the mean and spread of the centre offset and of the size ratio,
// over training faces scaled to a box of about 200 pixels. The pose trainer's jitter follows them.
//
//   ld_box_survey CORPUS FD_MODELS [--every K] [--threads N]
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/corpus/face_frame.h"
#include "tools/ld_train/detector_boxes.h"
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
  const auto train = ldtrain::loadFaces(argv[1], "faces/train.csv", threads);
  const corpus::MeanShapes means =
      corpus::computeMeanShapes(corpus::readFaceCsv(std::string(argv[1]) + "/faces/train.csv"));

  std::vector<ldtrain::Face> chosen;
  for (size_t i = 0; i < train.size(); i += every)
    if (std::fabs(train[i].label.yaw) < 0.5f) chosen.push_back(train[i]);
  struct Offsets {
    std::vector<double> dx, dy, ds;
  } all;
  for (const ldtrain::BoxOffset& o : ldtrain::detectorOffsets(chosen, means, argv[2], threads))
    if (o.found) all.dx.push_back(o.dx), all.dy.push_back(o.dy), all.ds.push_back(o.logSide);
  auto stats = [](const std::vector<double>& v, const char* name) {
    double m = 0, s = 0;
    for (double x : v) m += x;
    m /= std::max<size_t>(1, v.size());
    for (double x : v) s += (x - m) * (x - m);
    std::printf("  %s: mean %+.4f, spread %.4f\n", name, m, std::sqrt(s / std::max<size_t>(1, v.size())));
  };
  std::printf("%zu of %zu frontal faces found by the detector\n", all.dx.size(), chosen.size());
  stats(all.dx, "centre x offset / side");
  stats(all.dy, "centre y offset / side");
  stats(all.ds, "log(detector side / label side)");
  return 0;
}

/*
 * Scales each face so that its label box is 200 pixels wide, runs a detector over it and stores
 * the best-overlapping hit as an offset from that box. The detectors are loaded one per thread
 * before the parallel loop, which indexes them by thread number. Each face writes just its own
 * slot, so results keep the order of the input.
 */
#include "tools/ld_train/detector_boxes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "Landmark_Tracker/face_detection/face_detect.h"

namespace lumesse::ldtrain {

std::vector<BoxOffset> detectorOffsets(const std::vector<Face>& faces, const corpus::MeanShapes& means,
                                       const std::string& detectorFolder, int threads) {
  std::vector<std::unique_ptr<CGQInterfaceFaceDetect>> detectors;
  std::string folder = detectorFolder + "/";
  for (int t = 0; t < threads; ++t) {
    detectors.push_back(std::make_unique<CGQInterfaceFaceDetect>());
    if (!detectors.back()->Init(10, false, false, folder.data()))
      throw std::runtime_error("the face detector model in " + detectorFolder + " does not load");
  }
  std::vector<BoxOffset> out(faces.size());
  parallelFor(static_cast<int>(faces.size()), threads, [&](int k, int t) {
    const Face& f = faces[k];
    const corpus::FaceBox b = corpus::faceBox(f.label, corpus::View::kFrontal, means);
    const double scale = 200.0 / b.side;
    cv::Mat img;
    cv::resize(f.image, img, cv::Size(), scale, scale, cv::INTER_LINEAR);
    // The half-pixel shifts match cv::resize, which aligns pixel edges: at scale 2, centre 0 maps
    // to 0.5.
    const double cx = (b.cx + 0.5) * scale - 0.5, cy = (b.cy + 0.5) * scale - 0.5, side = b.side * scale;
    CGQInterfaceFaceDetect& fd = *detectors[t];
    const int n = fd.RunFaceDetection(img.data, img.cols, img.rows, 100, 400, 2);
    double best = 0;
    strGQFaceROI hit{};
    for (int i = 0; i < n; ++i) {
      const strGQFaceROI& r = fd.m_pFaceROI[i];
      if (r.facepose != 0 || r.faceroll != 0) continue;
      const double l = std::max<double>(r.left, cx - side / 2), tp = std::max<double>(r.top, cy - side / 2);
      const double rr = std::min<double>(r.right, cx + side / 2),
                   bt = std::min<double>(r.bottom, cy + side / 2);
      const double inter = std::max(0.0, rr - l) * std::max(0.0, bt - tp);
      // A 200-pixel hit shifted 50 pixels sideways shares 30000 of 50000 pixels, giving 0.6.
      const double iou = inter / (double(r.right - r.left) * (r.bottom - r.top) + side * side - inter);
      if (iou > best) best = iou, hit = r;
    }
    // The slot keeps found = false, and a zeroed hit never reaches the logarithm below.
    if (best < 0.4) return;
    // For side 200 and cx 200, a hit from 100 to 320 gives dx 0.05 and logSide ln 1.1, about
    // 0.095.
    out[k] = {true, static_cast<float>(((hit.left + hit.right) / 2.0 - cx) / side),
              static_cast<float>(((hit.top + hit.bottom) / 2.0 - cy) / side),
              static_cast<float>(std::log((hit.right - hit.left) / side))};
  });
  return out;
}

}  // namespace lumesse::ldtrain

// Where the trained face detector puts its frontal boxes relative to the box that the labels
// define (the start of the pose regressor), face by face: what the pose trainer draws its box
// starts from and what ld_box_survey sums up.
#pragma once

#include <string>
#include <vector>

#include "tools/corpus/face_frame.h"
#include "tools/ld_train/train_core.h"

namespace lumesse::ldtrain {

// A detector box against the label box: centre offset in shares of the label side, log side ratio.
struct BoxOffset {
  bool found = false;
  float dx = 0, dy = 0, logSide = 0;
};

// For each face, scaled so that its label box is 200 pixels wide as the reports scale it, the
// upright frontal detection that overlaps the label box best (intersection over union at least
// 0.4). Throws when the detector model in `detectorFolder` does not load.
std::vector<BoxOffset> detectorOffsets(const std::vector<Face>& faces, const corpus::MeanShapes& means,
                                       const std::string& detectorFolder, int threads);

}  // namespace lumesse::ldtrain

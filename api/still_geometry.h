// The capture road's working copy: the still's Y plane scaled to a long side of 960 pixels (then
// turned upright), and the way back from its pixels to the still's.
#pragma once

#include "common/face_records.h"

namespace lumesse {

struct StillWorkingCopy {
  int width = 0;  // before turning
  int height = 0;
  float scale = 0.0f;    // working / still
  float inverse = 0.0f;  // still / working
  int shortSide = 0;     // of the still
};

// The ratio is taken in float and the short side truncated, so a very thin still has no rows.
StillWorkingCopy stillWorkingCopy(int width, int height);

// A point of the turned working copy in pixels of the width x height still: scaled by `inverse`,
// then mapped back through `orientation`, each coordinate a float expression truncated toward zero
// (saturating at the ends of the int range).
strGQFaceKeyPoint stillPoint(int x, int y, float inverse, int width, int height, int orientation);

// A box likewise, its corners mapped as points and ordered again; facepose and faceroll are kept.
strGQFaceROI stillBox(const strGQFaceROI& box, float inverse, int width, int height, int orientation);

}  // namespace lumesse

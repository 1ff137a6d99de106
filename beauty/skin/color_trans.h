// Skin colour shift: moves the chroma of skin-coloured pixels inside a face box, V towards a
// preferred value of the level and U towards 110, weighted by a per-pixel mask and fading out at the
// edges of the skin chroma window. The frame is NV21 and changed in place (chroma only).
// Thread rules: no state; concurrent calls must work on face boxes that do not touch.
#pragma once

#include <cstdint>

#include "common/export.h"

class LUMESSE_EXPORT ColorTrans {
 public:
  ColorTrans();
  ~ColorTrans();
  void init();
  // Preview: up to four single steps per chroma pair, weights from the preview detector. level 1..8
  // (another does nothing); a box that does not lie inside the frame is left alone.
  void run_color_preview(uint8_t* frame, int width, int height, int level, uint8_t* weights, int* faceBox,
                         int meanV);
  // Capture: V from a smoothed map of the shifted values, weights from the skin mask. The same
  // levels and boxes.
  void run_color_capture(uint8_t* frame, int width, int height, int level, uint8_t* mask, int* faceBox);
};

namespace lumesse {

// The mask-to-weight curve of the capture shift.
int colorMaskWeight(int maskValue);

// The capture shift of ColorTrans::run_color_capture, its rows in bands on up to maxBands threads
// (the same bytes for any number). Memory that runs out throws std::bad_alloc on the calling thread,
// the rows done so far shifted.
void captureColourShift(uint8_t* frame, int width, int height, int level, uint8_t* mask, const int* faceBox,
                        int maxBands);

}  // namespace lumesse

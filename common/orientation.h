// Frame orientation codes, the turn of an 8-bit plane that makes faces upright, and the mapping of
// points and face boxes from a turned plane back to the frame as it was delivered.
//
// An orientation code (enGQFrameOrientation) names where the tops of the faces point in the
// delivered frame: 0 left, 1 up, 2 right, 3 down. Turning by the code makes them upright: 0 turns
// 90 degrees clockwise, 1 leaves the plane, 2 turns 90 degrees counter-clockwise, 3 turns 180
// degrees. Codes 0 and 2 exchange width and height. A code outside 0..3 turns like 0.
//
// A mapped coordinate that would leave the int range (a caller's point or bound near its ends)
// saturates at the end on its side. All functions are pure and may run on any thread.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/face_records.h"

namespace lumesse {

inline bool isFrameOrientation(int orientation) { return orientation >= 0 && orientation <= 3; }

// Whether turning by `orientation` exchanges width and height (codes 0, 2 and those outside 0..3).
inline bool swapsAxes(int orientation) { return orientation != 1 && orientation != 3; }

// The landmark front end's code for a frame code: {1, 0, 2, 3}, and 0 for a code outside 0..3.
inline enGQImageOrientation imageOrientationFor(int orientation) {
  constexpr enGQImageOrientation kTable[4] = {kImageTopsLeft, kImageUpright, kImageTopsRight,
                                              kImageUpsideDown};
  return isFrameOrientation(orientation) ? kTable[orientation] : kImageUpright;
}

// Turns a width x height plane into dst (height x width for codes 0 and 2). The planes must not
// overlap and dst must hold width x height bytes. Writes nothing when either side is below 1 or a
// plane is missing.
void rotatePlane(const uint8_t* src, int width, int height, uint8_t* dst, int orientation);

// Where the pixel (x, y) of a width x height plane lands in the plane turned by `orientation`.
strGQFaceKeyPoint rotatedPoint(strGQFaceKeyPoint p, int width, int height, int orientation);

// Where a point found in the turned plane lies in the delivered frame of width x height pixels
// (the inverse of rotatedPoint). A code outside 0..3 maps as 0, as the plane was turned.
strGQFaceKeyPoint deliveredPoint(strGQFaceKeyPoint p, int width, int height, int orientation);

// The same for a box (inclusive bounds, left <= right and top <= bottom kept); facepose and
// faceroll are carried over unchanged.
strGQFaceROI deliveredBox(const strGQFaceROI& box, int width, int height, int orientation);

}  // namespace lumesse

// The exported form of rotatePlane.
extern "C" LUMESSE_EXPORT void rotateFrame(unsigned char* src, int width, int height, unsigned char* dst,
                                           int orientation);

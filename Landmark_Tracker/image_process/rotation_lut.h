// Turns of a grey image by an arbitrary angle through precomputed tables: for every pixel of the
// turned frame a table holds the source pixel it comes from (column, row), or -1, -1 where it comes
// from outside the source. One table serves negative angles, the other non-negative ones; both
// describe the same magnitude of turn. Angles are in degrees; cosines and sines are Q12.
//
// In every operation width and height are the source image's size and its centre is
// (width >> 1, height >> 1). Buffers returned by the Rotate...Region operations are the caller's,
// to be released with free(). An object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "Landmark_Tracker/image_process/image_types.h"
#include "common/export.h"

class LUMESSE_EXPORT VLCImageRotationLUT {
 public:
  VLCImageRotationLUT();
  ~VLCImageRotationLUT();
  VLCImageRotationLUT(const VLCImageRotationLUT&) = delete;
  VLCImageRotationLUT& operator=(const VLCImageRotationLUT&) = delete;

  // Builds both tables for a width x height source, replacing any earlier ones. An angle whose
  // turned frame would have no pixels (or a table that cannot be allocated) leaves the object
  // without tables and with sizes 0.
  void Make_LUT(int width, int height, int angle);

  // A new turned image of the table size, 0 outside the source. Without tables the image is
  // turned by a fixed 30 degrees (one way for angle 30, the other for any other angle) and the
  // turned size is stored in the object. Null when the buffer cannot be allocated.
  unsigned char* RotateAllRegion(unsigned char* img, int width, int height, int angle);

  // mode >= 1 with tables: carries the box into the turned frame, size unchanged (a position
  // beyond the int range stops at its end, in RotatePoint too). Otherwise the box, given in the
  // turned frame, is carried back to the source through the table of the angle's sign (left as a
  // copy of box when that table is missing).
  void RotateFaceBox(caFaceROI box, caFaceROI* out, int width, int height, int angle, int mode);

  // mode >= 1 with tables: the offset of the turned point from the turned frame's centre.
  // Otherwise (x, y) is a pixel of the turned frame and the output its source pixel, clamped to
  // the source; a point outside the turned frame maps as a pixel from outside the source. Without
  // the table of the angle's sign the outputs are left as they were.
  void RotatePoint(int x, int y, int* outX, int* outY, int width, int height, int angle, int mode);

  // A new buffer of the box carried into the turned frame, filled from the source where the
  // table reaches inside it (never from its row 0 or column 0). Null without tables.
  unsigned char* RotatePartialRegion(unsigned char* img, caFaceROI box, int width, int height, int angle);

 private:
  const int* tableFor(int angle) const { return angle < 0 ? m_pNegTable : m_pPosTable; }
  // The source pixel of turned pixel (x, y) in the table of the angle's sign (-1, -1 outside);
  // false when that table is missing.
  LUMESSE_HIDDEN bool tableEntry(int64_t x, int64_t y, int angle, int& ex, int& ey) const;
  LUMESSE_HIDDEN void releaseTables();

  int m_nWidth;      // width of the turned frame
  int m_nHeight;     // height of the turned frame
  int* m_pNegTable;  // (column, row) pairs for negative angles
  int* m_pPosTable;  // (column, row) pairs for non-negative angles
};

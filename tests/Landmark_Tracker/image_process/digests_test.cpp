// Results of the image library's floating-point paths (turns by cosines and sines, the double-
// precision crop and rectangle maps), printed as digests that the native and the arm64 runs must
// share byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Landmark_Tracker/image_process/eye_crops.h"
#include "Landmark_Tracker/image_process/image_rotate.h"
#include "Landmark_Tracker/image_process/rotation_lut.h"
#include "tests/support/digest.h"
#include "tests/support/guarded_plane.h"

namespace {

using lumesse::testing::fillPattern;
using lumesse::testing::printDigest;

TEST(ImageLibraryDigests, FloatingPointTurnsCropsAndMaps) {
  const int w = 96, h = 80;
  std::vector<uint8_t> src(w * h);
  fillPattern(src.data(), src.size(), 90);

  // One plane per angle, laid end to end, so a single digest covers all three turns. The vector
  // starts at zero, which keeps the digest repeatable even for bytes a turn leaves alone.
  std::vector<uint8_t> turned(w * h * 3);
  Rotate(src.data(), w, h, 17, turned.data());
  Rotate(src.data(), w, h, -130, turned.data() + w * h);
  Rotate(src.data(), w, h, 200, turned.data() + 2 * w * h);
  printDigest("image_rotate_general", turned.data(), turned.size());

  std::vector<uint8_t> crop(2000);
  affine_trans(src.data(), crop.data(), w, h, SMyPoint2{35, 40}, SMyPoint2{61, 33});
  printDigest("image_affine_trans", crop.data(), crop.size());

  // Each angle appends twelve rectangle sides, the turned point and, if a buffer came back, its
  // digest. The order and number of these values are part of the printed result, so reordering
  // them changes it.
  std::vector<int> maps;
  for (int angle : {-75, -20, 0, 33, 90, 151}) {
    SMyRect2 a{}, b{}, c{20, 30, 50, 70};
    InvRotate(SMyRect2{20, 30, 50, 70}, 48, 40, angle, &a);
    RotateRect(SMyRect2{20, 30, 50, 70}, 48, 40, angle, &b);
    // Position_25L2Org works in place, so c is set up afresh for each angle.
    Position_25L2Org(&c, 48, 40);
    for (const SMyRect2& r : {a, b, c}) maps.insert(maps.end(), {r.left, r.top, r.right, r.bottom});
    VLCImageRotationLUT lut;
    // The table is built before the two calls that use it, with the same size and angle.
    lut.Make_LUT(w, h, angle);
    unsigned char* all = lut.RotateAllRegion(src.data(), w, h, angle);
    int x = 0, y = 0;
    lut.RotatePoint(70, 20, &x, &y, w, h, angle, 1);
    maps.insert(maps.end(), {x, y});
    if (all != nullptr) {
      maps.push_back(static_cast<int>(lumesse::testing::digest(all, 16)));
      // The caller owns the returned buffer and must free it on each pass.
      std::free(all);
    }
  }
  printDigest("image_rect_maps_and_lut", maps.data(), maps.size() * sizeof(int));
}

}  // namespace

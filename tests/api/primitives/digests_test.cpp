// Results of the floating-point paths, printed as digests that the native and the arm64 runs must
// share byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/primitives/frame_colour.h"
#include "api/primitives/frame_resize.h"
#include "tests/support/digest.h"
#include "tests/support/guarded_plane.h"

namespace {

using lumesse::testing::fillPattern;
using lumesse::testing::printDigest;

// The output is meant for comparison between runs, so the seeds 77 and 78 and the sizes must stay
// fixed: changing one changes the printed digests.
TEST(FramePrimitiveDigests, BicubicAndDoubleMatrixResults) {
  const int w = 61, h = 37;
  std::vector<uint8_t> src(w * h * 3);
  fillPattern(src.data(), src.size(), 77);
  // One target is larger than 61 x 37 in both directions and one smaller, so growth and shrinkage
  // each get a digest.
  std::vector<uint8_t> up(97 * 53 * 3), down(23 * 17 * 3);
  Resize_BC(src.data(), w, h, 3, up.data(), 97, 53);
  Resize_BC(src.data(), w, h, 3, down.data(), 23, 17);
  printDigest("frame_resize_bicubic_up", up.data(), up.size());
  printDigest("frame_resize_bicubic_down", down.data(), down.size());

  std::vector<uint8_t> rgba(64 * 32 * 4), nv21(64 * 32 * 3 / 2), back(64 * 32 * 4);
  fillPattern(rgba.data(), rgba.size(), 78);
  CSC_ABGR32_to_YUV420SP(rgba.data(), 64, 32, nv21.data(), 1);
  // The last 1 picks the double-precision inverse; the 1 before it keeps the V, U order that the
  // forward call wrote.
  CSC_YUV420SP_to_ABGR24(nv21.data(), 64, 32, back.data(), 1, 1);
  printDigest("frame_colour_double_forward", nv21.data(), nv21.size());
  printDigest("frame_colour_double_inverse", back.data(), back.size());
  EXPECT_EQ(back[3], 255);  // the alpha byte
}

}  // namespace

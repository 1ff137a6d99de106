#include "beauty/warp/eye_enlarge.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <optional>

#include "beauty/warp/radial_map.h"
#include "tests/beauty/warp/warp_fixture.h"

namespace lumesse::warp {
namespace {

using testing::Face;
using testing::Frame;

// Strengths for levels 1..8 as stated: kq and thereby the magnification 1 / k.
TEST(EyeStrength, TableOfLevels) {
  const uint32_t expected[8] = {4065, 4034, 4003, 3973, 3942, 3911, 3880, 3850};
  for (int level = 1; level <= 8; ++level) EXPECT_EQ(eyeStrengthQ12(eyeStrength(level)), expected[level - 1]);
  EXPECT_EQ(eyeStrengthQ12(eyeStrength(0)), 4096u);
}

// The per-pixel root equals the bit-by-bit floor root (and its rounding) on the whole ring.
TEST(EyeRoot, MatchesBitByBitOnEveryRadius) {
  for (uint32_t r2 = 0; r2 <= static_cast<uint32_t>(kEyeOuterR2); ++r2) {
    const uint32_t floorRoot = isqrtFloor(r2);
    ASSERT_EQ(eyeRoot(r2, false), floorRoot) << r2;
    const uint32_t nearest = floorRoot + (r2 - floorRoot * floorRoot > floorRoot ? 1 : 0);
    ASSERT_EQ(eyeRoot(r2, true), nearest) << r2;
  }
}

// An ellipse in double precision: where a pixel should sample from, or nothing beyond radius 1.2.
struct Model {
  double cx, cy, ra, rb, theta, k;

  double radius(double x, double y) const {
    const double dx = x - cx, dy = y - cy;
    const double u = dx * std::cos(theta) + dy * std::sin(theta);
    const double v = -dx * std::sin(theta) + dy * std::cos(theta);
    return std::sqrt(u * u / (ra * ra) + v * v / (rb * rb));
  }
  double scale(double rho) const { return rho <= 1.0 ? k : k + (rho - 1.0) / 0.2 * (1.0 - k); }
};

// Checks one eye on an x ramp and a y ramp of slope 3: inside radius 1.2 the measured source is
// the model's to within rounding, beyond it nothing changes.
void checkEyeOnRamps(const Model& m, int width, int height, const Face& face, bool capture, int orientation,
                     int level) {
  for (const bool alongX : {true, false}) {
    const int origin = static_cast<int>((alongX ? m.cx : m.cy) - 45);
    Frame before = testing::rampFrame(width, height, alongX, origin, 3);
    Frame after = before;
    Frame work(width, height, 0);
    Face f = face;
    (capture ? eyeEnlarge_capture : eyeEnlarge_preview)(after.data(), work.data(), width, height, orientation,
                                                        &f.record, f.ints(), level);
    const double reach = 1.25 * std::max(m.ra, m.rb) + 2;
    int inside = 0;
    for (int y = static_cast<int>(m.cy - reach); y <= m.cy + reach; ++y) {
      for (int x = static_cast<int>(m.cx - reach); x <= m.cx + reach; ++x) {
        const double rho = m.radius(x, y);
        if (rho >= 1.2 + 1e-3) {
          ASSERT_EQ(after.y(x, y), before.y(x, y)) << x << "," << y;
          continue;
        }
        if (rho > 1.2 - 1e-3) continue;
        const double s = m.scale(rho);
        const double src = alongX ? m.cx + s * (x - m.cx) : m.cy + s * (y - m.cy);
        const double expected = 3.0 * (src - origin);
        if (expected < 3 || expected > 252) continue;
        ++inside;
        ASSERT_NEAR(after.y(x, y), expected, 0.62) << "level " << level << " at " << x << "," << y;
      }
    }
    EXPECT_GT(inside, 1000);
  }
}

// Eye points of a face centred at (cx, cy) for the first eye only; the second eye lies far right.
Face eyeFace(int cx, int cy, int halfCorner, int halfLid, double tilt) {
  Face f = testing::makeFace(cx + 200, cy + 60, 500);
  const double c = std::cos(tilt), s = std::sin(tilt);
  auto put = [&](int i, double dx, double dy, int ox) {
    f.points[i] = {static_cast<int>(std::lround(ox + dx * c - dy * s)),
                   static_cast<int>(std::lround(cy + dx * s + dy * c))};
  };
  for (const int ox : {cx, cx + 200}) {
    const int base = ox == cx ? 6 : 10;
    put(base + 0, -halfCorner, 0, ox);
    put(base + 2, halfCorner, 0, ox);
    put(base + 1, 0, -halfLid, ox);
    put(base + 3, 0, halfLid, ox);
  }
  f.points[14] = {cx + 100, cy};
  f.points[21] = {cx + 100, cy + 150};
  return f;
}

// The capture ellipse of eye 0 or 1 of an upright face (14 above 21), from its corners and lids.
Model captureModel(const Face& face, int eye, int level) {
  const int* p = &face.points[0].x;
  const int o = eye == 0 ? 6 : 10;
  const double cornerX = p[2 * (o + 2)] - p[2 * o], cornerY = p[2 * (o + 2) + 1] - p[2 * o + 1];
  const int a = static_cast<int>(0.5 * std::hypot(cornerX, cornerY));
  const int b = static_cast<int>(
      0.65f * std::hypot(p[2 * (o + 3)] - p[2 * (o + 1)], p[2 * (o + 3) + 1] - p[2 * (o + 1) + 1]));
  // The centre moves towards the nose by a / 10 and towards the top by b / 10.
  const double cx = ((p[2 * o] + p[2 * (o + 2)]) >> 1) + (eye == 0 ? a / 10 : -(a / 10));
  const double cy = ((p[2 * o + 1] + p[2 * (o + 2) + 1]) >> 1) - b / 10;
  const double k = eyeStrength(level);
  return {cx, cy, a / k, b / k, std::atan(cornerY / cornerX), k};
}

TEST(EyeEnlargePreview, RampDisplacementAtLevelsOneAndEight) {
  // Corners 56 apart (radius 28), lids 20 apart: radius 12, not 13, with the single-precision 0.65.
  const Face face = eyeFace(208, 128, 28, 10, 0.0);
  for (const int level : {1, 8}) {
    const double k = eyeStrength(level);
    const Model m{208, 128, std::floor(28 / k), std::floor(12 / k), 0.0, k};
    checkEyeOnRamps(m, 640, 320, face, false, kFrameUpright, level);
    // Even orientations exchange the axes: the lid radius lies along x.
    const Model turned{208, 128, std::floor(12 / k), std::floor(28 / k), 0.0, k};
    checkEyeOnRamps(turned, 640, 320, face, false, kFrameTopsLeft, level);
  }
}

TEST(EyeEnlargeCapture, RampDisplacementWithTiltAtLevelsOneAndEight) {
  for (const double tilt : {0.0, 0.5, -0.3}) {
    const Face face = eyeFace(208, 140, 28, 10, tilt);
    for (const int level : {1, 8}) {
      const Model m = captureModel(face, 0, level);
      checkEyeOnRamps(m, 640, 320, face, true, kFrameUpright, level);
    }
  }
}

// Faces that are left alone: profiles, tiny eyes (either eye), the capture's coinciding 14 and 21,
// level 0 (every touched pixel gets its own value back).
TEST(EyeEnlarge, LeavesFrameUnchanged) {
  struct Case {
    const char* name;
    int view;
    int cornerShrinkEye;  // 0 none, 1 or 2: that eye's corners 3 pixels apart
    bool sameNoseAndLip;
    int level;
    bool previewToo;
  };
  const Case cases[] = {{"left profile", 1, 0, false, 8, true},   {"right profile", 2, 0, false, 8, true},
                        {"tiny first eye", 0, 1, false, 8, true}, {"tiny second eye", 0, 2, false, 8, true},
                        {"14 on 21", 0, 0, true, 8, false},       {"level 0", 0, 0, false, 0, true},
                        {"level 9", 0, 0, false, 9, true},        {"level -1", 0, 0, false, -1, true},
                        {"level 1000", 0, 0, false, 1000, true}};
  for (const Case& c : cases) {
    Face face = testing::makeFace(320, 240, 300);
    face.record.view = c.view;
    if (c.cornerShrinkEye != 0) {
      const int o = c.cornerShrinkEye == 1 ? 6 : 10;
      face.points[o + 2] = {face.points[o].x + 3, face.points[o].y};
    }
    if (c.sameNoseAndLip) face.points[21] = face.points[14];
    const Frame before = testing::textureFrame(640, 480);
    for (const bool capture : {false, true}) {
      if (!capture && !c.previewToo) continue;
      Frame after = before;
      Frame work(640, 480, 7);
      (capture ? eyeEnlarge_capture : eyeEnlarge_preview)(after.data(), work.data(), 640, 480, 1,
                                                          &face.record, face.ints(), c.level);
      EXPECT_EQ(after.bytes, before.bytes) << c.name << (capture ? " capture" : " preview");
    }
  }
}

// The preview looks only at the orientation's lowest bit: -1 works like 1 and 3.
TEST(EyeEnlargePreview, OrientationMinusOneIsOdd) {
  Face face = testing::makeFace(320, 240, 300);
  const Frame before = testing::textureFrame(640, 480);
  std::optional<std::vector<uint8_t>> reference;
  for (const int orientation : {1, 3, -1}) {
    Frame after = before;
    Frame work(640, 480, 0);
    eyeEnlarge_preview(after.data(), work.data(), 640, 480, orientation, &face.record, face.ints(), 6);
    if (!reference) {
      reference = after.bytes;
      EXPECT_NE(after.bytes, before.bytes);
    } else {
      EXPECT_EQ(after.bytes, *reference) << orientation;
    }
  }
}

// Two eyes whose regions overlap: the second eye warps the first eye's result. An eye over a flat
// part of the frame changes nothing, so each eye can be run alone as a reference.
TEST(EyeEnlargePreview, SecondEyeWarpsTheFirstEyesResult) {
  Frame before = testing::textureFrame(640, 480, 12);
  for (int y = 0; y < 480; ++y) {
    for (int x = 400; x < 640; ++x) before.y(x, y) = 128;
  }
  for (size_t i = 640 * 480; i < before.bytes.size(); ++i) {
    if ((i - 640 * 480) % 640 >= 400) before.bytes[i] = 128;
  }
  auto place = [](Face& f, int eye, int cx, int cy) {
    const int o = eye == 0 ? 6 : 10;
    f.points[o] = {cx - 28, cy};
    f.points[o + 2] = {cx + 28, cy};
    f.points[o + 1] = {cx, cy - 10};
    f.points[o + 3] = {cx, cy + 10};
  };
  const auto enlarge = [](Frame f, Face face) {
    Frame work(640, 480, 0);
    eyeEnlarge_preview(f.data(), work.data(), 640, 480, 1, &face.record, face.ints(), 8);
    return f;
  };
  Face both = testing::makeFace(300, 260, 300), firstOnly = both, secondOnly = both;
  place(both, 0, 150, 200);
  place(both, 1, 185, 205);
  place(firstOnly, 0, 150, 200);
  place(firstOnly, 1, 520, 300);
  place(secondOnly, 0, 520, 300);
  place(secondOnly, 1, 185, 205);
  const Frame together = enlarge(before, both);
  EXPECT_EQ(together.bytes, enlarge(enlarge(before, firstOnly), secondOnly).bytes);
  EXPECT_NE(together.bytes, enlarge(enlarge(before, secondOnly), firstOnly).bytes);
}

// A nearly closed, tilted eye on a large still: the Q24 squared radius would pass 2^32 inside the
// box, yet pixels away from the ellipse keep their values.
TEST(EyeEnlargeCapture, ThinTiltedEyeMovesNothingOutsideIt) {
  const int w = 4000, h = 3000;
  Face face = eyeFace(1500, 1500, 300, 3, 0.7);
  const Frame before = testing::textureFrame(w, h, 3);
  Frame after = before;
  Frame work(w, h, 0);
  eyeEnlarge_capture(after.data(), work.data(), w, h, 1, &face.record, face.ints(), 8);
  const Model eyes[2] = {captureModel(face, 0, 8), captureModel(face, 1, 8)};
  ASSERT_NEAR(eyes[0].rb * eyes[0].k, 3.0, 1e-9);
  int moved = 0;
  for (int y = 1100; y < 1900; ++y) {
    for (int x = 1100; x < 1900; ++x) {
      if (after.y(x, y) == before.y(x, y)) continue;
      ++moved;
      ASSERT_LT(std::min(eyes[0].radius(x, y), eyes[1].radius(x, y)), 1.21) << x << "," << y;
    }
  }
  EXPECT_GT(moved, 100);
}

// Everything the capture call changes lies in its footprint, and an eye at the frame's corner
// (sources clamped to the last row and column) reads nothing but what it copied.
TEST(EyeEnlargeCapture, ChangesStayInsideTheFootprint) {
  for (const auto& [cx, cy] : {std::pair{320, 240}, std::pair{600, 460}, std::pair{30, 20}}) {
    Face face = testing::makeFace(cx, cy, 300, kFrameUpright, 0.2);
    const Frame before = testing::textureFrame(640, 480);
    Frame first = before, second = before;
    Frame workA(640, 480, 0), workB(640, 480, 255);
    eyeEnlarge_capture(first.data(), workA.data(), 640, 480, 1, &face.record, face.ints(), 8);
    eyeEnlarge_capture(second.data(), workB.data(), 640, 480, 1, &face.record, face.ints(), 8);
    EXPECT_EQ(first.bytes, second.bytes);
    const Footprint footprint = eyeCaptureFootprint(640, 480, &face.record, face.ints(), 8);
    ASSERT_FALSE(footprint.empty());
    int changed = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (first.y(x, y) == before.y(x, y) && first.pair(x, y) == before.pair(x, y)) continue;
        ++changed;
        const FootprintRect at{x, y, x, y};
        ASSERT_TRUE(std::any_of(footprint.begin(), footprint.end(),
                                [&](const FootprintRect& r) { return intersects(r, at); }))
            << x << "," << y;
      }
    }
    EXPECT_GT(changed, 0);
  }
}

// The thread entry runs the capture warp for its record and ends its thread.
TEST(EyeEnlargeCapture, WorkerEntryMatchesDirectCall) {
  Face face = testing::makeFace(320, 240, 300);
  const Frame before = testing::textureFrame(640, 480);
  Frame direct = before, threaded = before;
  Frame work(640, 480, 0);
  eyeEnlarge_capture(direct.data(), work.data(), 640, 480, 1, &face.record, face.ints(), 5);
  strEyeThreadParam job{3, threaded.data(), work.data(), 640, 480, 1, &face.record, 5};
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, eyeEnlarge_capture_wrapper, &job), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  EXPECT_EQ(threaded.bytes, direct.bytes);
  EXPECT_NE(threaded.bytes, before.bytes);
}

}  // namespace
}  // namespace lumesse::warp

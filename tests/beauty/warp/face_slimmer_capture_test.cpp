#include "beauty/warp/face_slimmer_capture.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/beauty/warp/warp_fixture.h"

namespace lumesse::warp {
namespace {

using testing::Face;
using testing::Frame;

using Slimmer = void (*)(unsigned char*, unsigned char*, int, int, int, strGQFaceLandMark*, int*, int);

constexpr Slimmer kAll[] = {faceSlimmer_capture_all_1D,
                            faceSlimmer_capture_all_2D,
                            faceSlimmer_capture_all_1D_horizontal,
                            faceSlimmer_capture_all_1D_vertical,
                            faceSlimmer_capture_all_2D_horizontal,
                            faceSlimmer_capture_all_2D_vertical};

TEST(CaptureSlimStrength, TableOfLevels) {
  const uint32_t expected[8] = {4133, 4170, 4208, 4245, 4282, 4320, 4357, 4395};
  for (int level = 1; level <= 8; ++level) EXPECT_EQ(captureSlimStrength(level), expected[level - 1]);
}

Frame run(Slimmer slim, const Frame& before, Face face, int orientation, int level, uint8_t scratch = 0) {
  Frame after = before;
  Frame work(before.width, before.height, scratch);
  slim(after.data(), work.data(), before.width, before.height, orientation, &face.record, face.ints(), level);
  return after;
}

// What the dispatcher reads and writes lies inside its footprint: every pixel it changed is inside,
// and the frame changed everywhere outside gives the same result inside. An empty footprint changes
// nothing. The count of changed pixels.
int changesInsideFootprint(const Frame& before, Face face, int level, bool twoD) {
  const auto slim = [&](const Frame& from) {
    Frame after = from;
    Frame work(from.width, from.height, 0);
    (twoD ? faceSlimmer_capture_all_2D : faceSlimmer_capture_all_1D)(
        after.data(), work.data(), from.width, from.height, 1, &face.record, face.ints(), level);
    return after;
  };
  const Footprint footprint =
      slimCaptureFootprint(before.width, before.height, &face.record, face.ints(), level, twoD);
  const auto inside = [&](int x, int y) {
    const FootprintRect at{x, y, x, y};
    return std::any_of(footprint.begin(), footprint.end(),
                       [&](const FootprintRect& r) { return intersects(r, at); });
  };
  // A chroma byte is changed when neither luma row that shares it is inside.
  Frame elsewhere = before;
  const size_t plane = static_cast<size_t>(before.width) * before.height;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      if (inside(x, y)) continue;
      elsewhere.y(x, y) = static_cast<uint8_t>(255 - before.y(x, y));
      if ((y & 1) == 1 && !inside(x, y - 1))
        elsewhere.bytes[plane + static_cast<size_t>(y >> 1) * before.width + x] ^= 0x5A;
    }
  }
  const Frame after = slim(before), afterElsewhere = slim(elsewhere);
  int changed = 0;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      const bool in = inside(x, y);
      if (in && (after.y(x, y) != afterElsewhere.y(x, y) || after.pair(x, y) != afterElsewhere.pair(x, y))) {
        ADD_FAILURE() << "reads outside the footprint reach " << x << "," << y;
        return changed;
      }
      if (after.y(x, y) == before.y(x, y) && after.pair(x, y) == before.pair(x, y)) continue;
      ++changed;
      if (!in) {
        ADD_FAILURE() << "changed outside the footprint: " << x << "," << y;
        return changed;
      }
    }
  }
  return changed;
}

// An upright face 600 wide centred at (640, 400): midline column 640, origin row 334, nose at
// v = 228, upper lip at v = 288, chin at v = 462, bv = 150 for the 2D workers. On its side (top to
// the left) in the transposed frame the same numbers hold with rows and columns exchanged.
Face uprightFace() { return testing::makeFace(640, 400, 600); }
Face sidewaysFace() { return testing::makeFace(400, 640, 600, kFrameTopsLeft); }

// Inside the ellipse at full strength a pixel samples 4395/4096 (level 8) or 4133/4096 (level 1)
// of its distance from the midline; between one bv below the lip and the chin, the 2D workers
// also sample 4155/4096 (T0 = 59) or 4103/4096 (T0 = 7) of the distance from the origin line.
TEST(CaptureSlimmer, RampDisplacementAtLevelsOneAndEight) {
  for (const bool sideways : {false, true}) {
    const int w = sideways ? 960 : 1280, h = sideways ? 1280 : 960;
    const Face face = sideways ? sidewaysFace() : uprightFace();
    const Frame acrossRamp = testing::rampFrame(w, h, !sideways, 540, 1);
    const Frame alongRamp = testing::rampFrame(w, h, sideways, 700, 2);
    // Pixel (along, across) in image terms.
    const auto at = [&](const Frame& f, int along, int across) {
      return sideways ? f.y(along, across) : f.y(across, along);
    };
    for (const auto& [level, t0] : {std::pair{8, 59}, std::pair{1, 7}}) {
      const int64_t slimQ = captureSlimStrength(level);
      for (const Slimmer slim : {faceSlimmer_capture_all_1D, faceSlimmer_capture_all_2D}) {
        const Frame after = run(slim, acrossRamp, face, 1, level);
        for (int a = 334 + 240; a <= 334 + 280; ++a) {
          for (int c = 610; c <= 670; ++c) {
            const int64_t src = 640 * 4096 + slimQ * (c - 640);
            ASSERT_EQ(at(after, a, c), static_cast<int>((src - 540 * 4096) >> 12)) << a << "," << c;
          }
        }
      }
      const Frame after = run(faceSlimmer_capture_all_2D, alongRamp, face, 1, level);
      for (int a = 334 + 438; a <= 334 + 462; ++a) {
        const int64_t src = 334 * 4096 + (4096 + t0) * (a - 334);
        const int expected = static_cast<int>((2 * (src - 700 * 4096) + 2048) >> 12);
        for (int c = 630; c <= 650; ++c) ASSERT_EQ(at(after, a, c), expected) << a << "," << c;
      }
      // The 1D workers never move a pixel along the face: Y constant across is left as it is.
      EXPECT_EQ(testing::diffY(run(faceSlimmer_capture_all_1D, alongRamp, face, 1, level), alongRamp).count,
                0);
    }
  }
}

// Above the origin (v <= 0) nothing changes; the orientation argument has no effect.
TEST(CaptureSlimmer, RowsAboveTheOriginAndOrientationArgument) {
  const Frame before = testing::textureFrame(1280, 960, 8);
  for (const Slimmer slim : {faceSlimmer_capture_all_1D, faceSlimmer_capture_all_2D}) {
    const Frame a = run(slim, before, uprightFace(), 0, 8);
    const testing::Diff d = testing::diffY(before, a);
    ASSERT_GT(d.count, 0);
    EXPECT_GT(d.top, 334);
    for (const int orientation : {1, 2, 3, -1})
      EXPECT_EQ(run(slim, before, uprightFace(), orientation, 8).bytes, a.bytes);
  }
}

// The dispatchers choose by points 14 and 21: upright and upside-down faces go to the horizontal
// workers, faces on their side (and ties) to the vertical ones.
TEST(CaptureSlimmer, DispatchByFaceDirection) {
  const Frame before = testing::textureFrame(1280, 960, 9);
  struct Case {
    int orientation;
    double tilt;
    Slimmer worker1D, worker2D;
    int direction;
  };
  const Case cases[] = {
      {1, 0.1, faceSlimmer_capture_all_1D_horizontal, faceSlimmer_capture_all_2D_horizontal, 1},
      {3, -0.2, faceSlimmer_capture_all_1D_horizontal, faceSlimmer_capture_all_2D_horizontal, 3},
      {0, 0.3, faceSlimmer_capture_all_1D_vertical, faceSlimmer_capture_all_2D_vertical, 0},
      {2, 0.0, faceSlimmer_capture_all_1D_vertical, faceSlimmer_capture_all_2D_vertical, 2}};
  for (const Case& c : cases) {
    const Face face = testing::makeFace(640, 480, 500, c.orientation, c.tilt);
    const Frame viaDispatch1 = run(faceSlimmer_capture_all_1D, before, face, 1, 6);
    const Frame viaDispatch2 = run(faceSlimmer_capture_all_2D, before, face, 1, 6);
    EXPECT_NE(viaDispatch1.bytes, before.bytes);
    EXPECT_EQ(viaDispatch1.bytes, run(c.worker1D, before, face, c.direction, 6).bytes) << c.orientation;
    EXPECT_EQ(viaDispatch2.bytes, run(c.worker2D, before, face, c.direction, 6).bytes) << c.orientation;
  }
  // A tie: |x14 - x21| == |y14 - y21| goes to the vertical worker.
  Face tie = testing::makeFace(640, 480, 500);
  tie.points[21] = {tie.points[14].x - 150, tie.points[14].y + 150};
  EXPECT_EQ(run(faceSlimmer_capture_all_2D, before, tie, 1, 6).bytes,
            run(faceSlimmer_capture_all_2D_vertical, before, tie, kFrameTopsRight, 6).bytes);
}

// Faces left alone, and landmarks that would divide by zero, fit no ellipse or lie outside the
// frame: no access leaves the buffers (checked by the sanitizer builds) and, where the face
// cannot be warped, nothing changes.
TEST(CaptureSlimmer, DegenerateAndOutsideLandmarks) {
  const Frame before = testing::textureFrame(640, 480, 10);
  struct Case {
    const char* name;
    void (*edit)(Face&);
    bool unchanged;
    int level = 8;
  };
  const Case cases[] = {
      {"profile", [](Face& f) { f.record.view = kHeadPoseLeftProfile; }, true},
      {"14 on 21", [](Face& f) { f.points[21] = f.points[14]; }, true},
      {"one jaw point",
       [](Face& f) {
         for (int i = 26; i <= 34; ++i) f.points[i] = f.points[30];
       },
       true},
      {"straight jaw",
       [](Face& f) {
         for (int i = 26; i <= 34; ++i) f.points[i] = {200 + 20 * (i - 26), 300};
       },
       false},
      {"everything on one point",
       [](Face& f) {
         for (auto& p : f.points) p = {320, 240};
       },
       true},
      {"tiny face", [](Face& f) { f = testing::makeFace(320, 240, 40); }, false},
      {"face past the left edge", [](Face& f) { f = testing::makeFace(-100, 240, 400, 1, 0.3); }, false},
      {"face past the corner", [](Face& f) { f = testing::makeFace(600, 460, 500, 0, -0.4); }, false},
      {"far outside", [](Face& f) { f = testing::makeFace(30000, -30000, 400); }, true},
      {"midline in the frame, eyes and jaw past its right edge",
       [](Face& f) {
         for (int i = 0; i < 35; ++i)
           if (i != 14 && i != 15 && i != 21) f.points[i].x += 900;
       },
       true},
      {"beyond fixed point",
       [](Face& f) {
         f.points[30] = {1 << 20, 1 << 20};
       },
       true},
      {"on its side for the row workers", [](Face& f) { f = testing::makeFace(320, 240, 300, 0, 0.05); },
       false},
      {"jaw above the eyes",
       [](Face& f) {
         for (int i = 26; i <= 34; ++i) f.points[i].y -= 200;
       },
       false},
      {"level 9", [](Face&) {}, true, 9},
      {"level -1", [](Face&) {}, true, -1},
      {"the largest level", [](Face&) {}, true, std::numeric_limits<int>::max()},
  };
  for (const Case& c : cases) {
    for (const Slimmer slim : kAll) {
      Face face = testing::makeFace(320, 240, 300);
      c.edit(face);
      const Frame a = run(slim, before, face, 1, c.level, 0);
      const Frame b = run(slim, before, face, 1, c.level, 255);
      ASSERT_EQ(a.bytes, b.bytes) << c.name;
      if (c.unchanged) {
        EXPECT_EQ(a.bytes, before.bytes) << c.name;
      }
    }
    for (const bool twoD : {false, true}) {
      Face face = testing::makeFace(320, 240, 300);
      c.edit(face);
      SCOPED_TRACE(c.name);
      changesInsideFootprint(before, face, c.level, twoD);
    }
  }
}

// The footprint by which a capture's faces are slimmed at once holds every change, in each
// direction of the face.
TEST(CaptureSlimmer, ChangesStayInsideTheFootprint) {
  const Frame before = testing::textureFrame(1600, 1600, 5);
  for (int orientation = 0; orientation < 4; ++orientation) {
    for (const bool twoD : {false, true}) {
      SCOPED_TRACE(orientation);
      EXPECT_GT(changesInsideFootprint(before, testing::makeFace(800, 800, 700, orientation, 0.2), 8, twoD),
                0);
    }
  }
}

// Turned and tilted faces near the frame's edge: the result does not depend on the work buffer.
TEST(CaptureSlimmer, ResultDoesNotDependOnScratch) {
  const Frame before = testing::textureFrame(800, 600, 11);
  int changed = 0;
  for (int orientation = 0; orientation < 4; ++orientation) {
    for (const auto& [cx, cy, tilt] : {std::tuple{400, 300, 0.0}, std::tuple{120, 110, 0.6},
                                       std::tuple{700, 520, -0.6}, std::tuple{400, 40, 0.3}}) {
      for (const Slimmer slim : kAll) {
        const Face face = testing::makeFace(cx, cy, 320, orientation, tilt);
        const Frame a = run(slim, before, face, orientation, 8, 0);
        ASSERT_EQ(a.bytes, run(slim, before, face, orientation, 8, 255).bytes) << orientation << " " << cx;
        changed += a.bytes != before.bytes;
      }
    }
  }
  EXPECT_GT(changed, 40);
}

// The rewrite is cut into bands for the cores this thread may use: on one core and on four the
// bytes are the same, for every worker and face direction.
TEST(CaptureSlimmer, SameBytesOnOneCoreAndOnSeveral) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core only";
  const auto pinTo = [&](int cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < cores; ++c) {
      if (CPU_ISSET(c, &all)) {
        CPU_SET(c, &set);
        ++n;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
  };
  const Frame before = testing::textureFrame(1600, 1600, 5);
  int changed = 0;
  for (int orientation = 0; orientation < 4; ++orientation) {
    const Face face = testing::makeFace(800, 800, 700, orientation, 0.2);
    for (const Slimmer slim : kAll) {
      pinTo(1);
      const Frame one = run(slim, before, face, orientation, 8);
      pinTo(4);
      const Frame several = run(slim, before, face, orientation, 8);
      ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
      ASSERT_TRUE(one.bytes == several.bytes) << orientation;
      changed += one.bytes != before.bytes;
    }
  }
  EXPECT_EQ(changed, 16);  // each direction: both dispatchers and its two workers
}

}  // namespace
}  // namespace lumesse::warp

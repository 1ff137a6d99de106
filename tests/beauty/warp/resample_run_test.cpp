/*
 * Checks that resampleRun leaves the same frame bytes as samplePixel called once per position, for
 * the tap kinds and directions instantiated below. In each trial both sides get their own copy of
 * one destination frame but share the source frame and coordinates. Whole buffers are then
 * compared, so a write outside the run fails too. Source coordinates count 1/4096 of a pixel. The
 * rectangle test has no per-pixel reference and sets row runs against column runs.
 */
#include "beauty/warp/resample_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/beauty/warp/warp_fixture.h"

namespace lumesse::warp {
namespace {

using testing::Frame;

// Runs give the bytes of the per-pixel definition, for odd and even starts, short and
// long runs, and sources inside, on the edges of and beyond the frame.
template <Tap kTap, RunDirection kDirection>
void checkRuns() {
  const int w = 46, h = 30;
  const Frame work = testing::textureFrame(w, h, 21);
  const Frame frame = testing::textureFrame(w, h, 22);
  uint32_t s = 7;
  auto next = [&]() {
    s = s * 1664525u + 1013904223u;
    // The low bits of a generator modulo 2^32 repeat quickly (the lowest just alternates), which
    // remainders such as % 8 would expose; the shift drops them.
    return s >> 8;
  };
  for (int trial = 0; trial < 400; ++trial) {
    const int y = static_cast<int>(next() % h);
    const int x0 = static_cast<int>(next() % w);
    constexpr bool kAlongRow = kDirection == RunDirection::kAlongRow;
    // Clipped to the room left: from column 43 of 46 a row run gets at most 3 pixels. A count of 0
    // can occur, and such a run must leave the frame untouched.
    const int count = std::min((kAlongRow ? w - x0 : h - y), static_cast<int>(next() % 20));
    std::vector<int32_t> sx(w), sy(w);
    for (int i = 0; i < w; ++i) {
      // Mostly inside, some on the last column or row, some beyond either side.
      const int kind = static_cast<int>(next() % 8);
      // Kind 0 reaches up to 8999/4096, about 2.2 columns, left of the frame, and kind 1 as far
      // past the last column. Kinds 3 to 5 disturb sy instead, so no source lies outside in both
      // coordinates.
      sx[i] = kind == 0   ? -static_cast<int32_t>(next() % 9000)
              : kind == 1 ? (w - 1) * 4096 + static_cast<int32_t>(next() % 9000)
              : kind == 2 ? (w - 1) * 4096
                          : static_cast<int32_t>(next() % ((w - 1) * 4096));
      sy[i] = kind == 3   ? -5
              : kind == 4 ? (h - 1) * 4096
              : kind == 5 ? h * 4096 + 77
                          : static_cast<int32_t>(next() % ((h - 1) * 4096));
    }
    Frame expected = frame, actual = frame;
    Frame workCopy = work;
    const Nv21Pair e{expected.data(), workCopy.data(), w, h};
    for (int i = 0; i < count; ++i) {
      samplePixel<kTap>(e, kAlongRow ? x0 + i : x0, kAlongRow ? y : y + i, sx[i], sy[i]);
    }
    const Nv21Pair a{actual.data(), workCopy.data(), w, h};
    resampleRun<kTap, kDirection>(a, x0, y, count, sx.data(), sy.data());
    ASSERT_EQ(actual.bytes, expected.bytes) << count << " from " << x0 << "," << y;
  }
}

TEST(ResampleRun, RunsEqualThePerPixelDefinition) {
  checkRuns<Tap::kRow, RunDirection::kAlongRow>();
  checkRuns<Tap::kColumn, RunDirection::kAlongRow>();
  checkRuns<Tap::kBilinear, RunDirection::kAlongRow>();
  checkRuns<Tap::kRow, RunDirection::kDownColumn>();
  checkRuns<Tap::kColumn, RunDirection::kDownColumn>();
  checkRuns<Tap::kBilinear, RunDirection::kDownColumn>();
}

// Smooth sources, as the warps make them: neighbours a pixel or so apart, sometimes on one row,
// sometimes crossing rows, clamped at the frame's edges.
template <Tap kTap>
void checkSmoothRuns() {
  const int w = 64, h = 20;
  Frame work = testing::textureFrame(w, h, 41);
  const Frame frame = testing::textureFrame(w, h, 42);
  for (int trial = 0; trial < 600; ++trial) {
    // The start is at most 39 and the count at most 24, so the last column written is at most 62
    // of 0..63 and no clipping is needed.
    const int y = trial % h, x0 = (trial * 7) % 40, count = 1 + (trial * 13) % 24;
    const int32_t startX = (trial * 977) % (w * 4096) - 2 * 4096, stepX = 3000 + (trial * 37) % 2500;
    // Every third trial keeps one source row and one vertical fraction; in the others, 23 steps of
    // up to 450 drift by at most about 2.5 rows.
    const int32_t startY = (trial * 1291) % (h * 4096) - 4096,
                  stepY = (trial % 3 == 0) ? 0 : (trial * 53) % 900 - 450;
    std::vector<int32_t> sx(count), sy(count);
    for (int i = 0; i < count; ++i) sx[i] = startX + i * stepX, sy[i] = startY + i * stepY;
    Frame expected = frame, actual = frame;
    const Nv21Pair e{expected.data(), work.data(), w, h}, a{actual.data(), work.data(), w, h};
    for (int i = 0; i < count; ++i) samplePixel<kTap>(e, x0 + i, y, sx[i], sy[i]);
    resampleRun<kTap, RunDirection::kAlongRow>(a, x0, y, count, sx.data(), sy.data());
    ASSERT_EQ(actual.bytes, expected.bytes) << trial;
  }
}

TEST(ResampleRun, SmoothRunsEqualThePerPixelDefinition) {
  checkSmoothRuns<Tap::kRow>();
  checkSmoothRuns<Tap::kColumn>();
  checkSmoothRuns<Tap::kBilinear>();
}

// A rectangle rewritten column after column ends as one rewritten row after row.
TEST(ResampleRun, RectangleInEitherOrder) {
  const int w = 40, h = 24;
  Frame work = testing::textureFrame(w, h, 31);
  const Frame frame = testing::textureFrame(w, h, 32);
  // Column 5 and row 3 are the second halves of their 2x2 chroma blocks, so the rectangle cuts
  // through pairs along its left and top edges.
  const int x0 = 5, y0 = 3, cols = 13, rows = 9;
  std::vector<int32_t> sx(cols * rows), sy(cols * rows);
  for (int i = 0; i < cols * rows; ++i) {
    sx[i] = static_cast<int32_t>((i * 7919) % ((w - 1) * 4096));
    sy[i] = static_cast<int32_t>((i * 104729) % ((h - 1) * 4096));
  }
  Frame byRows = frame, byColumns = frame;
  const Nv21Pair r{byRows.data(), work.data(), w, h}, c{byColumns.data(), work.data(), w, h};
  std::vector<int32_t> colX(rows), colY(rows);
  for (int y = 0; y < rows; ++y) {
    std::vector<int32_t> rowX(cols), rowY(cols);
    for (int x = 0; x < cols; ++x) rowX[x] = sx[y * cols + x], rowY[x] = sy[y * cols + x];
    resampleRun<Tap::kBilinear, RunDirection::kAlongRow>(r, x0, y0 + y, cols, rowX.data(), rowY.data());
  }
  for (int x = 0; x < cols; ++x) {
    // The table is row-major, so a column is gathered with stride cols, giving each destination
    // pixel the same source as in the pass by rows.
    for (int y = 0; y < rows; ++y) colX[y] = sx[y * cols + x], colY[y] = sy[y * cols + x];
    resampleRun<Tap::kBilinear, RunDirection::kDownColumn>(c, x0 + x, y0, rows, colX.data(), colY.data());
  }
  EXPECT_EQ(byColumns.bytes, byRows.bytes);
}

}  // namespace
}  // namespace lumesse::warp

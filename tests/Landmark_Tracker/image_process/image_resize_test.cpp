/*
 * Checks nearest-neighbour and bilinear resizing, the choice of a working size, and the copying of
 * rectangles out of a plane. Expected pixels are computed from source indices, and sentinel bytes
 * in the destinations show whether a refused or empty call wrote anything. Log text is part of the
 * tested behaviour: a capture object collects it for as long as it lives, so tests that count
 * lines create it before the calls they observe.
 */
#include "Landmark_Tracker/image_process/image_resize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/log.h"

namespace {

using lumesse::platform::kLogDebug;

// Redirects the log to this object for its lifetime. The sink holds a raw pointer to the object,
// so it must not be copied or moved while installed. The destructor restores the old threshold but
// sets a null sink, so captures must not overlap.
struct LogCapture {
  LogCapture() {
    saved = lumesse::platform::logThreshold();
    lumesse::platform::setLogThreshold(kLogDebug);
    lumesse::platform::setLogSink(
        [](int, const char* tag, const char* text, void* user) {
          // The lambda captures nothing and finds its object through the user pointer. The text is
          // copied into a string, so it no longer depends on the caller's buffer.
          static_cast<LogCapture*>(user)->lines.push_back(std::string(tag) + "|" + text);
        },
        this);
  }
  ~LogCapture() {
    lumesse::platform::setLogSink(nullptr, nullptr);
    lumesse::platform::setLogThreshold(saved);
  }
  std::vector<std::string> lines;
  int saved;
};

std::vector<uint8_t> ramp(size_t n) {
  std::vector<uint8_t> v(n);
  // Neighbours differ by 7 or 8 modulo 256, so a read one pixel off is noticed. The i / 11 term
  // keeps the pattern from repeating every 256 bytes: index 0 holds 0, index 256 holds 23.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 11);
  return v;
}

TEST(ImageResizeNN, NullPointerLogsThreeLinesAndWritesNothing) {
  LogCapture log;
  std::vector<uint8_t> dst(4, 9);
  Resize_NN(nullptr, 2, 2, dst.data(), 2, 2);
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0], "KRVFaceEngine_krvImageProcess|Resize_NN : NPE");
  // rfind from position 0 is a prefix test; the destination address that follows varies between
  // runs.
  EXPECT_EQ(log.lines[1].rfind("KRVFaceEngine_krvImageProcess|src_data : 0, des_data : ", 0), 0u);
  EXPECT_EQ(log.lines[2], "KRVFaceEngine_krvImageProcess|Resize_NN : 2x2 --> 2x2");
  EXPECT_EQ(dst, std::vector<uint8_t>(4, 9));
}

TEST(ImageResizeNN, TrackerWorkingCopySamplesTheSpecifiedColumns) {
  LogCapture log;
  const int w = 1280, h = 720;
  std::vector<uint8_t> src(w * h);
  // Only row 0 encodes its column. The other rows hold 255, which c % 251 never reaches, so a
  // sample from the wrong row cannot pass.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) src[r * w + c] = static_cast<uint8_t>(r == 0 ? c % 251 : 255);
  std::vector<uint8_t> dst(960 * 540);
  Resize_NN(src.data(), w, h, dst.data(), 960, 540);
  // The columns follow a Q15 step of (1280 << 15) / 960 = 43690, rounded down. Column 3 therefore
  // lands at 131070 >> 15 = 3, although the exact ratio of 4/3 would give 4.
  const int expected[] = {0, 1, 2, 3, 5, 6, 7, 9};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(dst[c], expected[c]) << c;
  EXPECT_EQ(dst[959], 1278 % 251);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "KRVFaceEngine_krvImageProcess|Resize_NN : 1280x720 --> 960x540");
}

TEST(ImageResizeNN, SemiPlanarHasNoMinimumSizeAndWordsStayWhole) {
  auto frame = ramp(8 * 4 * 3 / 2);
  std::vector<uint8_t> out(8, 0xEE);
  Resize_NN_YUV420sp(frame.data(), 8, 4, out.data(), 1, 4);  // a Y column, no chroma pairs
  for (int r = 0; r < 4; ++r) EXPECT_EQ(out[r], frame[r * 8]);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(out[i], 0xEE);

  std::vector<int> words(6 * 4), small(3 * 2);
  // Word i holds the bytes 0x81, i, 2i, 3i, so blended or split words would not match. Halving
  // both sides picks every second word of every second row.
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<int>(0x81000000u + i * 0x010203u);
  Resize_NN_ARGB(words.data(), 6, 4, small.data(), 3, 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(small[r * 3 + c], words[2 * r * 6 + 2 * c]);
}

TEST(ImageResizeBI, ConstantPlaneStaysConstant) {
  // The width shrinks while the height grows. Weights that lose a fraction in rounding would turn
  // 201 into 200.
  std::vector<uint8_t> flat(9 * 7, 201), out(4 * 13);
  Resize_BI(flat.data(), 9, 7, out.data(), 4, 13);
  for (uint8_t v : out) EXPECT_EQ(v, 201);
}

TEST(SetResizeFactor, LongSideBecomesTheTargetWithEvenSides) {
  struct Case {
    int w, h, target, step, outW, outH;
  };
  // The step is the source width over the output width in Q15, for tall images too: 720 to 540
  // gives 43690 again.
  for (const Case& c :
       {Case{1280, 720, 960, 43690, 960, 540}, Case{720, 1280, 960, (720 << 15) / 540, 540, 960},
        Case{500, 500, 960, (500 << 15) / 960, 960, 960},
        // 1000 x 333: 333 << 15 / 1000 = 10911, * 960 >> 15 = 319, odd, so 320
        Case{1000, 333, 960, (1000 << 15) / 960, 960, 320},
        // a side that rounds to 0 gives a step of 0; so does a source without pixels
        Case{1, 40000, 960, 0, 0, 960}, Case{0, 0, 960, 0, 0, 960}}) {
    // Starting at -1 keeps an output that was never written from passing where 0 is expected.
    int step = -1, outW = -1, outH = -1;
    setResizeFactor(c.w, c.h, c.target, &step, &outW, &outH);
    EXPECT_EQ(outW, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(outH, c.outH) << c.w << "x" << c.h;
    EXPECT_EQ(step, c.step) << c.w << "x" << c.h;
  }
}

TEST(Region, FullPlaneCopiesAndBadRectanglesAreRefused) {
  const int w = 5, h = 4;
  auto src = ramp(w * h);
  auto rgb = ramp(w * h * 3);
  struct Case {
    SMyRect2 rect;
    int result;
  };
  // Right and bottom are exclusive, so right == w is still inside.
  const Case cases[] = {
      {{0, 0, w, h}, 1},      // the whole plane
      {{1, 1, 4, 3}, 1},      // an inner block
      {{0, 0, w + 1, h}, 0},  // right beyond the plane
      {{0, 0, w, h + 1}, 0},  // bottom beyond the plane
      {{-1, 0, 3, 2}, 0},     // left of the plane (also for 3-byte pixels)
      {{0, -2, 3, 2}, 0},     // above the plane
      {{2, 2, 4, 2}, 1},      // no rows: nothing to copy
      {{4, 0, 2, 3}, 0},      // rows, but right left of left
  };
  for (const Case& c : cases) {
    const SMyRect2& r = c.rect;
    std::vector<uint8_t> grey(64, 0x5A), colour(192, 0x5A);
    EXPECT_EQ(Region(src.data(), w, h, grey.data(), r), c.result) << r.left << "," << r.top;
    EXPECT_EQ(Region_RGB(rgb.data(), w, h, colour.data(), r), c.result) << r.left << "," << r.top;
    const int cols = r.right - r.left, rows = r.bottom - r.top;
    // Result 1 alone does not mean bytes were written: a rectangle without rows is accepted and
    // must leave both buffers untouched.
    const bool copied = c.result == 1 && rows > 0 && cols > 0;
    for (int y = 0; copied && y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        // The output is packed, its row length being cols and not w. For the inner block, x = 2, y
        // = 1 is output pixel 5 and source pixel 2 * 5 + 3 = 13.
        EXPECT_EQ(grey[y * cols + x], src[(r.top + y) * w + r.left + x]);
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(colour[(y * cols + x) * 3 + k], rgb[((r.top + y) * w + r.left + x) * 3 + k]);
      }
    if (!copied) {
      EXPECT_EQ(grey, std::vector<uint8_t>(64, 0x5A));
      EXPECT_EQ(colour, std::vector<uint8_t>(192, 0x5A));
    }
  }
}

// A rectangle with rows but no columns has no bytes to copy, so its destination may be null.
TEST(Region, RowsWithoutColumnsNeedNoDestination) {
  auto src = ramp(5 * 4);
  auto rgb = ramp(5 * 4 * 3);
  EXPECT_EQ(Region(src.data(), 5, 4, nullptr, SMyRect2{2, 0, 2, 4}), 1);
  // The left edge may equal the width here, one past the last column, because no pixel is read.
  EXPECT_EQ(Region_RGB(rgb.data(), 5, 4, nullptr, SMyRect2{5, 1, 5, 3}), 1);
}

TEST(Region, RefusalsOfTheStartAreLogged) {
  LogCapture log;
  std::vector<uint8_t> src(16), dst(16);
  Region(src.data(), 4, 4, dst.data(), SMyRect2{-1, 2, 3, 4});
  Region(src.data(), 4, 4, dst.data(), SMyRect2{1, -3, 3, 4});
  Region(src.data(), 4, 4, dst.data(), SMyRect2{0, 0, 5, 4});  // silent
  // Rows are 1 - 3 = -2 and columns 2, which gives the -4 in the third message.
  Region(src.data(), 4, 4, dst.data(), SMyRect2{0, 3, 2, 1});  // no rows but an area
  // Four calls but three lines: the count also proves that the refusal of the right edge logs
  // nothing.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0],
            "KRVFaceEngine_krvImageProcess|Region : roi_x<0, top 2, left -1, right 3, bottom 4");
  EXPECT_EQ(log.lines[1],
            "KRVFaceEngine_krvImageProcess|Region : roi_y<0, top -3, left 1, right 3, bottom 4");
  EXPECT_EQ(log.lines[2], "KRVFaceEngine_krvImageProcess|Region : region_index 0 of -4");
}

}  // namespace

/*
 * Checks the arithmetic under the warps: Divider against integer division, blend2 and bilinear
 * against written-out sums, and splitClamped at and beyond the ends of its range. The tests share
 * no state, and fractions count 1/4096. The page test can also fail without an expectation: a
 * stray read there ends the process.
 */
#include "beauty/warp/warp_frame.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace lumesse::warp {
namespace {

TEST(Divider, ExactOnEveryDivisorShape) {
  constexpr uint32_t kLimit = 1u << Divider::kNumeratorBits;
  for (const uint32_t d : {1u, 2u, 3u, 7u, 59u, 299u, 819u, 1000u, 4095u, 4096u, 65535u, 65537u, 1u << 20}) {
    const Divider div(d);
    for (const uint32_t n : {0u, 1u, d - 1, d, d + 1, 2 * d - 1, 12345678u, kLimit - 1, kLimit - d}) {
      ASSERT_EQ(div(n), n / d) << n << " / " << d;
    }
    for (uint32_t n = 0; n < 200000; n += 7) ASSERT_EQ(div(n), n / d) << n << " / " << d;
  }
}

// Two-tap and four-tap samples with a zero fraction read no byte past the sample: the last byte
// of a plane sits right before an unmapped page.
TEST(Sampling, ZeroWeightTapsAreNotRead) {
  const long page = sysconf(_SC_PAGESIZE);
  void* mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* bytes = static_cast<uint8_t*>(mem);
  ASSERT_EQ(mprotect(bytes + page, page, PROT_NONE), 0);
  uint8_t* last = bytes + page - 1;
  *last = 200;
  EXPECT_EQ(blend2(last, 1, 0), 200);
  EXPECT_EQ(blend2(last, 64, 0), 200);
  EXPECT_EQ(bilinear(last, 64, 0, 0), 200);
  last[-1] = 100;
  // Half of 100 plus half of 200; the second tap is the last readable byte.
  EXPECT_EQ(blend2(last - 1, 1, 2048), 150);
  munmap(mem, 2 * page);
}

// The blends equal the stated sums for every fraction shape and extreme bytes.
TEST(Sampling, BlendsEqualTheStatedSums) {
  uint32_t s = 99;
  for (int trial = 0; trial < 20000; ++trial) {
    s = s * 1664525u + 1013904223u;
    const int32_t fx = trial % 5 == 0 ? 0 : static_cast<int32_t>(s >> 20);
    s = s * 1664525u + 1013904223u;
    const int32_t fy = trial % 7 == 0 ? 0 : static_cast<int32_t>(s >> 20);
    uint8_t p[4];
    for (auto& b : p) {
      s = s * 1664525u + 1013904223u;
      b = trial % 3 == 0 ? static_cast<uint8_t>((s >> 31) * 255) : static_cast<uint8_t>(s >> 24);
    }
    const uint8_t grid[2][2] = {{p[0], p[1]}, {p[2], p[3]}};
    const uint32_t gx = 4096 - fx, gy = 4096 - fy;
    // The largest sum, 255 * 2^24 + 2^23, still fits 32 bits. The added 2^23 rounds to nearest,
    // while blend2 truncates: halfway between 0 and 1, bilinear gives 1 and blend2 gives 0.
    const uint32_t stated = ((p[0] * gx + p[1] * fx) * gy + 8388608u + (p[2] * gx + p[3] * fx) * fy) >> 24;
    ASSERT_EQ(bilinear(&grid[0][0], 2, fx, fy), stated) << fx << " " << fy;
    ASSERT_EQ(blend2(&grid[0][0], 1, fx), (p[0] * gx + p[1] * fx) >> 12);
  }
}

// A source past the last index loses its fraction too: 9 * 4096 + 1 in a range of 10 becomes index
// 9, fraction 0, so a blend there puts no weight on index 10.
TEST(Sampling, ClampsSourcesToTheFrame) {
  EXPECT_EQ(splitClamped(-1, 10).index, 0);
  EXPECT_EQ(splitClamped(-1, 10).fraction, 0);
  EXPECT_EQ(splitClamped(9 * 4096 + 1, 10).index, 9);
  EXPECT_EQ(splitClamped(9 * 4096 + 1, 10).fraction, 0);
  EXPECT_EQ(splitClamped(3 * 4096 + 5, 10).index, 3);
  EXPECT_EQ(splitClamped(3 * 4096 + 5, 10).fraction, 5);
}

}  // namespace
}  // namespace lumesse::warp

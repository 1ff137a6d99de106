#include "beauty/warp/warp_frame.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace lumesse::warp {
namespace {

TEST(Divider, ExactOnEveryDivisorShape) {
  for (const uint32_t d :
       {1u, 2u, 3u, 7u, 59u, 299u, 819u, 1000u, 4095u, 4096u, 65535u, 1u << 20, 2147483647u}) {
    const Divider div(d);
    for (const uint32_t n : {0u, 1u, d - 1, d, d + 1, 2 * d - 1, 12345678u, (1u << 31) - 1, (1u << 31) - d}) {
      if (n < (1u << 31)) {
        ASSERT_EQ(div(n), n / d) << n << " / " << d;
      }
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
  EXPECT_EQ(blend2(last - 1, 1, 2048), 150);
  munmap(mem, 2 * page);
}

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

// The vector code is compiled for one instruction set per architecture: AVX2 on x86-64 and NEON on
// 64-bit Arm. A build that silently falls back to fewer lanes would still pass every other test.
#include <gtest/gtest.h>
#include <hwy/highway.h>

#include <cstdio>

namespace {

TEST(SimdTarget, StaticDispatchUsesTheArchitecturesVectorUnit) {
  std::printf("vector target: %s\n", hwy::TargetName(HWY_STATIC_TARGET));
#if HWY_ARCH_X86_64
  EXPECT_EQ(HWY_STATIC_TARGET, HWY_AVX2);
#elif HWY_ARCH_ARM_A64
  EXPECT_EQ(HWY_STATIC_TARGET, HWY_NEON);
#else
  GTEST_SKIP() << "no expected vector target for this architecture";
#endif
}

}  // namespace

// Buffers that cannot be allocated: the run is refused and the frame is left as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "api/face_block.h"
#include "api/velora_engine.h"

namespace {

// While set, the library's non-throwing array allocations of this size or more fail.
std::atomic<size_t> g_failFrom{0};

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  const size_t limit = g_failFrom.load();
  if (limit != 0 && size >= limit) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void* operator new[](std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

namespace lumesse {
namespace {

TEST(AllocationFailure, EngineRefusesTheFrameWhenBuffersCannotBeMade) {
  constexpr int kWidth = 320, kHeight = 240;
  FaceBlock block;
  block.reset(kWidth, kHeight);
  strGQFaceLandMark& lm = block.info().landmarks[0];
  for (int i = 0; i < kContourPointCount; ++i) lm.points[i] = {100 + 3 * i, 80 + 2 * i};
  lm.numPoints = kContourPointCount;
  lm.view = kHeadPoseFrontal;
  block.info().numFaces = 1;
  const EffectLevels levels{5, 5, 5, 5, 5};

  CVeloraEngine engine;
  std::vector<uint8_t> frame(kWidth * kHeight * 3 / 2, 77);
  const std::vector<uint8_t> before = frame;
  g_failFrom = kWidth * kHeight;  // every frame-sized buffer
  EXPECT_FALSE(engine.runPreview(frame.data(), kWidth, kHeight, 1, &block.info(), levels));
  EXPECT_FALSE(engine.runCapture(frame.data(), kWidth, kHeight, 0, &block.info(), levels, true));
  g_failFrom = 0;
  EXPECT_EQ(frame, before);
  // Once memory is there again, the buffers are made on the next frame.
  EXPECT_TRUE(engine.runPreview(frame.data(), kWidth, kHeight, 1, &block.info(), levels));
}

}  // namespace
}  // namespace lumesse

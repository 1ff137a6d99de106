// Heap held by Lumesse while previewing, its growth over a long preview, and the further heap at the
// peak of a still, every effect at 8 on scenes of the Debian portrait.
//
// The program counts the heap itself: it takes the place of the C allocation functions (which
// operator new and every library in the process call), hands each request to the C library's own
// entry points and keeps the bytes in use (the usable size of each block) and their peak. Counters,
// in MB unless named otherwise:
//   PreviewHeap   held     heap held after 10,000 frames of a 1280 x 720 preview (models included)
//                 growth   bytes gained between frame 1,000 and frame 10,000
//                 peak     the most held at any moment of the preview
//   CaptureHeap   held     heap held by a ready object before its 4000 x 3000 still
//                 further  the peak during the still above what was held before it
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Lumesse.h"
#include "tools/nv21/nv21_image.h"
#include "tools/nv21/portrait_scenes.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);
}

namespace {

std::atomic<int64_t> inUse{0};
std::atomic<int64_t> peakInUse{0};

void counted(void* p) {
  if (!p) return;
  const int64_t now = inUse.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = peakInUse.load();
  while (now > peak && !peakInUse.compare_exchange_weak(peak, now)) {
  }
}

void released(void* p) {
  if (p) inUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
}

}  // namespace

extern "C" {
void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  counted(p);
  return p;
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  counted(p);
  return p;
}
void* realloc(void* old, size_t n) {
  const int64_t before = old ? static_cast<int64_t>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, n);
  if (p || n == 0) inUse.fetch_sub(before);
  counted(p);
  return p;
}
void free(void* p) {
  released(p);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
  void* p = __libc_memalign(alignment, n);
  counted(p);
  return p;
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
void* valloc(size_t n) {
  void* p = __libc_valloc(n);
  counted(p);
  return p;
}
void* pvalloc(size_t n) {
  void* p = __libc_pvalloc(n);
  counted(p);
  return p;
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  void* p = memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace {

constexpr double kMB = 1024.0 * 1024.0;

void setLevels(Lumesse& lumesse) {
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), 8);
}

void BM_PreviewHeap(benchmark::State& state) {
  const lumesse::nv21::Frame source = lumesse::nv21::fromBgr(lumesse::scenes::faceGrid(1280, 720, 1, 1, 260));
  lumesse::nv21::Frame frame = source;
  for (auto _ : state) {
    const int64_t base = inUse.load();
    peakInUse.store(base);
    Lumesse lumesse;
    if (!lumesse.initialize() || !lumesse.setPreview(source.width, source.height)) {
      state.SkipWithError("the library cannot be set up");
      return;
    }
    setLevels(lumesse);
    int64_t early = 0;
    for (int i = 0; i < 10000; ++i) {
      std::memcpy(frame.data(), source.bytes.data(), source.bytes.size());
      lumesse.runPreview(frame.data());
      if (i == 999) early = inUse.load();
    }
    // Read before the counters are written: each new counter is a block of the heap too.
    const int64_t late = inUse.load(), peak = peakInUse.load();
    if (lumesse.getPreviewFaceCount() != 1) state.SkipWithError("the face is not tracked");
    state.counters["held"] = (late - base) / kMB;
    state.counters["growth"] = static_cast<double>(late - early);
    state.counters["peak"] = (peak - base) / kMB;
  }
}
BENCHMARK(BM_PreviewHeap)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CaptureHeap(benchmark::State& state) {
  const int faces = static_cast<int>(state.range(0));
  const lumesse::nv21::Frame source = lumesse::nv21::fromBgr(
      lumesse::scenes::faceGrid(4000, 3000, faces, faces == 1 ? 1 : 5, static_cast<double>(state.range(1))));
  lumesse::nv21::Frame frame = source;
  for (auto _ : state) {
    const int64_t base = inUse.load();
    Lumesse lumesse;
    if (!lumesse.initialize() || !lumesse.setCapture(source.width, source.height, 1)) {
      state.SkipWithError("the library cannot be set up");
      return;
    }
    setLevels(lumesse);
    const int64_t before = inUse.load();
    peakInUse.store(before);
    lumesse.runCapture(frame.data());
    const int64_t peak = peakInUse.load();
    state.counters["held"] = (before - base) / kMB;
    state.counters["further"] = (peak - before) / kMB;
  }
  if (frame.bytes == source.bytes) state.SkipWithError("no face retouched");
}
BENCHMARK(BM_CaptureHeap)->Args({1, 1200})->Args({10, 400})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

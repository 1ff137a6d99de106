#include "common/parallel_bands.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>

namespace lumesse {
namespace {

// Cores this thread may run on: its affinity mask when the system reports one.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

int bandBounds(int first, int last, int count, int* bounds) {
  if (last < first) return 0;
  const int64_t lines = static_cast<int64_t>(last) - first + 1;
  count = static_cast<int>(std::clamp<int64_t>(count, 1, lines));
  // Cuts rounded down to even; one that meets the cut before it is dropped.
  int bands = 0;
  bounds[0] = first;
  for (int k = 1; k < count; ++k) {
    const int cut = static_cast<int>(first + lines * k / count) & ~1;
    if (cut > bounds[bands]) bounds[++bands] = cut;
  }
  bounds[++bands] = last + 1;
  return bands;
}

int bandShare(int jobs) {
  const int n = std::max(jobs, 1);
  return std::clamp((usableCores() + n - 1) / n, 1, kMaxBands);
}

void forEachBand(int first, int last, int minLines, const std::function<void(int, int)>& band, int maxBands) {
  if (last < first) return;
  const int64_t lines = static_cast<int64_t>(last) - first + 1;
  const int64_t fit = lines / std::max(minLines, 1);
  const int count = static_cast<int>(
      std::clamp<int64_t>(std::min<int64_t>(usableCores(), fit), 1, std::clamp(maxBands, 1, kMaxBands)));
  int bounds[kMaxBands + 1];
  const int bands = bandBounds(first, last, count, bounds);
  std::thread workers[kMaxBands];
  bool started[kMaxBands] = {};
  for (int k = 1; k < bands; ++k) {
    try {
      workers[k] = std::thread(std::cref(band), bounds[k], bounds[k + 1] - 1);
      started[k] = true;
    } catch (const std::exception&) {
      // Run below, on this thread.
    }
  }
  band(bounds[0], bounds[1] - 1);
  for (int k = 1; k < bands; ++k) {
    if (started[k]) {
      workers[k].join();
    } else {
      band(bounds[k], bounds[k + 1] - 1);
    }
  }
}

}  // namespace lumesse

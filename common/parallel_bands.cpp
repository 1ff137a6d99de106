#include "common/parallel_bands.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace lumesse {
namespace {

// Cores this thread may run on: its affinity mask when the system reports one.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The bands of one call that other threads may take, and how many of them are not done yet.
struct Call {
  const std::function<void(int, int)>* band = nullptr;
  int pending = 0;
};

struct Band {
  Call* call;
  int first, last;
};

// Threads kept for the bands of every call, made when first wanted: as many as there are bands
// waiting or running, up to one fewer than the cores (and at least kMaxBands - 1), so that several
// calls at once (the faces of a still) fill the cores. Starting a thread costs about as much as a
// narrow band's work. A call hands its other bands to the queue, runs its first band, then takes
// back those of its bands that no thread has begun, and waits for the rest; so it finishes even
// when every kept thread is busy with other calls, or none could be started. A call whose bands
// the queue has no memory for runs them all itself.
class BandThreads {
 public:
  ~BandThreads() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void run(const std::function<void(int, int)>& band, const int* bounds, int bands) {
    Call call{&band, bands - 1};
    bool queued = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      try {
        for (int k = 1; k < bands; ++k) queue_.push_back({&call, bounds[k], bounds[k + 1] - 1});
      } catch (const std::exception&) {
        // No memory to queue them: none of this call's bands stays behind, and it runs them all.
        std::erase_if(queue_, [&](const Band& b) { return b.call == &call; });
        queued = false;
      }
      if (queued) grow(busy_ + static_cast<int>(queue_.size()));
    }
    if (!queued) {
      for (int k = 0; k < bands; ++k) band(bounds[k], bounds[k + 1] - 1);
      return;
    }
    wake_.notify_all();
    band(bounds[0], bounds[1] - 1);
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->call != &call) {
        ++it;
        continue;
      }
      const Band mine = *it;
      queue_.erase(it);
      lock.unlock();
      band(mine.first, mine.last);
      lock.lock();
      --call.pending;
      it = queue_.begin();
    }
    done_.wait(lock, [&] { return call.pending == 0; });
  }

 private:
  // Called with the lock held.
  void grow(int wanted) {
    if (static_cast<int>(threads_.size()) >= wanted) return;
    const int limit = std::max(kMaxBands, usableCores()) - 1;
    while (static_cast<int>(threads_.size()) < std::min(wanted, limit)) {
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (const std::exception&) {
        return;  // the calls run their bands themselves
      }
    }
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      const Band b = queue_.front();
      queue_.pop_front();
      ++busy_;
      lock.unlock();
      (*b.call->band)(b.first, b.last);
      lock.lock();
      --busy_;
      if (--b.call->pending == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Band> queue_;
  std::vector<std::thread> threads_;
  int busy_ = 0;  // kept threads running a band
  bool stopping_ = false;
};

BandThreads& bandThreads() {
  static BandThreads threads;
  return threads;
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

int laneCount(int jobs) { return std::clamp(std::min(jobs, usableCores()), 1, kMaxBands); }

void forEachLane(int lanes, const std::function<void(int)>& lane) {
  lanes = std::clamp(lanes, 1, kMaxBands);
  if (lanes == 1) {
    lane(0);
    return;
  }
  int bounds[kMaxBands + 1];
  for (int k = 0; k <= lanes; ++k) bounds[k] = k;
  bandThreads().run([&](int first, int) { lane(first); }, bounds, lanes);
}

void forEachBand(int first, int last, int minLines, const std::function<void(int, int)>& band, int maxBands) {
  if (last < first) return;
  const int64_t lines = static_cast<int64_t>(last) - first + 1;
  const int64_t fit = lines / std::max(minLines, 1);
  const int count = static_cast<int>(
      std::clamp<int64_t>(std::min<int64_t>(usableCores(), fit), 1, std::clamp(maxBands, 1, kMaxBands)));
  int bounds[kMaxBands + 1];
  const int bands = bandBounds(first, last, count, bounds);
  if (bands == 1) {
    band(bounds[0], bounds[1] - 1);
    return;
  }
  bandThreads().run(band, bounds, bands);
}

}  // namespace lumesse

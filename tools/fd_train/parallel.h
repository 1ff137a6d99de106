// A fixed pool of threads running index ranges; results are merged by the caller in index order,
// so what the trainer makes does not depend on the number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace lumesse::train {

inline int& threadCount() {
  static int n = std::max(1u, std::thread::hardware_concurrency());
  return n;
}

// Calls body(i, worker) for i in [0, n), spread over the threads.
inline void parallelFor(size_t n, const std::function<void(size_t, int)>& body) {
  const int t = static_cast<int>(std::min<size_t>(threadCount(), std::max<size_t>(n, 1)));
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (int w = 0; w < t; ++w) {
    pool.emplace_back([&, w] {
      for (size_t i; (i = next.fetch_add(1)) < n;) body(i, w);
    });
  }
  for (auto& th : pool) th.join();
}

}  // namespace lumesse::train

// Scheduling of per-face workers that share one frame without locks.
//
// Each job (one face) declares its footprint: every rectangle of the frame that it reads or writes,
// margins of its filters included. Jobs are placed into waves that run one after another; the jobs
// of a wave run at the same time. Two jobs whose footprints intersect never share a wave, and the
// later one (in job order) always lands in a later wave, so it starts from the earlier one's result.
// A job is placed in the first wave that follows all of its conflicting predecessors and still has
// room; the result depends only on the footprints, so it is the same on every run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace lumesse {

// Inclusive pixel bounds; empty when right < left or bottom < top.
struct FootprintRect {
  int left;
  int top;
  int right;
  int bottom;

  bool empty() const { return right < left || bottom < top; }
  // The rectangle grown by m pixels on every side.
  FootprintRect grown(int m) const { return {left - m, top - m, right + m, bottom + m}; }
};

inline bool intersects(const FootprintRect& a, const FootprintRect& b) {
  return !a.empty() && !b.empty() && a.left <= b.right && b.left <= a.right && a.top <= b.bottom &&
         b.top <= a.bottom;
}

using Footprint = std::vector<FootprintRect>;

inline bool footprintsTouch(const Footprint& a, const Footprint& b) {
  for (const FootprintRect& ra : a) {
    for (const FootprintRect& rb : b) {
      if (intersects(ra, rb)) return true;
    }
  }
  return false;
}

// Returns the waves in running order, each a list of job indices in increasing order. Every job
// appears exactly once (an empty footprint touches nothing). maxPerWave < 1 is taken as 1.
inline std::vector<std::vector<int>> scheduleWaves(const std::vector<Footprint>& jobs, int maxPerWave) {
  const std::size_t cap = static_cast<std::size_t>(std::max(maxPerWave, 1));
  std::vector<std::vector<int>> waves;
  std::vector<int> waveOf(jobs.size(), -1);
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    int first = 0;
    for (std::size_t i = 0; i < j; ++i) {
      if (footprintsTouch(jobs[i], jobs[j])) first = std::max(first, waveOf[i] + 1);
    }
    std::size_t w = static_cast<std::size_t>(first);
    while (w < waves.size() && waves[w].size() >= cap) ++w;
    if (w == waves.size()) waves.emplace_back();
    waves[w].push_back(static_cast<int>(j));
    waveOf[j] = static_cast<int>(w);
  }
  return waves;
}

}  // namespace lumesse

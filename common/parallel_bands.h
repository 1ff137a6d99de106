// Splitting work on the lines (rows or columns) of a plane over the cores: the lines first .. last
// are cut into bands whose inner edges fall on even lines, so that a chroma pair of a frame never
// straddles two bands, and each band runs on a thread of its own.
//
// A caller whose bands write what no other band reads or writes gets the same bytes in any order,
// and on any number of cores, as from one pass over all the lines.
#pragma once

#include <functional>

namespace lumesse {

// Bands: at most one per core this thread may run on, up to maxBands (at most kMaxBands), and none
// shorter than minLines. The first band runs on the calling thread, the others on threads kept for
// the purpose (or on the calling thread, when those are busy or cannot be started). Returns when
// every band is done. `band` must not throw. Calls may run at the same time on several threads.
inline constexpr int kMaxBands = 8;
void forEachBand(int first, int last, int minLines, const std::function<void(int first, int last)>& band,
                 int maxBands = kMaxBands);

// Runs lane(0) .. lane(lanes - 1) at the same time, each on a thread of its own as forEachBand runs
// its bands (lane 0 on the calling thread); lanes is clamped to 1 .. kMaxBands. Returns when every
// lane is done. `lane` must not throw.
void forEachLane(int lanes, const std::function<void(int lane)>& lane);

// The lanes worth running for `jobs` independent jobs: one per job, but no more than the cores this
// thread may run on, nor kMaxBands; at least 1.
int laneCount(int jobs);

// The bands that each of `jobs` jobs running at once may take so that together they fill the cores
// this thread may run on: at least 1, at most kMaxBands.
int bandShare(int jobs);

// The bands forEachBand cuts first .. last into for `count` threads: band k is bounds[k] ..
// bounds[k + 1] - 1, none empty, every inner bound even, bounds holding count + 1 entries. Returns
// the number of bands: at most count, fewer where the lines are too few to cut on even lines, and
// 0 when last < first.
int bandBounds(int first, int last, int count, int* bounds);

}  // namespace lumesse

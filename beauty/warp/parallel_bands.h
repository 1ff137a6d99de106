// Splitting a warp's rewrite over the cores: the lines first .. last are cut into bands whose
// inner edges fall on even lines, and each band is rewritten on a thread of its own.
//
// A warp's rewrite reads only the work buffer and writes each frame pixel and each chroma pair from
// one line pair, so bands of whole line pairs give the same bytes in any order, and on any number
// of cores, as one pass over all the lines.
#pragma once

#include <functional>

namespace lumesse::warp {

// Bands: at most one per core this thread may run on (up to kMaxBands), and none shorter than
// minLines. The first band runs on the calling thread; a band whose thread cannot be started runs
// there too. Returns when every band is done. `band` must not throw.
inline constexpr int kMaxBands = 4;
void forEachBand(int first, int last, int minLines, const std::function<void(int first, int last)>& band);

// The bands forEachBand cuts first .. last into for `count` threads: band k is bounds[k] ..
// bounds[k + 1] - 1, none empty, every inner bound even, bounds holding count + 1 entries. Returns
// the number of bands: at most count, fewer where the lines are too few to cut on even lines, and
// 0 when last < first.
int bandBounds(int first, int last, int count, int* bounds);

}  // namespace lumesse::warp

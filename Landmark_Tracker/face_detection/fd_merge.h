// Rectangle tests and the absorbing of one face into another, shared by both merges.
#pragma once

#include <cstdint>

#include "Landmark_Tracker/face_detection/fd_records.h"

namespace lumesse::fd {

// Strict overlap: rectangles that only touch do not overlap.
bool overlaps(const VLFDPRX16_MyRect& a, const VLFDPRX16_MyRect& b);
// In 64 bits: the sides and areas of boxes a caller passes may lie beyond an int.
int64_t intersection(const VLFDPRX16_MyRect& a, const VLFDPRX16_MyRect& b);
int64_t area(const VLFDPRX16_MyRect& r);
VLFDPRX16_MyRect rectOf(const VLFDPRX16_FACE_DETECT_RESULT& r);

inline constexpr int kWidenNone = 0;
inline constexpr int kWidenRight = 1;  // towards a left profile: the box keeps its left edge
inline constexpr int kWidenLeft = 2;   // towards a right profile: the box keeps its right edge

// The widening that an absorbed face of angle class `angle` asks for.
inline int widening(int angle) { return angle == 3 ? kWidenRight : angle == 4 ? kWidenLeft : kWidenNone; }

// Merging of one pass's raw windows into faces, per angle class thresholds.
struct MergeThresholds {
  int minScore[5] = {0, 0, 0, 0, 0};
  int minCount[5] = {2, 2, 2, 2, 2};
};

// a covers b, or b covers a: they overlap by at least half of the smaller one's area.
bool covers(const VLFDPRX16_MyRect& a, const VLFDPRX16_MyRect& b);

// Merges the n raw records in place (same class first, then across classes) and returns the
// number of faces kept at the front. `removed` has room for n flags; W, H clamp widened boxes.
int combineDetections(VLFDPRX16_FACE_DETECT_RESULT* records, int n, bool* removed, const MergeThresholds& t,
                      int W, int H);

// `into` takes `from`'s count and, when widened, becomes square of the larger side, clamped
// (bottom to H - 1, left to 0, right to W - 1; top never).
void absorb(VLFDPRX16_FACE_DETECT_RESULT& into, const VLFDPRX16_FACE_DETECT_RESULT& from, int widenBy, int W,
            int H);

}  // namespace lumesse::fd

// One code stage over a run of grid points two columns apart, a vector of points at a time.
//
// The shared stages pass most of the grid, so they are summed for every point of a row: each
// lane looks its classifier's 256 scores up by the code at its own point, in sixteen table rows
// of sixteen. The sums equal codeStageScore's.
#pragma once

#include <cstdint>

#include "Landmark_Tracker/face_detection/fd_records.h"

namespace lumesse::fd {

// The number of points of a vector: runs shorter than this are left to codeStageScore.
int codeRunLanes();

// sums[j] = the sum of `stage` at the grid point whose codes are at `codes` + 2j (offsets[i] is
// classifier i's code offset from it), for j from 0 up to n in whole vectors; the last vector
// may end at n and compute some points again. Returns the first point left for codeStageScore:
// 0 when n is less than one vector. Every code read lies in [codes, codes + 2n + max offset).
int codeStageSumsOfRun(const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& stage, const int* offsets,
                       const uint8_t* codes, int n, int* sums);

}  // namespace lumesse::fd

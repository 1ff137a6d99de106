// The cascade model: its file layout, its parsing and the evaluation of one stage.
//
// The file is 70 stages back to back: 5 shared stages, then 13 for each of the five angle models.
// A stage is int32 N, int32 threshold (little-endian), then N weak classifiers of 274 bytes: nine
// uint16 window cells and 256 int8 scores by code. Nothing is aligned beyond two bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Landmark_Tracker/face_detection/fd_records.h"
#include "common/export.h"

namespace lumesse::fd {

inline constexpr int kSharedStages = 5;
inline constexpr int kAngleModels = 5;
inline constexpr int kAngleStages = 13;
inline constexpr int kCodeStages = 5;  // stages 0..4 of every model read the code planes
inline constexpr int kClassifierBytes = 274;
inline constexpr int kStageHeaderBytes = 8;
inline constexpr int kScoreOffset = 18;
inline constexpr int kCellCount = 768;

inline int32_t readInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline int classifierCell(const uint8_t* classifier, int j) {
  return classifier[2 * j] | classifier[2 * j + 1] << 8;
}
inline const int8_t* classifierScores(const uint8_t* classifier) {
  return reinterpret_cast<const int8_t*>(classifier + kScoreOffset);
}

// Stage records pointing into `bytes`. False on a header or classifier block past `size`, a
// negative count or a cell of 768 or more; the records are then unspecified.
bool parseModel(const uint8_t* bytes, size_t size, VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* shared,
                VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* const* angle);

// The 8-bit code of a window-stage classifier: bit j-1 set when cell j exceeds cell 0.
inline int windowCode(const uint8_t* classifier, const uint16_t* window) {
  const uint16_t centre = window[classifierCell(classifier, 0)];
  int code = 0;
  for (int j = 8; j >= 1; --j) code = 2 * code + (window[classifierCell(classifier, j)] > centre);
  return code;
}

// The sum of a window stage over a 3 x 16 x 16 window.
inline int windowStageSum(const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& stage, const uint16_t* window) {
  int sum = 0;
  const uint8_t* c = stage.classifiers;
  for (int i = 0; i < stage.count; ++i, c += kClassifierBytes)
    sum += classifierScores(c)[windowCode(c, window)];
  return sum;
}

// Four windows at once: the windows whose top-left corners are (x, y), (x + 1, y), (x, y + 1) and
// (x + 1, y + 1) of the block-sum planes, in that order, as the four 16-bit lanes of a 64-bit word.
// `at` points at (x, y) of plane 0, the row stride is ws and cells[p] is the offset of window cell p
// from the corner. Plane values (below 2^15) leave each lane's top bit free for the comparison.
inline uint64_t fourCells(const uint16_t* at, int ws, int offset) {
  static_assert(std::endian::native == std::endian::little, "lanes 0 and 1 share one 32-bit load");
  uint32_t top, bottom;
  std::memcpy(&top, at + offset, sizeof(top));
  std::memcpy(&bottom, at + offset + ws, sizeof(bottom));
  return top | static_cast<uint64_t>(bottom) << 32;
}

// windowCode of one classifier for the four windows: lane l's code in bits 16l + 8 .. 16l + 15.
inline uint64_t fourWindowCodes(const uint8_t* classifier, const uint16_t* at, int ws, const int* cells) {
  constexpr uint64_t kTop = 0x8000800080008000ull, kOne = 0x0001000100010001ull;
  // (v | 2^15) - (m + 1) keeps bit 15 exactly when v > m, and never borrows across lanes. Each new
  // bit enters at bit 15 and the earlier ones move down, so cell j's ends at bit 7 + j.
  const uint64_t centre = fourCells(at, ws, cells[classifierCell(classifier, 0)]) + kOne;
  uint64_t codes = 0;
  for (int j = 1; j <= 8; ++j) {
    codes = codes >> 1 | (((fourCells(at, ws, cells[classifierCell(classifier, j)]) | kTop) - centre) & kTop);
  }
  return codes;
}

// windowStageSum for the four windows.
inline void fourWindowStageSums(const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& stage, const uint16_t* at,
                                int ws, const int* cells, int* sums) {
  int s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  const uint8_t* c = stage.classifiers;
  for (int i = 0; i < stage.count; ++i, c += kClassifierBytes) {
    const uint64_t codes = fourWindowCodes(c, at, ws, cells);
    const int8_t* score = classifierScores(c);
    s0 += score[(codes >> 8) & 0xFF];
    s1 += score[(codes >> 24) & 0xFF];
    s2 += score[(codes >> 40) & 0xFF];
    s3 += score[codes >> 56];
  }
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
  sums[3] = s3;
}

// The running score after a code stage: `codes` at `position` plus each classifier's offset. A
// stage's weak scores are too small against its threshold for a partial sum to decide early, so
// the whole stage is summed.
inline int codeStageScore(const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& stage, const int* offsets,
                          const uint8_t* codes, int position, int scoreIn) {
  int sum = scoreIn;
  const uint8_t* c = stage.classifiers + kScoreOffset;
  const uint8_t* at = codes + position;
  auto score = [&](int i) { return static_cast<int8_t>(c[i * kClassifierBytes + at[offsets[i]]]); };
  const int* const end = offsets + stage.count;
  for (const int* const end8 = offsets + (stage.count & ~7); offsets != end8;
       offsets += 8, c += 8 * kClassifierBytes) {
    sum += score(0) + score(1) + score(2) + score(3) + score(4) + score(5) + score(6) + score(7);
  }
  for (; offsets != end; ++offsets, c += kClassifierBytes) sum += score(0);
  return sum;
}

}  // namespace lumesse::fd

// One code stage at a window position; the threshold is compared with the running score.
LUMESSE_EXPORT bool VLFDPRX16_JudgeCandidateRectImage_LAB(VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stage,
                                                          int* offsets, unsigned char* codes, int position,
                                                          int* scoreOut, int scoreIn);
// One window stage on a window copy; the threshold is compared with the stage's own sum.
LUMESSE_EXPORT bool VLFDPRX16_JudgeCandidateRectImage_Single(
    VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stage, uint16_t* window, int* stageSum);
// The code of one classifier on a window copy.
LUMESSE_EXPORT unsigned char FDPRX16_FastCalOneLabFeat_Single(
    VLFDPRX16_FAST_ADABOOST_DETECT_PARAM_FIRST_CHAR* classifier, uint16_t* window);

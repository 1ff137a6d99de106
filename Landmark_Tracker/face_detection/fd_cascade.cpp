/*
 * Reads a cascade model from memory and judges candidate windows against its stages. Parsing
 * copies only counts and thresholds; the classifiers stay in the model bytes, so that buffer must
 * outlive every parsed stage. The judging functions compute a stage's sum, hand it back and
 * compare it with the stage's threshold.
 */
#include "Landmark_Tracker/face_detection/fd_cascade.h"

namespace lumesse::fd {
namespace {

bool parseStage(const uint8_t* bytes, size_t size, size_t& cursor,
                VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& s) {
  // If cursor were beyond size the unsigned difference would wrap to a large value; the second
  // test catches that case.
  if (size - cursor < static_cast<size_t>(kStageHeaderBytes) || cursor > size) return false;
  const int32_t n = readInt32(bytes + cursor);
  const int32_t threshold = readInt32(bytes + cursor + 4);
  if (n < 0) return false;
  const size_t block = static_cast<size_t>(n) * kClassifierBytes;
  const size_t first = cursor + kStageHeaderBytes;
  // Compared by subtraction, which cannot wrap because the header test ensures first <= size.
  if (block > size - first) return false;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* c = bytes + first + static_cast<size_t>(i) * kClassifierBytes;
    for (int j = 0; j < 9; ++j) {
      // Cell indices are checked once at load, so an accepted stage names no cell outside the
      // range.
      if (classifierCell(c, j) >= kCellCount) return false;
    }
  }
  // The stage and cursor are written only after every check has passed.
  s.count = n;
  s.threshold = threshold;
  s.classifiers = bytes + first;
  cursor = first + block;
  return true;
}

}  // namespace

// The shared stages come first, then all stages of each angle model in turn. After a failure the
// earlier stages are already filled in, so the caller must discard the whole set. Bytes after the
// last stage are ignored.
bool parseModel(const uint8_t* bytes, size_t size, VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* shared,
                VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* const* angle) {
  if (bytes == nullptr) return false;
  size_t cursor = 0;
  for (int s = 0; s < kSharedStages; ++s) {
    if (!parseStage(bytes, size, cursor, shared[s])) return false;
  }
  for (int a = 0; a < kAngleModels; ++a) {
    for (int s = 0; s < kAngleStages; ++s) {
      if (!parseStage(bytes, size, cursor, angle[a][s])) return false;
    }
  }
  return true;
}

}  // namespace lumesse::fd

bool VLFDPRX16_JudgeCandidateRectImage_LAB(VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stage, int* offsets,
                                           unsigned char* codes, int position, int* scoreOut, int scoreIn) {
  const int sum = lumesse::fd::codeStageScore(*stage, offsets, codes, position, scoreIn);
  *scoreOut = sum;
  // The sum is stored for a rejected window too, and equality passes: at threshold 40, a sum of 40
  // is accepted and 39 is not.
  return stage->threshold <= sum;
}

bool VLFDPRX16_JudgeCandidateRectImage_Single(VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stage,
                                              uint16_t* window, int* stageSum) {
  const int sum = lumesse::fd::windowStageSum(*stage, window);
  *stageSum = sum;
  return stage->threshold <= sum;
}

unsigned char FDPRX16_FastCalOneLabFeat_Single(VLFDPRX16_FAST_ADABOOST_DETECT_PARAM_FIRST_CHAR* classifier,
                                               uint16_t* window) {
  return static_cast<unsigned char>(
      lumesse::fd::windowCode(reinterpret_cast<const uint8_t*>(classifier), window));
}

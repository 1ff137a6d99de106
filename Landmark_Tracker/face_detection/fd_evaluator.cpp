/*
 * Scans the code and block-sum planes of one image scale for face windows, using staged
 * classifiers, and keeps the windows that pass as raw records in input coordinates. Model set-up
 * comes first, as buffer set-up needs the classifier counts of the parsed stages to turn their
 * cells into plane offsets for each scale. After FDPRX16_Start, one scan per scale appends to the
 * same records. Within a scan, bands of grid rows are thinned by the code stages, and the
 * survivors go on to stages that read block sums. The candidate lists and window buffer are
 * members overwritten by the next band or window.
 */
#include "Landmark_Tracker/face_detection/fd_evaluator.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Landmark_Tracker/face_detection/fd_code_run.h"
#include "Landmark_Tracker/face_detection/fd_log.h"
#include "common/rounding.h"

using namespace lumesse::fd;

namespace {

// Failure comes back as a null pointer instead of an exception, so callers test the result. The
// trailing parentheses value-initialise the elements, so numbers start at 0 and flags at false.
template <typename T>
std::unique_ptr<T[]> allocate(size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

// Rows of grid points go through the code stages a band at a time, so that each angle model's
// tables serve the candidates of several rows while they are in cache.
constexpr int kBandRows = 8;
// The first grid column and row of a scan.
constexpr int kFirstGridPoint = 1;

// a / b rounded up for b >= 1, and 0 for a <= 0; a + b - 1 could pass the int range for a large b.
int ceilDiv(int a, int b) { return a <= 0 ? 0 : 1 + (a - 1) / b; }

}  // namespace

VLCFDPRX16_FaceDetectionClass_Rot360::VLCFDPRX16_FaceDetectionClass_Rot360() = default;

VLCFDPRX16_FaceDetectionClass_Rot360::~VLCFDPRX16_FaceDetectionClass_Rot360() {
  FDPRX16_FaceDetectModel_ReleaseAll_Rot360();
}

// Starts from a full release, so it can be called again on a live object. The stage arrays must
// exist before the parse, which writes into them. A failure at any step releases everything, so a
// false return leaves no half-built model behind.
bool VLCFDPRX16_FaceDetectionClass_Rot360::FDPRX16_FaceDetectModel_Init_Rot360(unsigned char* modelBytes,
                                                                               int modelIndex) {
  LUMESSE_LOGI(kEvaluatorTag, "FDPRX16_FaceDetectModel_Init_Rot360(%d) - E", modelIndex);
  FDPRX16_FaceDetectModel_ReleaseAll_Rot360();
  m_modelIndex = modelIndex;
  FDPRX16_pFastFaceDetectModel = allocate<VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR>(kSharedStages);
  if (!FDPRX16_pFastFaceDetectModel) {
    LUMESSE_LOGE(kEvaluatorTag,
                 "FDPRX16_FaceDetectModel_Init_Rot360 - X - FDPRX16_pFastFaceDetectModel malloc failed");
    return false;
  }
  for (int a = 0; a < kAngleModels; ++a) {
    FDPRX16_pFastFaceDetectModel_Angle[a] =
        allocate<VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR>(kAngleStages);
    if (!FDPRX16_pFastFaceDetectModel_Angle[a]) {
      LUMESSE_LOGE(
          kEvaluatorTag,
          "FDPRX16_FaceDetectModel_Init_Rot360 - X - FDPRX16_pFastFaceDetectModel_Angle[%d] malloc failed",
          a);
      FDPRX16_FaceDetectModel_ReleaseAll_Rot360();
      return false;
    }
  }
  if (!FDPRX16_LoadFaceDetectModel_Rot360(modelBytes)) {
    FDPRX16_FaceDetectModel_ReleaseAll_Rot360();
    LUMESSE_LOGI(kEvaluatorTag,
                 "FDPRX16_FaceDetectModel_Init_Rot360(%d) - X - FDPRX16_LoadFaceDetectModel_Rot360 fail",
                 modelIndex);
    return false;
  }
  // These four are requested together and tested afterwards; the log names the first one found
  // missing, and a single null among them undoes the whole set-up.
  FDPRX16_pSampleRate = allocate<VLFDPRX16_SAMPLE_RATE>(kScaleCount);
  block_sum_data_one_rect = allocate<uint16_t>(kWindowCells);
  FDPRX16_pFacePos = allocate<VLFDPRX16_FACE_DETECT_RESULT>(kRawCapacity);
  m_removed = allocate<bool>(kRawCapacity);
  if (!FDPRX16_pSampleRate) {
    LUMESSE_LOGE(kEvaluatorTag,
                 "FDPRX16_FaceDetectModel_Init_Rot360 - X - FDPRX16_pSampleRate[%d] malloc failed",
                 kAngleModels);
  } else if (!block_sum_data_one_rect) {
    LUMESSE_LOGE(kEvaluatorTag,
                 "FDPRX16_FaceDetectModel_Init_Rot360 - X - block_sum_data_one_rect malloc failed");
  } else if (!FDPRX16_pFacePos || !m_removed) {
    LUMESSE_LOGE(kEvaluatorTag, "FDPRX16_FaceDetectModel_Init_Rot360 - X - FDPRX16_pFacePos malloc failed");
  }
  if (!FDPRX16_pSampleRate || !block_sum_data_one_rect || !FDPRX16_pFacePos || !m_removed) {
    FDPRX16_FaceDetectModel_ReleaseAll_Rot360();
    return false;
  }
  buildScaleTable(FDPRX16_pSampleRate.get());
  LUMESSE_LOGI(kEvaluatorTag, "FDPRX16_FaceDetectModel_Init_Rot360(%d) - X", modelIndex);
  return true;
}

// Parses into the arrays made by FDPRX16_FaceDetectModel_Init_Rot360, so it fails without them. A
// failed parse drops those arrays too, and another attempt then has to start from the full set-up.
bool VLCFDPRX16_FaceDetectionClass_Rot360::FDPRX16_LoadFaceDetectModel_Rot360(unsigned char* modelBytes) {
  LUMESSE_LOGI(kEvaluatorTag, "FDPRX16_LoadFaceDetectModel_Rot360 - E");
  // The offset tables hold one entry per classifier of the stages they were made for.
  FDPRX16_FaceDetectModel_ReleaseImageMemory_Rot360();
  VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* angle[kAngleModels];
  for (int a = 0; a < kAngleModels; ++a) angle[a] = FDPRX16_pFastFaceDetectModel_Angle[a].get();
  // Testing the shared array is enough: set-up either allocates it along with the five angle
  // arrays or releases them all.
  if (!FDPRX16_pFastFaceDetectModel ||
      !parseModel(modelBytes, m_modelSize, FDPRX16_pFastFaceDetectModel.get(), angle)) {
    // The stages read before the fault point into these bytes, the rest into the earlier ones:
    // none of them is a model.
    FDPRX16_pFastFaceDetectModel.reset();
    for (auto& a : FDPRX16_pFastFaceDetectModel_Angle) a.reset();
    return false;
  }
  LUMESSE_LOGI(kEvaluatorTag, "FDPRX16_LoadFaceDetectModel_Rot360 - X");
  return true;
}

// Works on an object in any state, including one whose set-up stopped half way. The model size,
// the scan parameters and the model index survive, so a size given before set-up is still there
// for the parse.
void VLCFDPRX16_FaceDetectionClass_Rot360::FDPRX16_FaceDetectModel_ReleaseAll_Rot360() {
  FDPRX16_FaceDetectModel_ReleaseImageMemory_Rot360();
  FDPRX16_pFastFaceDetectModel.reset();
  for (auto& a : FDPRX16_pFastFaceDetectModel_Angle) a.reset();
  FDPRX16_pSampleRate.reset();
  block_sum_data_one_rect.reset();
  FDPRX16_pFacePos.reset();
  m_removed.reset();
  // The records are gone, so a count left above 0 would describe an array that no longer exists.
  m_rawCount = 0;
}

// The values come in groups of seven, with the limits of model a at 7a + 2 and 7a + 3: model 1
// reads entries 9 and 10. The stage count and the two steps are taken from the first group alone.
// A null pointer leaves the current settings in place.
void VLCFDPRX16_FaceDetectionClass_Rot360::FDPRX16_SetFaceDetectParam_Rot360(VLFDPRX16_FACE_DETECT_PARAM* p) {
  if (p == nullptr) return;
  // The lower bound lets the window stages start right after the code stages, and the upper bound
  // keeps stage indexes inside an angle model's array.
  m_stageCount = std::clamp((*p)[4], kCodeStages, kAngleStages);
  for (int a = 0; a < kAngleModels; ++a) {
    m_minCount[a] = (*p)[7 * a + 2];
    m_minScore[a] = (*p)[7 * a + 3];
  }
  // A step below 1 would never advance the scan.
  m_xStep = std::max((*p)[5], 1);
  m_yStep = std::max((*p)[6], 1);
}

// Builds the offset tables and the candidate buffers for one input size. The old ones are released
// first, so a false return leaves the object without tables and scans evaluate nothing.
// FDPRX16_pLABFeat_Array doubles as the sign that tables exist, which is why later failures must
// release it again.
bool VLCFDPRX16_FaceDetectionClass_Rot360::FDPRX16_FaceImageBuffer_Init_Rot360(int W, int H) {
  FDPRX16_FaceDetectModel_ReleaseImageMemory_Rot360();
  if (!FDPRX16_pFastFaceDetectModel || !FDPRX16_pSampleRate || !planesFitInt(W, H)) return false;
  m_W = W;
  m_H = H;
  size_t shared = 0, angle = 0;
  for (int s = 0; s < kSharedStages; ++s) shared += FDPRX16_pFastFaceDetectModel[s].count;
  // Counts the code stages of the angle models alone; their later stages work on block sums and
  // have no stored offsets per classifier.
  for (int a = 0; a < kAngleModels; ++a) {
    for (int s = 0; s < kCodeStages; ++s) angle += FDPRX16_pFastFaceDetectModel_Angle[a][s].count;
  }
  FDPRX16_pLABFeat_Array = allocate<int>(static_cast<size_t>(kScaleCount) * kCellCount);
  if (!FDPRX16_pLABFeat_Array) {
    LUMESSE_LOGE(kEvaluatorTag,
                 "CFDPRX16_FaceDetectionClass_Rot360::FDPRX16_FaceImageBuffer_Init_Rot360 - "
                 "FDPRX16_pLABFeat_Array malloc failed");
    return false;
  }
  FDPRX16_pOriLABFeat_Array = allocate<int>(std::max<size_t>(shared * kScaleCount, 1));
  if (!FDPRX16_pOriLABFeat_Array) {
    LUMESSE_LOGE(kEvaluatorTag,
                 "CFDPRX16_FaceDetectionClass_Rot360::FDPRX16_FaceImageBuffer_Init_Rot360 - "
                 "FDPRX16_pOriLABFeat_Array malloc failed");
    FDPRX16_FaceDetectModel_ReleaseImageMemory_Rot360();
    return false;
  }
  FDPRX16_pOriLABFeat_Array_Angle = allocate<int>(std::max<size_t>(angle * kScaleCount, 1));
  if (!FDPRX16_pOriLABFeat_Array_Angle) {
    LUMESSE_LOGE(kEvaluatorTag,
                 "CFDPRX16_FaceDetectionClass_Rot360::FDPRX16_FaceImageBuffer_Init_Rot360 - "
                 "FDPRX16_pOriLABFeat_Array_Angle malloc failed");
    FDPRX16_FaceDetectModel_ReleaseImageMemory_Rot360();
    return false;
  }
  const size_t rowPoints = static_cast<size_t>(std::max(W, 1));
  m_candidates = allocate<Candidate>(kBandRows * rowPoints);
  m_rowScores = allocate<int>(rowPoints);
  m_rowSums = allocate<int>(rowPoints);
  m_rowAlive = allocate<uint8_t>(rowPoints);
  m_entries = allocate<Entry>(kBandRows * rowPoints);
  if (!m_candidates || !m_rowScores || !m_rowSums || !m_rowAlive || !m_entries) {
    LUMESSE_LOGE(
        kEvaluatorTag,
        "CFDPRX16_FaceDetectionClass_Rot360::FDPRX16_FaceImageBuffer_Init_Rot360 - candidate row malloc "
        "failed");
    FDPRX16_FaceDetectModel_ReleaseImageMemory_Rot360();
    return false;
  }
  int* sharedAt = FDPRX16_pOriLABFeat_Array.get();
  int* angleAt = FDPRX16_pOriLABFeat_Array_Angle.get();
  // Writes one offset per classifier of a stage and returns where they begin. The cursor is taken
  // by reference, so successive calls pack the stages one behind the other; the total written
  // matches the sizes counted above.
  auto fill = [](int*& at, const int* table, const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& stage) {
    const int* first = at;
    const uint8_t* c = stage.classifiers;
    for (int i = 0; i < stage.count; ++i, c += kClassifierBytes) *at++ = table[classifierCell(c, 0)];
    return first;
  };
  for (int k = 0; k < kScaleCount; ++k) {
    const int ws = scaledSize(W, FDPRX16_pSampleRate[k].scale);
    const int hs = scaledSize(H, FDPRX16_pSampleRate[k].scale);
    int* table = FDPRX16_pLABFeat_Array.get() + static_cast<size_t>(k) * kCellCount;
    // A cell index holds plane, row and column in base 16, with 256 cells to a plane. Cell 530 is
    // plane 2, row 1, column 2, so for a plane of 100 x 80 its offset is 2 * 8000 + 100 + 2 =
    // 16102. The offset is relative to the window's top left corner, so one table serves every
    // window of the scale.
    for (int p = 0; p < kCellCount; ++p) table[p] = (p / 256) * ws * hs + ((p / 16) % 16) * ws + (p % 16);
    for (int s = 0; s < kSharedStages; ++s)
      m_sharedOffsets[k][s] = fill(sharedAt, table, FDPRX16_pFastFaceDetectModel[s]);
    for (int a = 0; a < kAngleModels; ++a) {
      for (int s = 0; s < kCodeStages; ++s) {
        m_angleOffsets[a][k][s] = fill(angleAt, table, FDPRX16_pFastFaceDetectModel_Angle[a][s]);
      }
    }
  }
  return true;
}

// Keeps the model, the scale table and the raw records, so the tables can be built again for
// another input size without a new parse.
void VLCFDPRX16_FaceDetectionClass_Rot360::FDPRX16_FaceDetectModel_ReleaseImageMemory_Rot360() {
  FDPRX16_pLABFeat_Array.reset();
  FDPRX16_pOriLABFeat_Array.reset();
  FDPRX16_pOriLABFeat_Array_Angle.reset();
  m_candidates.reset();
  m_rowScores.reset();
  m_rowSums.reset();
  m_rowAlive.reset();
  m_entries.reset();
  // These tables hold plain pointers into the arrays just released, so they must not outlive them.
  std::memset(m_sharedOffsets, 0, sizeof(m_sharedOffsets));
  std::memset(m_angleOffsets, 0, sizeof(m_angleOffsets));
}

// Resetting the count is enough, as new records overwrite the old from index 0. Without this call,
// scans go on appending to the previous pass.
void VLCFDPRX16_FaceDetectionClass_Rot360::FDPRX16_Start() { m_rawCount = 0; }

// Runs shared stages [firstStage, endStage) at one code position. A run from stage 0 clears the
// score; a later start continues the caller's score, which must be the one the preceding stages
// left, because code thresholds apply to the running total. The block sums are not used, as the
// shared stages read codes.
bool VLCFDPRX16_FaceDetectionClass_Rot360::JudgeCandidateRectImage_FullAngle(uint16_t*, unsigned char* codes,
                                                                             int k, int firstStage,
                                                                             int endStage, int position,
                                                                             int* stageReached, int* score) {
  if (!scaleReady(k) || firstStage < 0 || endStage > kSharedStages) {
    *stageReached = firstStage;
    return false;
  }
  if (firstStage == 0) *score = 0;
  *stageReached = codeStages(FDPRX16_pFastFaceDetectModel.get(), m_sharedOffsets[k], firstStage, endStage,
                             codes, position, score);
  return *stageReached == endStage;
}

// Splits the range at kCodeStages: stages below it read codes at the given position, the rest read
// block_sum_data_one_rect, which must already hold the same window. As with the shared model, the
// score is cleared when the run starts at stage 0.
bool VLCFDPRX16_FaceDetectionClass_Rot360::JudgeCandidateRectImage_SingleAngle(
    int a, uint16_t*, unsigned char* codes, int k, int firstStage, int endStage, int position,
    int* stageReached, int* score) {
  if (!scaleReady(k) || a < 0 || a >= kAngleModels || firstStage < 0 || endStage > kAngleStages) {
    *stageReached = firstStage;
    return false;
  }
  if (firstStage == 0) *score = 0;
  const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stages = FDPRX16_pFastFaceDetectModel_Angle[a].get();
  const int codeEnd = std::min(endStage, kCodeStages);
  int s = firstStage;
  if (s < codeEnd) {
    s = codeStages(stages, m_angleOffsets[a][k], s, codeEnd, codes, position, score);
    // codeStages returns its end index when all stages pass, so a smaller index is the stage that
    // failed.
    if (s < codeEnd) {
      *stageReached = s;
      return false;
    }
  }
  for (; s < endStage; ++s) {
    const int sum = windowStageSum(stages[s], block_sum_data_one_rect.get());
    // Unlike a code stage, a window stage is judged on its own sum, not on the running score. With
    // a score of 50, a sum of 3 against a threshold of 4 still fails.
    if (sum < stages[s].threshold) {
      *stageReached = s;
      return false;
    }
    *score += sum;
  }
  *stageReached = endStage;
  return true;
}

// Each stage's threshold is compared with the total so far. On a failure the score keeps the value
// of the last stage passed, as the failing total is not stored.
int VLCFDPRX16_FaceDetectionClass_Rot360::codeStages(
    const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stages, const int* const* offsets, int first, int end,
    const uint8_t* codes, int position, int* score) {
  for (int s = first; s < end; ++s) {
    const int next = codeStageScore(stages[s], offsets[s], codes, position, *score);
    if (next < stages[s].threshold) return s;
    *score = next;
  }
  return end;
}

// A failing run may already have added the sums of earlier stages to the score, so callers drop
// that score or pass a copy.
bool VLCFDPRX16_FaceDetectionClass_Rot360::windowStages(int a, int first, int end, const uint16_t* window,
                                                        int* score) const {
  const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stages = FDPRX16_pFastFaceDetectModel_Angle[a].get();
  for (int s = first; s < end; ++s) {
    const int sum = windowStageSum(stages[s], window);
    if (sum < stages[s].threshold) return false;
    *score += sum;
  }
  return true;
}

int VLCFDPRX16_FaceDetectionClass_Rot360::sharedStagesOfRow(const unsigned char* codes, int k, int y, int n,
                                                            Candidate* c) {
  const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stages = FDPRX16_pFastFaceDetectModel.get();
  auto column = [&](int j) { return kFirstGridPoint + j * m_xStep; };
  const int lanes = codeRunLanes();
  // The vector path takes no step argument and is used for a step of 2 with at least one full
  // vector of points; it also needs a non-zero lane count.
  if (m_xStep != 2 || lanes == 0 || n < lanes) {
    // Another step, or a row shorter than a vector: a list of its points, thinned stage by stage.
    Entry* e = m_entries.get();
    // Here the entry's index is the grid column and its position is relative to the row's first
    // point. The band code uses the same buffer later with plane positions, which works because
    // its lists are built after the last row is done.
    for (int j = 0; j < n; ++j) e[j] = {j, j * m_xStep, 0};
    int m = n;
    for (int s = 0; s < kSharedStages && m > 0; ++s) {
      addCodeStageSums(stages[s], m_sharedOffsets[k][s], codes, e, m);
      m = keepPassing(e, m, stages[s].threshold);
    }
    for (int l = 0; l < m; ++l) c[l] = {column(e[l].candidate), y, e[l].score, -100000, -1};
    return m;
  }
  // Every point of the row in whole vectors.
  int* score = m_rowScores.get();
  int* sums = m_rowSums.get();
  uint8_t* alive = m_rowAlive.get();
  std::fill(score, score + n, 0);
  std::fill(alive, alive + n, uint8_t{1});
  for (int s = 0; s < kSharedStages; ++s) {
    codeStageSumsOfRun(stages[s], m_sharedOffsets[k][s], codes, n, sums);
    const int threshold = stages[s].threshold;
    uint8_t any = 0;
    for (int j = 0; j < n; ++j) {
      score[j] += sums[j];
      // A point that has failed stays out even if its total recovers. With thresholds 10 and 5 and
      // sums 8 and 4, the total 8 fails the first stage, and 12 at the second cannot set the flag
      // again.
      alive[j] = alive[j] & static_cast<uint8_t>(score[j] >= threshold);
      any |= alive[j];
    }
    if (any == 0) return 0;
  }
  int kept = 0;
  // Each point is written to the next free slot, which moves on if the point is alive. For flags
  // 1, 0, 1 the second point lands in slot 1 and the third overwrites it, leaving 2. The slot
  // never passes j, so writes stay within n entries.
  for (int j = 0; j < n; ++j) {
    c[kept] = {column(j), y, score[j], -100000, -1};
    kept += alive[j];
  }
  return kept;
}

// Thins the list in place: the write index never passes the read index, so no unread entry is
// lost. Scores 5, 1, 7 with threshold 4 leave 5, 7 and return 2.
int VLCFDPRX16_FaceDetectionClass_Rot360::keepPassing(Entry* e, int m, int threshold) {
  int kept = 0;
  for (int l = 0; l < m; ++l) {
    e[kept] = e[l];
    kept += e[l].score >= threshold;
  }
  return kept;
}

void VLCFDPRX16_FaceDetectionClass_Rot360::addCodeStageSums(
    const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& stage, const int* offsets, const uint8_t* codes,
    Entry* e, int m) {
  const uint8_t* c = stage.classifiers + kScoreOffset;
  // Classifier j's score at the codes `at`.
  auto score = [&c](int j, const uint8_t* at, int offset) {
    // The stored scores are signed bytes, so a byte of 200 counts as -56; without the cast,
    // negative votes would add to the total.
    return static_cast<int8_t>(c[j * kClassifierBytes + at[offset]]);
  };
  int i = 0;
  // The score function sees c by reference, so moving c on by eight records makes its indexes 0 to
  // 7 mean the next group. A stage of 13 classifiers is summed as 8, then 4, then 1.
  for (; i + 8 <= stage.count; i += 8, c += 8 * kClassifierBytes) {
    const int o0 = offsets[i], o1 = offsets[i + 1], o2 = offsets[i + 2], o3 = offsets[i + 3],
              o4 = offsets[i + 4], o5 = offsets[i + 5], o6 = offsets[i + 6], o7 = offsets[i + 7];
    for (int l = 0; l < m; ++l) {
      const uint8_t* at = codes + e[l].position;
      e[l].score += score(0, at, o0) + score(1, at, o1) + score(2, at, o2) + score(3, at, o3) +
                    score(4, at, o4) + score(5, at, o5) + score(6, at, o6) + score(7, at, o7);
    }
  }
  // One test is enough, since fewer than eight classifiers remain here.
  if (i + 4 <= stage.count) {
    const int o0 = offsets[i], o1 = offsets[i + 1], o2 = offsets[i + 2], o3 = offsets[i + 3];
    for (int l = 0; l < m; ++l) {
      const uint8_t* at = codes + e[l].position;
      e[l].score += score(0, at, o0) + score(1, at, o1) + score(2, at, o2) + score(3, at, o3);
    }
    i += 4;
    c += 4 * kClassifierBytes;
  }
  for (; i < stage.count; ++i, c += kClassifierBytes) {
    const int o = offsets[i];
    for (int l = 0; l < m; ++l) e[l].score += score(0, codes + e[l].position, o);
  }
}

int VLCFDPRX16_FaceDetectionClass_Rot360::codeStagesOfBand(const unsigned char* codes, int ws, int k, int y0,
                                                           int rows, int points) {
  Candidate* c = m_candidates.get();
  int n = 0;
  for (int r = 0; r < rows; ++r) {
    const int y = y0 + r * m_yStep;
    // Each row appends its survivors behind those of the rows before, so the list stays in scan
    // order and needs at most rows * points slots.
    n += sharedStagesOfRow(codes + static_cast<size_t>(y) * ws + kFirstGridPoint, k, y, points, c + n);
  }
  // Lists of candidates are built and thinned without branches: whether a window passes a stage
  // is as good as random.
  Entry* e = m_entries.get();
  auto list = [&](int i, int score) { return Entry{i, c[i].y * ws + c[i].x, score}; };
  // The class: the best score of the five models over their first two stages; ties keep the lower.
  for (int a = 0; a < kAngleModels; ++a) {
    const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stages = FDPRX16_pFastFaceDetectModel_Angle[a].get();
    const int* const* offsets = m_angleOffsets[a][k];
    // Every angle model starts from 0 and not from the shared score, which is kept apart in the
    // candidate and added when a window is recorded.
    for (int i = 0; i < n; ++i) e[i] = list(i, 0);
    addCodeStageSums(stages[0], offsets[0], codes, e, n);
    const int m = keepPassing(e, n, stages[0].threshold);
    addCodeStageSums(stages[1], offsets[1], codes, e, m);
    for (int l = 0; l < m; ++l) {
      Candidate& p = c[e[l].candidate];
      // The second stage's threshold is tested here instead of by another thinning pass. A
      // candidate that no model takes keeps its class of -1 and is dropped at the end.
      const bool best = e[l].score >= stages[1].threshold && e[l].score > p.score;
      p.score = best ? e[l].score : p.score;
      p.chosen = best ? a : p.chosen;
    }
  }
  // The chosen model's remaining code stages, one model at a time; a candidate that fails one
  // loses its class.
  for (int a = 0; a < kAngleModels; ++a) {
    const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stages = FDPRX16_pFastFaceDetectModel_Angle[a].get();
    const int* const* offsets = m_angleOffsets[a][k];
    int m = 0;
    for (int i = 0; i < n; ++i) {
      // The entry is written first and counted if the class matches, so the next one overwrites a
      // mismatch. It carries on the score of the first two stages, which the later thresholds
      // include.
      e[m] = list(i, c[i].score);
      m += c[i].chosen == a;
    }
    // The class is cleared for the whole list and set again for those that pass the remaining
    // stages, so failures need no handling of their own. Later models skip the restored ones,
    // whose class is a lower index.
    for (int l = 0; l < m; ++l) c[e[l].candidate].chosen = -1;
    for (int s = 2; s < kCodeStages; ++s) {
      addCodeStageSums(stages[s], offsets[s], codes, e, m);
      m = keepPassing(e, m, stages[s].threshold);
    }
    for (int l = 0; l < m; ++l) {
      c[e[l].candidate].score = e[l].score;
      c[e[l].candidate].chosen = a;
    }
  }
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    // Field by field: a whole-record copy would wait for the field stores just made.
    c[kept].x = c[i].x;
    c[kept].y = c[i].y;
    c[kept].shared = c[i].shared;
    c[kept].score = c[i].score;
    c[kept].chosen = c[i].chosen;
    kept += c[i].chosen >= 0;
  }
  return kept;
}

// Tests the windows at (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1) together. The scan keeps
// x below ws - kWindow and y below hs - kWindow, so the extra column and row still lie inside the
// planes.
void VLCFDPRX16_FaceDetectionClass_Rot360::subPositions(const uint16_t* blockSums, int ws, int k, int x,
                                                        int y, int a, int size, int score) {
  const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stages = FDPRX16_pFastFaceDetectModel_Angle[a].get();
  const int* cells = FDPRX16_pLABFeat_Array.get() + static_cast<size_t>(k) * kCellCount;
  const uint16_t* at = blockSums + static_cast<size_t>(y) * ws + x;
  int scores[4] = {score, score, score, score};
  unsigned alive = 0xF;
  // Stages before m_stageCount were passed at the grid point alone and are not repeated for the
  // other three windows. The loop ends once no window is left.
  for (int s = m_stageCount; s < kAngleStages && alive != 0; ++s) {
    int sums[4];
    fourWindowStageSums(stages[s], at, ws, cells, sums);
    for (int l = 0; l < 4; ++l) {
      // A window that fails loses its bit for good; its score goes on being summed but is not
      // recorded.
      if (sums[l] < stages[s].threshold) alive &= ~(1u << l);
      scores[l] += sums[l];
    }
  }
  for (int l = 0; l < 4; ++l) {
    // The low bit of the lane is the x shift and the next bit the y shift: lane 2 is (x, y + 1).
    if ((alive >> l & 1) != 0 && m_rawCount < kRawLimit)
      record(x + (l & 1), y + (l >> 1), k, size, scores[l], a);
  }
}

// Maps a window from the scaled plane back to the input. The caller must have checked that the
// count is below kRawLimit. At scale 1.5, x = 10 with size 24 gives left 15 and right 39; taking
// right and bottom from the size keeps the windows of one scale equally large despite rounding.
void VLCFDPRX16_FaceDetectionClass_Rot360::record(int x, int y, int k, int size, int score, int angle) {
  const float scale = FDPRX16_pSampleRate[k].scale;
  VLFDPRX16_FACE_DETECT_RESULT& r = FDPRX16_pFacePos[m_rawCount];
  r.left = lumesse::addHalfTruncate(static_cast<float>(x) * scale);
  r.top = lumesse::addHalfTruncate(static_cast<float>(y) * scale);
  r.right = r.left + size;
  r.bottom = r.top + size;
  r.score = score;
  r.count = 1;
  r.angle = static_cast<uint8_t>(angle);
  r.model = static_cast<uint8_t>(m_modelIndex);
  m_rawCount = std::min(m_rawCount + 1, kRawLimit);
}

// Returns the number of records since FDPRX16_Start, not those of this scale alone. Each survivor
// of the code stages is tested on block sums at its grid point up to stage S, and the stages from
// S on are then run at the sub-positions between grid points.
int VLCFDPRX16_FaceDetectionClass_Rot360::SearchRotCandidateFaceRect(uint16_t* blockSums,
                                                                     unsigned char* codes, int ws, int hs,
                                                                     int k) {
  LUMESSE_LOGI(kEvaluatorTag, "SearchRotCandidateFaceRect(%dx%d) - E", ws, hs);
  // The offsets and the candidate rows fit the planes of scale k of the tables' input alone.
  if (!scaleReady(k) || ws != scaledSize(m_W, FDPRX16_pSampleRate[k].scale) ||
      hs != scaledSize(m_H, FDPRX16_pSampleRate[k].scale)) {
    LUMESSE_LOGI(kEvaluatorTag, "SearchRotCandidateFaceRect(%dx%d) - X - #Face : %d", ws, hs, m_rawCount);
    return m_rawCount;
  }
  const int size = lumesse::addHalfTruncate(16.0f * FDPRX16_pSampleRate[k].scale);
  const int S = m_stageCount;
  uint16_t* window = block_sum_data_one_rect.get();
  // Grid points run from 1 to below ws - kWindow. If ws - kWindow is 8 and the step 2, this gives
  // 1 + 6 / 2 = 4 points: 1, 3, 5 and 7. A plane too small for a window gives 0 points.
  const int points = std::max(ceilDiv(ws - kWindow - kFirstGridPoint, m_xStep), 0);
  // The next band's first row in 64 bits: kBandRows times a large y step is beyond an int.
  for (int64_t band = kFirstGridPoint; band < hs - kWindow; band += int64_t{kBandRows} * m_yStep) {
    const int y0 = static_cast<int>(band);
    // The last band may hold fewer rows; its size also bounds the use of m_candidates, which has
    // room for kBandRows rows.
    const int rows = std::min(ceilDiv(hs - kWindow - y0, m_yStep), kBandRows);
    const int survivors = codeStagesOfBand(codes, ws, k, y0, rows, points);
    for (int i = 0; i < survivors; ++i) {
      const int x = m_candidates[i].x, y = m_candidates[i].y, sharedScore = m_candidates[i].shared,
                chosen = m_candidates[i].chosen;
      int score = m_candidates[i].score;
      copyWindow(window, blockSums, ws, hs, x, y);
      if (!windowStages(chosen, kCodeStages, S, window, &score)) continue;
      // With the stage count at its maximum no stages remain to tell sub-positions apart, so the
      // grid point alone is recorded.
      if (S >= kAngleStages) {
        if (m_rawCount < kRawLimit) record(x, y, k, size, score + sharedScore, chosen);
        continue;
      }
      // For steps of 2 the four windows are evaluated at once from the planes, which spares
      // copying each; other steps take the loop below.
      if (m_xStep == 2 && m_yStep == 2) {
        subPositions(blockSums, ws, k, x, y, chosen, size, score + sharedScore);
        continue;
      }
      // Sub-positions beyond the plane's last window are not scanned, so a step larger than the
      // plane visits only the windows inside it.
      for (int dy = 0; dy < m_yStep && y + dy + kWindow <= hs; ++dy) {
        for (int dx = 0; dx < m_xStep && x + dx + kWindow <= ws; ++dx) {
          // Each sub-position starts from the grid point's score, so it needs its own copy for
          // windowStages to add to.
          int sub = score;
          // The buffer already holds the grid point's window, and the unshifted position comes
          // first, before another copy replaces it.
          if (dx != 0 || dy != 0) copyWindow(window, blockSums, ws, hs, x + dx, y + dy);
          if (windowStages(chosen, S, kAngleStages, window, &sub) && m_rawCount < kRawLimit) {
            record(x + dx, y + dy, k, size, sub + sharedScore, chosen);
          }
        }
      }
    }
  }
  LUMESSE_LOGI(kEvaluatorTag, "SearchRotCandidateFaceRect(%dx%d) - X - #Face : %d", ws, hs, m_rawCount);
  return m_rawCount;
}

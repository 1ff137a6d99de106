// The multi-angle evaluator: the parsed cascade, its per-scale cell offsets, the window scan of
// one scale and the merging of the windows found into faces.
//
// A window passes the 5 shared stages; the angle class is the best of the five angle models over
// their first two stages; that model alone runs on, its last stages at every sub-position of the
// scan grid. One object serves one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "Landmark_Tracker/face_detection/fd_cascade.h"
#include "Landmark_Tracker/face_detection/fd_pyramid.h"
#include "Landmark_Tracker/face_detection/fd_records.h"
#include "common/export.h"

class LUMESSE_EXPORT VLCFDPRX16_FaceDetectionClass_Rot360 {
 public:
  LUMESSE_HIDDEN static constexpr int kRawCapacity = 4096;
  LUMESSE_HIDDEN static constexpr int kRawLimit = 1023;
  LUMESSE_HIDDEN static constexpr int kResultCapacity = 1024;

  VLCFDPRX16_FaceDetectionClass_Rot360();
  ~VLCFDPRX16_FaceDetectionClass_Rot360();
  VLCFDPRX16_FaceDetectionClass_Rot360(const VLCFDPRX16_FaceDetectionClass_Rot360&) = delete;
  VLCFDPRX16_FaceDetectionClass_Rot360& operator=(const VLCFDPRX16_FaceDetectionClass_Rot360&) = delete;

  // Model set-up (the bytes must outlive the evaluator) and release. Setting up or parsing a model
  // drops the offset tables made for the stages before: FDPRX16_FaceImageBuffer_Init_Rot360 makes
  // them again.
  bool FDPRX16_FaceDetectModel_Init_Rot360(unsigned char* modelBytes, int modelIndex);
  bool FDPRX16_LoadFaceDetectModel_Rot360(unsigned char* modelBytes);
  void FDPRX16_FaceDetectModel_ReleaseAll_Rot360();
  // The model's size in bytes, for the parse; set before FDPRX16_FaceDetectModel_Init_Rot360.
  void setModelSize(size_t bytes) { m_modelSize = bytes; }

  void FDPRX16_SetFaceDetectParam_Rot360(VLFDPRX16_FACE_DETECT_PARAM* p);
  bool FDPRX16_FaceImageBuffer_Init_Rot360(int W, int H);
  void FDPRX16_FaceDetectModel_ReleaseImageMemory_Rot360();
  // Whether the offset tables are built, for an input of W x H.
  LUMESSE_HIDDEN bool hasTablesFor(int W, int H) const {
    return FDPRX16_pLABFeat_Array != nullptr && m_W == W && m_H == H;
  }

  // Starts a detection pass: the raw records of the last one are dropped.
  void FDPRX16_Start();
  // The scan of scale k and the stage runs evaluate nothing (the scan returns the raw count, a run
  // fails at its first stage) without offset tables, for a scale index outside the table, planes of
  // another size than the tables give scale k, or stages or an angle model the model lacks.
  int SearchRotCandidateFaceRect(uint16_t* blockSums, unsigned char* codes, int ws, int hs, int k);
  bool JudgeCandidateRectImage_FullAngle(uint16_t* blockSums, unsigned char* codes, int k, int firstStage,
                                         int endStage, int position, int* stageReached, int* score);
  bool JudgeCandidateRectImage_SingleAngle(int a, uint16_t* blockSums, unsigned char* codes, int k,
                                           int firstStage, int endStage, int position, int* stageReached,
                                           int* score);

  bool FDPRX16_AlgFace_IsCoverObject(VLFDPRX16_MyRect a, VLFDPRX16_MyRect b);
  int FDPRX16_CombineDetectedFaces(VLFDPRX16_FACE_DETECT_RESULT* out);

  // Read access for tools and tests.
  int rawCount() const { return m_rawCount; }
  const VLFDPRX16_FACE_DETECT_RESULT* rawRecords() const { return FDPRX16_pFacePos.get(); }
  const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* sharedStages() const {
    return FDPRX16_pFastFaceDetectModel.get();
  }
  const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* angleStages(int a) const {
    return FDPRX16_pFastFaceDetectModel_Angle[a].get();
  }
  int stageCount() const { return m_stageCount; }

 private:
  // Whether scale k has offset tables, which exist only for a parsed model.
  LUMESSE_HIDDEN bool scaleReady(int k) const {
    return FDPRX16_pLABFeat_Array != nullptr && k >= 0 && k < lumesse::fd::kScaleCount;
  }
  // Code stages [first, end) of a model on the running score, which each passing stage updates;
  // returns the first failing stage, or end.
  LUMESSE_HIDDEN static int codeStages(const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stages,
                                       const int* const* offsets, int first, int end, const uint8_t* codes,
                                       int position, int* score);
  LUMESSE_HIDDEN bool windowStages(int a, int first, int end, const uint16_t* window, int* score) const;
  struct Candidate;
  // The grid points of `rows` rows from y0 (m_yStep apart, `points` a row) through the code stages
  // of the shared model, the class choice and the chosen model, stage by stage over the band, so
  // that a stage's tables stay in cache; returns the survivors, in scan order, at the front of
  // m_candidates.
  LUMESSE_HIDDEN int codeStagesOfBand(const unsigned char* codes, int ws, int k, int y0, int rows,
                                      int points);
  struct Entry;
  // Adds the sum of a code stage at each of the m entries' positions to its score: the classifiers
  // eight (then four) at a time over the whole list, their offsets held in registers.
  LUMESSE_HIDDEN static void addCodeStageSums(const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& stage,
                                              const int* offsets, const uint8_t* codes, Entry* e, int m);
  // Keeps, in order, those of the first m entries whose score reaches the threshold; returns their
  // number.
  LUMESSE_HIDDEN static int keepPassing(Entry* e, int m, int threshold);
  // The shared stages at every one of the n grid points of row y, whose codes start at `codes`
  // (m_xStep apart); writes the survivors, in x order, to c and returns their number.
  LUMESSE_HIDDEN int sharedStagesOfRow(const unsigned char* codes, int k, int y, int n, Candidate* c);
  // Stages S..12 of model a at the four sub-positions of grid point (x, y) of scale k (steps of 2),
  // read straight from the block-sum planes; records those that pass, `score` added to their sums.
  LUMESSE_HIDDEN void subPositions(const uint16_t* blockSums, int ws, int k, int x, int y, int a, int size,
                                   int score);
  LUMESSE_HIDDEN void record(int x, int y, int k, int size, int score, int angle);

  std::unique_ptr<uint16_t[]> block_sum_data_one_rect;
  std::unique_ptr<VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR[]> FDPRX16_pFastFaceDetectModel;
  std::unique_ptr<VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR[]>
      FDPRX16_pFastFaceDetectModel_Angle[lumesse::fd::kAngleModels];
  // Cell offsets per scale (768 each), and per scale and code stage one offset per classifier:
  // shared stages, then the code stages of each angle model.
  std::unique_ptr<int[]> FDPRX16_pLABFeat_Array;
  std::unique_ptr<int[]> FDPRX16_pOriLABFeat_Array;
  std::unique_ptr<int[]> FDPRX16_pOriLABFeat_Array_Angle;
  const int* m_sharedOffsets[lumesse::fd::kScaleCount][lumesse::fd::kSharedStages] = {};
  const int* m_angleOffsets[lumesse::fd::kAngleModels][lumesse::fd::kScaleCount][lumesse::fd::kCodeStages] =
      {};
  std::unique_ptr<VLFDPRX16_SAMPLE_RATE[]> FDPRX16_pSampleRate;
  int m_W = 0, m_H = 0;
  int m_stageCount = 12;
  int m_minCount[lumesse::fd::kAngleModels] = {2, 2, 2, 2, 2};
  int m_minScore[lumesse::fd::kAngleModels] = {0, 0, 0, 0, 0};
  int m_xStep = 2, m_yStep = 2;
  std::unique_ptr<VLFDPRX16_FACE_DETECT_RESULT[]> FDPRX16_pFacePos;
  int m_rawCount = 0;
  int m_modelIndex = 0;
  size_t m_modelSize = 0;
  std::unique_ptr<bool[]> m_removed;  // one flag per raw record, for merging
  // The grid points of a band of a scan that are still in the running, in scan order.
  struct Candidate {
    int x;
    int y;
    int shared;  // the shared model's score
    int score;   // the chosen angle model's running score
    int chosen;  // the angle class, -1 while none
  };
  std::unique_ptr<Candidate[]> m_candidates;
  // Per grid point of a row: the shared model's running score, one stage's sum, still in the running.
  std::unique_ptr<int[]> m_rowScores;
  std::unique_ptr<int[]> m_rowSums;
  std::unique_ptr<uint8_t[]> m_rowAlive;
  // A list of candidates: an index into m_candidates, the window's code position, a running score.
  struct Entry {
    int candidate;
    int position;
    int score;
  };
  std::unique_ptr<Entry[]> m_entries;
};

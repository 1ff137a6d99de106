// Real boosting of one cascade stage over 256-bin code histograms, and the cascade being trained
// in the detector's own file layout.
#pragma once

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "Landmark_Tracker/face_detection/fd_cascade.h"
#include "tools/fd_train/samples.h"

namespace lumesse::train {

// Score units per unit of log-odds: the int8 tables hold round(kScoreScale * h), |h| <= 127/32.
inline constexpr double kScoreScale = 32.0;
inline constexpr int kPassAll = INT_MIN / 2;

struct Weak {
  uint16_t cell[9] = {};
  int8_t score[256] = {};
};

struct StageModel {
  std::vector<Weak> weak;
  int threshold = kPassAll;
};

struct CascadeModel {
  StageModel shared[fd::kSharedStages];
  StageModel angle[fd::kAngleModels][fd::kAngleStages];
  std::vector<uint8_t> bytes() const;
};

// The parsed cascade run on training windows, as the scan runs it at the window's position.
class WindowCascade {
 public:
  explicit WindowCascade(const std::vector<uint8_t>& bytes);
  bool ok() const { return ok_; }
  // Shared stages [0, end): the running score, or false at the first failing stage.
  bool shared(const Window& w, int end, int* score) const;
  // Angle model a, stages [first, end), continuing from *score (0 for first = 0).
  bool angle(int a, const Window& w, int first, int end, int* score) const;
  // The class the scan would choose (-1: none), with its score after stages 0..1.
  int choose(const Window& w, int* score) const;

 private:
  int codeScore(const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& stage, const std::vector<int>& offsets,
                const Window& w, int in) const;
  VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR shared_[fd::kSharedStages];
  VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR angle_[fd::kAngleModels][fd::kAngleStages];
  std::vector<int> sharedOffsets_[fd::kSharedStages];
  std::vector<int> angleOffsets_[fd::kAngleModels][fd::kCodeStages];
  std::vector<uint8_t> bytes_;
  bool ok_ = false;
};

struct StagePlan {
  bool code = true;  // code stage (running score) or window stage (own sum)
  int maxWeak = 16;
  double hitRate = 0.998;
  double falseRate = 0.4;
  int search = 1;        // breadth of a window stage's search for each classifier: candidates times this
  double smoothing = 1;  // prior weight of both sides of a table entry, in units of 1 / (2 samples)
  double shrinkage = 1;  // factor of every classifier's table before it is rounded and added
};

struct StageResult {
  StageModel stage;
  double hit = 1, fa = 1;
};

// Trains one stage. `posBase` / `negBase` are the running scores before it (zeros for a window
// stage); on return they hold the scores after it. Code stages choose one 3 x 3 code of the
// window; window stages any nine cells, by random search with mutations.
StageResult trainStage(const StagePlan& plan, const std::vector<const Window*>& pos,
                       const std::vector<const Window*>& neg, std::vector<int>& posBase,
                       std::vector<int>& negBase, std::mt19937_64& g);

// The positives of every class at the first two angle stages, where the class is chosen: the
// running score of each class on each of them, and whether it passed that class's earlier stages.
struct ChoiceSet {
  std::vector<const Window*> windows;
  std::vector<int> label;
  std::vector<int> score[fd::kAngleModels];
  std::vector<char> alive[fd::kAngleModels];
};

// Trains one of the first two angle stages of all classes together, a classifier of each in turn.
// Each class's weights add to the usual cascade loss (its positives against its mined negatives
// `neg`, with running scores `negBase`) a ranking loss, exp(F_other - F_own) summed over every
// positive and every other class still alive on it, which is what the class choice loses; the
// ranking takes `share` of each side's weight. Every stage takes its plan's number of
// classifiers. On return the set's scores and alive flags, and `negBase`, hold those after it.
void trainChoiceStages(const StagePlan (&plan)[fd::kAngleModels], double share, ChoiceSet& set,
                       const std::vector<const Window*> (&neg)[fd::kAngleModels],
                       std::vector<int> (&negBase)[fd::kAngleModels], StageResult (&out)[fd::kAngleModels]);

}  // namespace lumesse::train

// Training windows: the features of one 16 x 16 window as the detector computes them, made from
// labelled faces (positives, one set per angle class) and mined from face-free images.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "Landmark_Tracker/face_detection/fd_evaluator.h"
#include "Landmark_Tracker/face_detection/fd_pyramid.h"
#include "tools/corpus/face_frame.h"

namespace lumesse::train {

inline constexpr int kCodeSide = 14;  // code corners of a window: rows and columns 0..13
inline constexpr int kCodeCells = fd::kPlaneCount * kCodeSide * kCodeSide;

struct Window {
  uint16_t sums[fd::kWindowCells];  // block-sum planes, plane, row, column
  uint8_t codes[kCodeCells];        // codes of the 3 x 3 blocks whose corner lies in the window
  float roll;                       // a positive's roll on screen in degrees, clockwise; 0 when mined
};

// The rolls on screen, in degrees clockwise, that a class's positives are given.
struct RollRange {
  double low, high;
  bool holds(double roll) const { return roll >= low && roll <= high; }
};

// Copies the window with top-left corner (x, y) out of a pyramid scale of ws x hs.
void extractWindow(const fd::Pyramid& pyramid, int ws, int hs, int x, int y, Window& out);

struct PositiveRecipe {
  int perFrontalFace[3] = {3, 2, 2};  // classes 0, 1, 2
  int perProfileFace = 12;            // classes 3, 4
  // Degrees by which the upright and the rolled classes reach past their border at 22.5 into each
  // other's range, so that a face near it reaches the end of whichever class the choice gives it.
  double rollOverlap = 0.0;
  double frontalShift = 1.5;  // window pixels either way
  double frontalSize = 1.16;  // largest factor of size either way
  double profileShift = 2.0;  // the same for the profile classes
  double profileSize = 1.25;
  int turnedPerFace = 0;                   // windows of each frontal face turned past every frontal class
  RollRange turnedRolls{75.0, 285.0};      // their rolls on screen, beyond every frontal class
  double turnedShift = 0, turnedSize = 0;  // their shift and size range; 0: the frontal classes'
  // Windows a face added to each frontal class for faces half turned away (|yaw| >= 0.3), which
  // the frontal classes miss most.
  int halfTurnedExtra = 0;
  // Windows of each face turned away by |yaw| > 0.7, framed by its frontal box as the upright
  // class would find it, as negatives of that class.
  int profileAsUprightPerFace = 0;
  RollRange rollRangeOf(int cls) const;
};

// Jittered, rolled and relit windows of every face of faces/train (and of its mirror image).
void makePositives(const std::string& corpus, const std::vector<corpus::FaceSample>& faces,
                   const corpus::MeanShapes& means, const PositiveRecipe& recipe, uint64_t seed,
                   std::vector<Window> (&byClass)[fd::kAngleModels]);

// Windows of every frontal face of faces/train (and of its mirror image), set like the frontal
// classes' positives (or shifted and scaled by `recipe.turnedShift` and `turnedSize`) but turned
// on screen beyond the rolls of all three frontal classes (by `recipe.turnedRolls`, clockwise):
// `recipe.turnedPerFace` of each, as negatives of those classes.
std::vector<Window> makeTurned(const std::string& corpus, const std::vector<corpus::FaceSample>& faces,
                               const corpus::MeanShapes& means, const PositiveRecipe& recipe, uint64_t seed);

// Windows of every face of faces/train (and of its mirror image) turned away by |yaw| > 0.7, set in
// its frontal box like the upright class's positives: `recipe.profileAsUprightPerFace` of each.
std::vector<Window> makeProfilesAsUpright(const std::string& corpus,
                                          const std::vector<corpus::FaceSample>& faces,
                                          const corpus::MeanShapes& means, const PositiveRecipe& recipe,
                                          uint64_t seed);

// One face-free picture to scan: a file turned, flipped or stretched, up to a largest scale.
struct NegativeSource {
  int image;            // index into the image cache
  int turn;             // quarter turns clockwise
  bool flip;            // mirrored
  int stretch;          // 0 none, 1 narrower, 2 lower
  int maxScale;         // largest scale index scanned
  bool people = false;  // from backgrounds/people, where some faces remain
};

struct NegativePool {
  std::vector<cv::Mat> images;
  std::vector<NegativeSource> sources;
};

// Backgrounds of backgrounds/train and backgrounds/people (without the validation part when
// `holdOut`), and the faces given, turned and cut into parts.
NegativePool loadNegatives(const std::string& corpus, const std::vector<corpus::FaceSample>& faces,
                           const corpus::MeanShapes& means, bool holdOut);

// Where in the cascade a mined window must arrive: model -1 is the shared model; for an angle
// model, stage 0 and 1 windows need only its own earlier stages, later ones must also be given
// to it by the class choice.
struct MiningTarget {
  int model = -1;
  int stage = 0;
  int wanted = 0;
  std::vector<Window>* out = nullptr;
  bool skipPeople = false;  // takes no window of backgrounds/people
};

// Scans the sources in the order given until every target has its windows, through the cascade
// in `bytes` (the file layout). At most `perSource` windows of a source go to one target.
void mine(const NegativePool& pool, const std::vector<int>& order, const std::vector<uint8_t>& bytes,
          std::vector<MiningTarget>& targets, int perSource, uint64_t seed);

cv::Mat sourceImage(const NegativePool& pool, const NegativeSource& s);

}  // namespace lumesse::train

// What the landmark trainers share: faces and backgrounds from the corpus, jittered transforms,
// ridge regression without intercept, Q10 cascade levels and the model writer. Features come from
// the library's own patches, descriptors and cascade steps; this file only organises the data.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"
#include "Landmark_Tracker/Src_PoseOverall/model_file.h"
#include "Landmark_Tracker/Src_PoseOverall/similarity.h"
#include "tools/corpus/corpus.h"

namespace lumesse::ldtrain {

// Runs task(i, thread) for i in [0, count) on `threads` threads.
template <class Task>
void parallelFor(int count, int threads, Task task) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int i = next++; i < count; i = next++) task(i, t);
    });
  for (auto& th : pool) th.join();
}

double secondsSince(std::chrono::steady_clock::time_point since);

// A labelled face and its grey image.
struct Face {
  cv::Mat image;
  corpus::FaceSample label;
};

// Which files of a training folder to take: those the models are trained on while recipes are
// chosen, the held-out ones (held_out.h) that recipes are chosen on, or all of them (the shipped
// models, trained once the recipe is chosen).
enum class Part { kTraining, kHeldOut, kAll };

// The faces of a corpus CSV file (e.g. "faces/train.csv" under `corpus`) in the given part, images
// read on `threads` threads.
std::vector<Face> loadFaces(const std::string& corpus, const std::string& csv, int threads,
                            Part part = Part::kTraining);
// The face mirrored left to right, image and labels.
Face mirroredFace(const Face& face);
// Up to `limit` grey photographs of a folder's part (every k-th file, so that the whole part is seen).
std::vector<cv::Mat> loadBackgrounds(const std::string& folder, int limit, int threads,
                                     Part part = Part::kTraining);

// t turned by N(0, turn) radians and scaled by exp(N(0, scale)) about the patch point `centre`,
// then moved by N(0, shift) of `unit` patch pixels in each axis (in image pixels).
Similarity perturbed(const Similarity& t, std::mt19937& rng, VLPRX13PT_KEY_POINT_2D centre, float unit,
                     float shift, float scale, float turn);

// W = (X^T X + lambda I)^-1 X^T Y with the rows of X given as Q10 descriptor differences (each
// read as value x xScale); features x outputs weights, row-major. Normal sums in double over
// threads. Throws std::runtime_error when the system is not positive definite.
std::vector<double> ridgeSolve(const int16_t* x, int rows, int features, float xScale, const float* y,
                               int outputs, double lambda, int threads);

// One cascade level in the library's layout: outputs rows (x, y of each point) of features Q10
// values, rounded to nearest and saturated to 16 bits; `record` points into `values`.
struct Level {
  std::vector<int16_t> values;
  std::vector<int16_t*> rows;
  VLREGRESSION_MATRIX_FIX_POINT_STRUCT record{};
  int saturated = 0;  // values that did not fit 16 bits
};
Level quantiseLevel(const std::vector<double>& weights, int features, int outputs);

// The regression file (levels in cascade order) and the mean-descriptor file of a view, little
// endian, under the names that the library reads.
void writeModel(const std::string& folder, LandmarkModel model, int view, const std::vector<Level>& levels,
                const std::vector<float>& mean);

double cosine(const float* a, const float* b, int n);

// A tone curve for a training sample: gamma, contrast about mid-grey and brightness drawn with a
// spread of `strength` (0: none), from a generator seeded by the sample, so that every level and
// every thread count sees the same curve.
std::array<uint8_t, 256> toneCurve(unsigned seed, int sample, float strength);

// How a training sample's patch is spoiled, as a camera spoils a face: tone curve (toneCurve's
// strength), Gaussian blur of up to `blur` patch pixels and Gaussian noise of up to `noise` grey
// levels, each drawn from a generator seeded by the sample (0: none).
struct Spoil {
  float tone = 0.0f, blur = 0.0f, noise = 0.0f;
  bool any() const { return tone > 0.0f || blur > 0.0f || noise > 0.0f; }
};
// Spoils a width x height grey patch in place for sample `sample`; every level and every thread
// count sees the same patch.
void spoilPatch(uint8_t* patch, int width, int height, unsigned seed, int sample, const Spoil& spoil);

// Mean distance of the first n points of each sample's estimate p from its truth.
template <class Samples>
double meanPointError(const Samples& samples, int n) {
  double e = 0;
  for (const auto& s : samples)
    for (int i = 0; i < n; ++i) e += std::hypot(s.p[i].x - s.truth[i].x, s.p[i].y - s.truth[i].y);
  return e / (static_cast<double>(samples.size()) * n);
}

}  // namespace lumesse::ldtrain

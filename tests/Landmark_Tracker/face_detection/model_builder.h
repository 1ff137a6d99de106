// Writes detector model files in the file layout, for tests: 70 stages of chosen classifiers.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Landmark_Tracker/face_detection/fd_cascade.h"

namespace lumesse::fd::testing {

struct TestClassifier {
  uint16_t cell[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  // Together with the nine two-byte cells, these 256 one-byte scores make a classifier 9 * 2 + 256
  // = 274 bytes long in the file.
  int8_t score[256] = {};
  // Fills the whole table with v, so the score does not depend on the pixels under the window.
  static TestClassifier constant(int8_t v) {
    TestClassifier c;
    for (int8_t& s : c.score) s = v;
    return c;
  }
};

struct TestStage {
  std::vector<TestClassifier> weak;
  // A stage without classifiers sums to 0, so threshold 0 lets a window through and threshold 1
  // rejects it.
  int32_t threshold = 0;
};

// Every stage empty with threshold 0: every window passes every stage with score 0.
struct TestModel {
  TestStage shared[kSharedStages];
  TestStage angle[kAngleModels][kAngleStages];

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b;
    auto put32 = [&b](int32_t v) {
      // Low byte first; 768 becomes 00 03 00 00. The unsigned cast makes a negative value shift in
      // zeros.
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    auto putStage = [&](const TestStage& s) {
      put32(static_cast<int32_t>(s.weak.size()));
      put32(s.threshold);
      for (const TestClassifier& c : s.weak) {
        for (uint16_t p : c.cell)
          b.push_back(static_cast<uint8_t>(p)), b.push_back(static_cast<uint8_t>(p >> 8));
        for (int8_t v : c.score) b.push_back(static_cast<uint8_t>(v));
      }
    };
    for (const auto& s : shared) putStage(s);
    for (const auto& m : angle) {
      for (const auto& s : m) putStage(s);
    }
    return b;
  }
};

// The temporary stream closes at the end of the statement, so the bytes are written out before a
// caller loads the file.
inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace lumesse::fd::testing

// The twelve landmark model files. The input either replaces one shipped file, cuts one short,
// patches four-byte words into one, or is split into all twelve. Models that load are used for a
// detection from a face box on the Debian portrait (a textured plane when it is missing), then a
// tracking step on the same face moved by a few pixels.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "Landmark_Tracker/face_detection/face_detect.h"
#include "Landmark_Tracker/landmark/landmark_detect.h"
#include "fuzz/fuzz_support.h"
#include "platform/model_paths.h"
#include "tests/api/portrait.h"

namespace {

using namespace lumesse::fuzz;

constexpr int kFiles = 12;

struct Shipped {
  std::array<std::string, kFiles> names;
  std::array<std::vector<uint8_t>, kFiles> bytes;
};

// The shipped files, sorted by name, copied into the scratch folder.
const Shipped& shipped() {
  static const Shipped files = [] {
    Shipped s;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(lumesse::platform::landmarkModelDir()))
      if (entry.path().extension() == ".dat") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    if (names.size() != kFiles) __builtin_trap();
    for (int i = 0; i < kFiles; ++i) {
      s.names[i] = names[i];
      s.bytes[i] = readFile(lumesse::platform::landmarkModelDir() + names[i]);
      writeFile(scratchFolder() + names[i], s.bytes[i].data(), s.bytes[i].size());
    }
    return s;
  }();
  return files;
}

// A grey plane with one face and the detector's box around it.
struct Scene {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> plane;
  std::vector<uint8_t> moved;  // the same plane three pixels to the right, two down
  strGQFaceROI box{};
};

const Scene& scene() {
  static const Scene s = [] {
    Scene c;
    cv::Mat grey;
    if (lumesse::testing::portrait().empty()) {
      c.width = 160, c.height = 180;
      c.plane = texturePlane(c.width, c.height);
    } else {
      cv::cvtColor(lumesse::testing::portrait(), grey, cv::COLOR_BGR2GRAY);
      cv::resize(grey, grey, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
      c.width = grey.cols, c.height = grey.rows;
      c.plane.assign(grey.datastart, grey.dataend);
    }
    c.box = {c.width / 4, c.width * 3 / 4, c.height / 4, c.height * 3 / 4, 0, 0};
    CGQInterfaceFaceDetect detector;
    std::string folder = lumesse::platform::faceDetectorModelDir();
    if (detector.Init(1, false, false, folder.data()) &&
        detector.RunFaceDetection(c.plane.data(), c.width, c.height, 40, std::min(c.width, c.height), 2) > 0)
      c.box = detector.m_pFaceROI[0];
    c.moved.assign(c.plane.size(), 128);
    for (int y = 2; y < c.height; ++y)
      std::copy_n(&c.plane[static_cast<size_t>(y - 2) * c.width], c.width - 3,
                  &c.moved[static_cast<size_t>(y) * c.width + 3]);
    return c;
  }();
  return s;
}

// Which files differ from the shipped ones in the scratch folder, to be put back before the next
// input.
std::array<bool, kFiles> changed{};

void put(int file, const std::vector<uint8_t>& bytes) {
  writeFile(scratchFolder() + shipped().names[file], bytes.data(), bytes.size());
  changed[file] = true;
}

void restoreShipped() {
  for (int i = 0; i < kFiles; ++i)
    if (changed[i]) {
      const std::vector<uint8_t>& b = shipped().bytes[i];
      writeFile(scratchFolder() + shipped().names[i], b.data(), b.size());
      changed[i] = false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (silenceLogs(), true);
  (void)quiet;
  const Shipped& files = shipped();
  const Scene& c = scene();
  restoreShipped();

  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegralInRange(0, 3);
  const int file = in.ConsumeIntegralInRange(0, kFiles - 1);
  const bool profile = in.ConsumeBool();
  const enGQLMDLevel level = in.ConsumeIntegralInRange(0, 2);
  const bool stabilizer = in.ConsumeBool();
  const enGQImageOrientation orientation = in.ConsumeIntegralInRange(0, 3);
  const int view = in.ConsumeIntegralInRange(0, 2);
  const int roll = in.PickValueInArray({0, 1, 7});

  switch (mode) {
    case 0:  // one file replaced
      put(file, in.ConsumeRemainingBytes<uint8_t>());
      break;
    case 1: {  // one file cut short
      const std::vector<uint8_t>& b = files.bytes[file];
      const size_t keep = in.ConsumeIntegralInRange<size_t>(0, b.size());
      put(file, std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(keep)));
      break;
    }
    case 2: {  // words patched into one file
      std::vector<uint8_t> b = files.bytes[file];
      while (in.remaining_bytes() >= 8 && b.size() >= 4) {
        const size_t at = in.ConsumeIntegralInRange<size_t>(0, b.size() - 4);
        for (int k = 0; k < 4; ++k) b[at + k] = in.ConsumeIntegral<uint8_t>();
      }
      put(file, b);
      break;
    }
    default: {  // all twelve from the input, each its share of what is left
      std::array<size_t, kFiles> lengths{};
      for (size_t& n : lengths) n = in.ConsumeIntegralInRange<size_t>(0, 1 << 16);
      for (int i = 0; i < kFiles; ++i) put(i, in.ConsumeBytes<uint8_t>(lengths[i]));
      break;
    }
  }

  CGQInterfaceLandMarkDetect front;
  std::string folder = scratchFolder();
  if (!front.Init(profile, folder.data(), level, 2, stabilizer)) return 0;
  strGQFaceROI box = c.box;
  box.facepose = view;
  box.faceroll = roll;
  int slot = -1;
  std::vector<uint8_t> plane = c.plane;  // the library reads a mutable plane
  if (!front.detectLandmark(plane.data(), c.width, c.height, &box, &slot, orientation)) return 0;
  if (slot < 0 || slot > 1 || front.landmarks(slot) == nullptr) __builtin_trap();
  front.setFaceInfoLandmarkStabilizer(slot, 1);
  std::vector<uint8_t> moved = c.moved;
  front.trackLandmark(moved.data(), c.width, c.height, &box, slot);
  front.updateFaceInfoLandmarkStabilizer(slot);
  front.getPoseView(slot);
  return 0;
}

// The detector's model file: the input is the file. A file that loads is used for one detection
// pass at each pyramid level on three small textured planes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Landmark_Tracker/face_detection/face_detect.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumesse::fuzz;
  static const bool quiet = (silenceLogs(), true);
  (void)quiet;
  static std::string folder = scratchFolder();
  // A small plane, and two of awkward shapes near the smallest window.
  struct Plane {
    int width, height;
    std::vector<uint8_t> bytes;
  };
  static std::vector<Plane> planes = {
      {72, 56, texturePlane(72, 56)}, {31, 17, texturePlane(31, 17)}, {17, 97, texturePlane(17, 97)}};

  writeFile(folder + kFaceDetectorModelFile, data, size);
  CGQInterfaceFaceDetect detector;
  if (!detector.Init(3, false, false, folder.data())) return 0;
  for (Plane& p : planes)
    for (enGQFDPyramidLevel level : {1, 2}) {
      const int n = detector.RunFaceDetection(p.bytes.data(), p.width, p.height, 16, 56, level);
      if (n < 0 || n > 3) __builtin_trap();
      for (int i = 0; i < n; ++i) {
        const strGQFaceROI& box = detector.m_pFaceROI[i];
        if (box.facepose < 0 || box.left > box.right || box.top > box.bottom) __builtin_trap();
      }
    }
  return 0;
}

// The effect engine on face blocks made from the input: frame size, orientation, five levels, and
// up to ten faces whose landmarks, boxes and angles may be anywhere, on the preview or the capture
// road. A preview result must not depend on the previous frame: an engine that has run another
// frame first gives the same bytes as a new one.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/face_block.h"
#include "api/velora_engine.h"
#include "fuzz/fuzz_support.h"

namespace {

// Where a frontal face's points sit, in 1/64ths of the face width from the nose bridge: the eyes
// (6..13), the bridge (14) and the upper lip (21) as the effects read them; the rest on the jaw.
struct Offset {
  int x, y;
};
constexpr Offset kLayout[kContourPointCount] = {
    {-32, 0},  {-30, 16}, {-26, 32}, {-20, 44}, {-12, 54}, {0, 58},  {-24, 0}, {-16, -3}, {-8, 0},
    {-16, 3},  {8, 0},    {16, -3},  {24, 0},   {16, 3},   {0, 0},   {0, 10},  {-4, 18},  {4, 18},
    {-6, 24},  {0, 24},   {6, 24},   {0, 32},   {-10, 38}, {0, 36},  {10, 38}, {0, 42},   {-30, 8},
    {-27, 26}, {-22, 40}, {-12, 50}, {0, 56},   {12, 50},  {22, 40}, {27, 26}, {30, 8}};

void fillFace(FuzzedDataProvider& in, int width, int height, strGQFaceLandMark& lm, strGQFaceROI& box) {
  const int span = std::max(width, height);
  lm.view = in.PickValueInArray(
      {kHeadPoseFrontal, kHeadPoseFrontal, kHeadPoseLeftProfile, kHeadPoseRightProfile, kHeadPoseNone});
  lm.numPoints = in.PickValueInArray({35, 35, 24, 13, 11, 0, -1});
  lm.engineIndex = in.ConsumeIntegralInRange(-1, 2);
  const bool raw = in.ConsumeBool();
  const int cx = in.ConsumeIntegralInRange(-span, 2 * span);
  const int cy = in.ConsumeIntegralInRange(-span, 2 * span);
  const int face = in.ConsumeIntegralInRange(0, 3 * span);
  const int turn = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < kContourPointCount; ++i) {
    int x, y;
    if (raw) {
      x = in.ConsumeIntegralInRange(-40000, 40000);
      y = in.ConsumeIntegralInRange(-40000, 40000);
    } else {
      const int dx = kLayout[i].x * face / 64 + in.ConsumeIntegral<int8_t>() / 8;
      const int dy = kLayout[i].y * face / 64 + in.ConsumeIntegral<int8_t>() / 8;
      const int rx[4] = {dx, dy, -dx, -dy}, ry[4] = {dy, -dx, -dy, dx};
      x = cx + rx[turn];
      y = cy + ry[turn];
    }
    lm.points[i] = {x, y};
  }
  for (int i = 0; i < kKeyPointCount; ++i) lm.keyPoints13[i] = lm.points[(i * 3) % kContourPointCount];
  lm.roll = in.ConsumeFloatingPointInRange(-3.5f, 3.5f);
  lm.pitch = in.ConsumeFloatingPointInRange(-3.5f, 3.5f);
  lm.yaw = in.ConsumeFloatingPointInRange(-3.5f, 3.5f);
  const int half = face / 2 + in.ConsumeIntegralInRange(-8, 8);
  box = {cx - half, cx + half, cy - half / 2, cy + half * 3 / 2, lm.view, in.PickValueInArray({0, 1, 7})};
}

// One input: the frame, its block and how to run it.
struct Case {
  int width = 0;
  int height = 0;
  int orientation = 0;
  EffectLevels levels;
  bool capture = false;
  bool slimmer2D = false;
  std::vector<uint8_t> frame;
};

Case parse(const uint8_t* data, size_t size, lumesse::FaceBlock& block) {
  FuzzedDataProvider in(data, size);
  Case c;
  c.width = 2 * in.ConsumeIntegralInRange(1, 96);
  c.height = 2 * in.ConsumeIntegralInRange(1, 96);
  c.orientation = in.ConsumeIntegralInRange(0, 3);
  EffectLevels& l = c.levels;
  for (int* level : {&l.smoothing, &l.brightening, &l.eye, &l.slimming, &l.colour})
    *level = in.ConsumeIntegralInRange(-1, 9);
  c.capture = in.ConsumeBool();
  c.slimmer2D = in.ConsumeBool();

  block.reset(c.width, c.height);
  FaceInformation& faces = block.info();
  faces.orientation = c.orientation;
  faces.numFaces = in.ConsumeIntegralInRange(0, kMaxFaceBlockFaces);
  for (int f = 0; f < faces.numFaces; ++f)
    fillFace(in, c.width, c.height, faces.landmarks[f], faces.rects[f]);

  // The frame: smooth skin-like tones under whatever bytes are left, exactly as large as NV21 says.
  const size_t pixels = static_cast<size_t>(c.width) * c.height;
  c.frame.resize(pixels * 3 / 2);
  for (size_t i = 0; i < c.frame.size(); ++i)
    c.frame[i] = i < pixels ? static_cast<uint8_t>(140 + (i % c.width) / 4 % 40)
                            : static_cast<uint8_t>(i % 2 ? 110 : 150);
  const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
  std::copy_n(rest.begin(), std::min(rest.size(), c.frame.size()), c.frame.begin());
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumesse::fuzz;
  static const bool quiet = (silenceLogs(), true);
  (void)quiet;

  lumesse::FaceBlock block;
  Case c = parse(data, size, block);
  const EffectLevels& l = c.levels;
  trace("%s %dx%d orientation %d levels %d %d %d %d %d%s\n", c.capture ? "capture" : "preview", c.width,
        c.height, c.orientation, l.smoothing, l.brightening, l.eye, l.slimming, l.colour,
        c.slimmer2D ? " 2D" : "");
  for (int f = 0; f < block.info().numFaces; ++f) {
    const strGQFaceLandMark& m = block.info().landmarks[f];
    const strGQFaceROI& r = block.info().rects[f];
    trace("face %d: view %d, %d points, box %d..%d x %d..%d, 14 (%d, %d), 21 (%d, %d), roll %.2f\n", f,
          m.view, m.numPoints, r.left, r.right, r.top, r.bottom, m.points[14].x, m.points[14].y,
          m.points[21].x, m.points[21].y, m.roll);
  }
  if (c.capture) {
    CVeloraEngine engine;
    engine.runCapture(c.frame.data(), c.width, c.height, c.orientation, &block.info(), c.levels, c.slimmer2D);
    return 0;
  }
  // An engine that has run frames of other bytes first (of the other shape with the same pixel
  // count, then of this one), against a new one.
  CVeloraEngine seasoned;
  for (const bool turned : {true, false}) {
    lumesse::FaceBlock earlier;
    Case other = parse(data, size, earlier);
    for (uint8_t& b : other.frame) b = static_cast<uint8_t>(255 - b);
    const int w = turned ? c.height : c.width, h = turned ? c.width : c.height;
    earlier.info().width = w;
    earlier.info().height = h;
    seasoned.runPreview(other.frame.data(), w, h, c.orientation, &earlier.info(), c.levels);
  }
  const bool ranSeasoned =
      seasoned.runPreview(c.frame.data(), c.width, c.height, c.orientation, &block.info(), c.levels);
  lumesse::FaceBlock again;
  Case fresh = parse(data, size, again);
  CVeloraEngine engine;
  const bool ranFresh =
      engine.runPreview(fresh.frame.data(), c.width, c.height, c.orientation, &again.info(), c.levels);
  if (ranSeasoned != ranFresh || c.frame != fresh.frame) {
    for (size_t i = 0; i < c.frame.size(); ++i)
      if (c.frame[i] != fresh.frame[i])
        trace("byte %zu: %d after another frame, %d new\n", i, c.frame[i], fresh.frame[i]);
    __builtin_trap();
  }
  return 0;
}

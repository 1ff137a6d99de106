#include "beauty/skin/skin_soften.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "beauty/skin/skin_common.h"
#include "common/overlap_schedule.h"
#include "common/parallel_bands.h"

using lumesse::kSkinLogTag;

pthread_t pThread_Handle_capt[kSkinWorkerSlots];
struct pthread_global_param_capt_struct pthread_global_param_capt_struct[kSkinWorkerSlots];

namespace lumesse {
namespace {

constexpr int kMinFaceSize = 10;
constexpr int kSpotListSize = 200;
constexpr int kPointLimit = 1 << 24;  // landmarks beyond this are not coordinates at all

struct Point {
  int x, y;
};
inline Point pt(const strGQFaceKeyPoint& p) { return {p.x, p.y}; }
inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

bool pointsSane(const strGQFaceKeyPoint* points, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::abs(points[i].x) > kPointLimit || std::abs(points[i].y) > kPointLimit) return false;
  }
  return true;
}

int lengthOf(Point d) {
  return static_cast<int>(
      std::sqrt(static_cast<double>(static_cast<long long>(d.x) * d.x + static_cast<long long>(d.y) * d.y)));
}

// Bounding box of four corners, low bounds clamped at 0 and high bounds at the frame's last pixel.
void clampedBounds(const Point (&c)[4], int w, int h, int* box) {
  int left = c[0].x, right = c[0].x, top = c[0].y, bottom = c[0].y;
  for (const Point& p : c) {
    left = std::min(left, p.x), right = std::max(right, p.x);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  box[0] = std::max(left, 0);
  box[1] = right < w ? right : w - 1;
  box[2] = std::max(top, 0);
  box[3] = bottom < h ? bottom : h - 1;
}

// Rounds the span [low, high] to a multiple of 8 by moving the high bound.
void roundToEight(int low, int& high, int limit) {
  const int r = (high - low + 1) % 8;
  if (r == 0) return;
  high = (r > 3 && high < limit - 4) ? high - r + 8 : high - r;
}

int captureScale(int faceSize) { return faceSize >= 218 ? faceSize / 109 : 2; }

// Everything a capture worker reads or writes: the face box with the reach of the spot kernel and
// the texture blur around it (and the chroma pairs at its edges), and the two eye rectangles.
Footprint workerFootprint(const int* box, int faceSize, int w, int h, const strGQFaceKeyPoint* points) {
  const int margin =
      std::max(spotKernelHalf(faceSize) + captureScale(faceSize) + 1, std::max(faceSize / 300, 3)) + 1;
  Footprint f{FootprintRect{box[0], box[2], box[1], box[3]}.grown(margin)};
  cv::Rect eyes[2];
  eyeWorkRects(w, h, points, faceSize, eyes);
  for (const cv::Rect& e : eyes) {
    if (e.width > 0 && e.height > 0) f.push_back({e.x, e.y, e.x + e.width - 1, e.y + e.height - 1});
  }
  return f;
}

struct CaptureFace {
  int box[4] = {0, 0, 0, 0};
  int faceSize = 0;
  bool run = false;
  std::unique_ptr<unsigned char[]> skinMask;
  std::unique_ptr<unsigned char[]> smoothingResult;
};

// The argument record of a capture worker (its type's name is also that of the records' array).
using WorkerRecord = struct ::pthread_global_param_capt_struct;

// What a face's first step hands on to its second: the spots and brightness band for the
// smoothing, and the region of the skin probability that the brightening reads.
struct DetectedSkin {
  bool found = false;
  int spotList[kSpotListSize];
  int band = 0;
  bool brighten = false;
  cv::Mat values;  // the probability over `region` alone
  cv::Rect_<int> region, frameRegion;
  int scale = 0;
};

// A capture worker's work comes in two steps. The first finds the skin and shifts its colour: it
// reads luma and chroma and writes only chroma, inside the box and the chroma pairs at its edges.
void shiftSkin(const WorkerRecord& r, int w, int h, int mode, DetectedSkin& d) {
  d.spotList[0] = 0;
  d.found = d.brighten = false;
  // No exception may leave a worker; a face that fails midway keeps what was done before.
  try {
    cv::Mat probability;
    if (!r.detector->Run_SkinDetect(r.frame, w, h, r.faceSize, r.orientation, r.points, r.skinMask,
                                    probability, r.box, d.spotList, d.band, mode))
      return;
    if (levelActive(r.colourLevel)) {
      // The face's share of the cores, as its smoother has it.
      captureColourShift(r.frame, w, h, r.colourLevel, r.skinMask, r.box, r.smoother->bands());
    }
    if (levelActive(r.brightLevel)) {
      d.scale = r.detector->scale;
      if (!r.brightener->initialised || probability.empty()) {
        r.brightener->SetValuesOfFace(probability, d.scale, r.box, r.smoothingResult);  // logs why not
      } else if (r.brightener->faceRegion(probability, d.scale, r.box, d.region, d.frameRegion)) {
        d.values = probability(d.region).clone();
        d.brighten = true;
      }
    }
    d.found = true;
  } catch (...) {
    return;
  }
}

// The second: the brightening amounts, combined into the map (under mapLock when there is one: the
// maximum gives the same map in any order), eye contrast and the smoothing result. It reads only
// luma and writes it only in the eye rectangles, and around the spots when the smoothing conceals
// them in place.
void retouchSkin(const WorkerRecord& r, DetectedSkin& d, std::mutex* mapLock) {
  if (!d.found) return;
  try {
    if (d.brighten) {
      cv::Mat amounts;
      r.brightener->regionAmounts(d.values, d.region, d.scale, d.frameRegion, r.smoothingResult, amounts);
      std::unique_lock<std::mutex> lock;
      if (mapLock) lock = std::unique_lock<std::mutex>(*mapLock);
      r.brightener->combineAmounts(amounts, d.frameRegion);
    }
    d.values.release();
    r.eyeEnhancer->EyeContrastEnhancement(r.box, r.skinMask, r.points, r.faceSize);
    r.smoother->make_smoothing_imgs(r.box, r.faceSize, d.spotList, d.band);
  } catch (...) {
    return;
  }
}

// The steps of the faces as jobs: job 2i is face i's first step, job 2i + 1 its second. What a job
// may read and write of each plane of the frame.
struct StepJob {
  Footprint reads;  // luma and chroma alike
  Footprint lumaWrites, chromaWrites;
  Footprint chromaReads;
};

bool stepsConflict(const StepJob& a, const StepJob& b) {
  const auto meet = [](const Footprint& x, const Footprint& y) { return footprintsTouch(x, y); };
  return meet(a.lumaWrites, b.reads) || meet(a.reads, b.lumaWrites) || meet(a.chromaWrites, b.chromaReads) ||
         meet(a.chromaReads, b.chromaWrites) || meet(a.lumaWrites, b.lumaWrites) ||
         meet(a.chromaWrites, b.chromaWrites);
}

// The two step jobs of a face with footprint `reads`: the first reads both planes and writes the
// chroma of the box (and the pairs at its edges); the second reads luma and writes it in the eye
// rectangles, or, when its smoothing conceals spots in place, anywhere in its footprint.
void faceSteps(const WorkerRecord& r, int w, int h, const Footprint& reads, StepJob& first, StepJob& second) {
  first.reads = first.chromaReads = reads;
  first.chromaWrites = {FootprintRect{r.box[0], r.box[2], r.box[1], r.box[3]}.grown(1)};
  second.reads = reads;
  if (r.smoother->concealsInPlace(r.faceSize)) {
    second.lumaWrites = reads;
    return;
  }
  cv::Rect eyes[2];
  eyeWorkRects(w, h, r.points, r.faceSize, eyes);
  for (const cv::Rect& e : eyes) {
    if (e.width > 0 && e.height > 0)
      second.lumaWrites.push_back({e.x, e.y, e.x + e.width - 1, e.y + e.height - 1});
  }
}

// The faces worked on at once, each with its share of the cores: one per core, but no more than
// kMaxSkinLanes, as each holds its detection or filter planes, a few megabytes.
constexpr int kMaxSkinLanes = 5;
int skinLanes(int faces) { return std::min(laneCount(faces), kMaxSkinLanes); }

// The row bands in which the blends and the brightening add are made.
constexpr int kFinishBand = 16;

// The smoothing blends of the faces, in face order, and then the brightening add. The brightening
// map is cleared at set-up and written only inside the boxes of the faces that ran, so the add over
// the whole frame changes nothing outside their union: only that is added. Both go a few rows at a
// time, all the blends of those rows before their add, which is each pixel's order, while the rows'
// luma is in cache; bands of such rows run on threads of their own. An uninitialised brightener
// takes the whole-frame add, which logs and does nothing.
void finishCapture(std::vector<SkinSmoothing>& smoothers, SkinBrightening& brightener,
                   const std::vector<CaptureFace>& faces, bool brighten, int w, int h) {
  const int n = static_cast<int>(faces.size());
  if (!brighten || !brightener.initialised) {
    for (int i = 0; i < n; ++i) {
      if (faces[i].run) smoothers[i].blend_results();
    }
    if (brighten) brightener.AddValuesOfAllFace();
    return;
  }
  int left = w, top = h, right = -1, bottom = -1;
  for (const CaptureFace& c : faces) {
    if (!c.run) continue;
    left = std::min(left, std::max(c.box[0], 0)), right = std::max(right, std::min(c.box[1], w - 1));
    top = std::min(top, std::max(c.box[2], 0)), bottom = std::max(bottom, std::min(c.box[3], h - 1));
  }
  // Each row is finished by one band alone: its blends in face order, then its add.
  forEachBandMayThrow(top, bottom, kMinBandRows, [&](int first, int lastRow) {
    for (int y = first; y <= lastRow; y += kFinishBand) {
      const int last = std::min(y + kFinishBand - 1, lastRow);
      for (int i = 0; i < n; ++i) {
        if (faces[i].run) smoothers[i].blendFrameRows(y, last);
      }
      cv::Rect_<int> band(left, y, right - left + 1, last - y + 1);
      brightener.AddValuesROI(brightener.map, &band, 0, 0);
    }
  });
}

}  // namespace
}  // namespace lumesse

using namespace lumesse;

SkinSoften::SkinSoften() : width(0), height(0), mode(2) {}
SkinSoften::~SkinSoften() = default;

void SkinSoften::cal_box(int* box, int w, int h, int orientation, int numPoints, strGQFaceKeyPoint* points,
                         int& faceSize) {
  if (!points || (numPoints != 13 && numPoints != 35 && numPoints != 36)) return;
  if (!pointsSane(points, numPoints)) return;
  auto p = [&](int k) { return pt(points[k]); };
  if (numPoints == 35) {
    const Point A{(p(1).x + p(4).x) / 2, (p(1).y + p(4).y) / 2};
    const Point H{(p(30).x - A.x) / 2, (p(30).y - A.y) / 2};
    const Point E{(p(34).x - p(26).x) * 20 / 109, (p(34).y - p(26).y) * 20 / 109};
    const Point U = p(14) - p(26) + E, V = p(34) - p(14) + E;
    const Point Q = A - H, P = p(30) + Point{H.x / 2, H.y / 2};
    const Point corners[4] = {Q - U, Q + V, P + V, P - U};
    faceSize = lengthOf(p(34) - p(26));
    clampedBounds(corners, w, h, box);
    roundToEight(box[0], box[1], w);
    roundToEight(box[2], box[3], h);
  } else if (numPoints == 36) {
    const Point M{(p(31).x + p(34).x) / 2, (p(31).y + p(34).y) / 2};
    const Point H{(p(21).x - M.x) / 2, (p(21).y - M.y) / 2};
    const Point a = p(4) - p(13), b = p(29) - p(4);
    const Point m{std::max(b.x, a.x) / 10, std::max(b.y, a.y) / 10};
    const Point U = a + m, V = b + m;
    const Point P = p(21) + Point{H.x / 2, H.y / 2}, Q = M - H;
    const Point corners[4] = {Q - U, Q + V, P + V, P - U};
    faceSize = lengthOf((P + V) - (P - U));
    clampedBounds(corners, w, h, box);
  } else {
    if (orientation < 0 || orientation > 3) return;
    int left, right, top, bottom;
    const Point p1 = p(1), p3 = p(3), p10 = p(10), p11 = p(11);
    auto across = [](int d) { return (2 * d) >> 2; };
    switch (orientation) {
      case kFrameTopsLeft: {
        const int d = std::max(p10.x, p11.x) - std::min(p1.x, p3.x), q = across(d);
        left = std::min(p1.x, p3.x) - 2 * d, right = std::max(p10.x, p11.x) + 2 * d;
        top = std::min(p3.y, p11.y) - q, bottom = std::max(p1.y, p10.y) + q;
        break;
      }
      case kFrameUpright: {
        const int d = std::max(p10.y, p11.y) - std::min(p1.y, p3.y), q = across(d);
        top = std::min(p1.y, p3.y) - 2 * d, bottom = std::max(p10.y, p11.y) + 2 * d;
        left = std::min(p1.x, p10.x) - q, right = std::max(p3.x, p11.x) + q;
        break;
      }
      case kFrameTopsRight: {
        const int d = std::max(p1.x, p3.x) - std::min(p10.x, p11.x), q = across(d);
        left = std::min(p10.x, p11.x) - 2 * d, right = std::max(p1.x, p3.x) + 2 * d;
        top = std::min(p1.y, p10.y) - q, bottom = std::max(p3.y, p11.y) + q;
        break;
      }
      default: {
        const int d = std::max(p1.y, p3.y) - std::min(p10.y, p11.y), q = across(d);
        top = std::min(p10.y, p11.y) - 2 * d, bottom = std::max(p1.y, p3.y) + 2 * d;
        left = std::min(p3.x, p11.x) - q, right = std::max(p1.x, p10.x) + q;
        break;
      }
    }
    box[0] = std::max(left, 0);
    box[1] = right < w ? right : w - 1;
    box[2] = std::max(top, 0);
    box[3] = bottom < h ? bottom : h - 1;
    faceSize =
        (orientation == kFrameTopsLeft || orientation == kFrameTopsRight) ? box[3] - box[2] : box[1] - box[0];
  }
}

void SkinSoften::run_each_Preview(unsigned char* frame, int w, int h, int orientation, FaceInformation* faces,
                                  int smoothLevel, int colourLevel, int frameMode, unsigned char* work,
                                  unsigned char* map) {
  const bool colourOn = levelActive(colourLevel);
  if (!colourOn && !levelActive(smoothLevel)) return;
  if (!frame || !faces || !work || !map || w < 1 || h < 1) return;
  width = w;
  height = h;
  mode = frameMode;
  const std::unique_ptr<SKINDETECTBLOCK> detector(new (std::nothrow) SKINDETECTBLOCK);
  if (!detector) return;
  SkinSmoothing smoothing;
  ColorTrans colour;
  smoothing.init_Preview(frame, frame, map, w, h, smoothLevel, work);
  const size_t plane = static_cast<size_t>(w) * h;
  const int count = std::clamp(faces->numFaces, 0, kMaxFaceBlockFaces);
  for (int i = 0; i < count; ++i) {
    const strGQFaceLandMark& face = faces->landmarks[i];
    if (face.view != kHeadPoseFrontal) continue;
    int box[4] = {0, 0, 0, 0};
    int faceSize = 0;
    cal_box(box, w, h, orientation, face.numPoints, face.points, faceSize);
    if (faceSize <= kMinFaceSize || box[1] < box[0] || box[3] < box[2]) continue;
    // A face that OpenCV refuses (it should not, after the checks) is left as it is.
    try {
      int meanV = 0;
      if (!detector->Run_SkinDetect_Preview(frame, w, h, faceSize, orientation, face.points, map, box,
                                            map + plane, meanV, colourOn, map + 2 * plane)) {
        continue;
      }
      if (colourOn) colour.run_color_preview(frame, w, h, colourLevel, map + plane, box, meanV);
      smoothing.get_smoothing_result_roi_Preview(box, faceSize);
    } catch (...) {
      continue;
    }
  }
}

void SkinSoften::run_each(unsigned char* frame, int w, int h, int orientation, FaceInformation* faces,
                          int smoothLevel, int brightLevel, int colourLevel, int frameMode,
                          unsigned char* work) {
  if (!levelActive(smoothLevel) && !levelActive(brightLevel) && !levelActive(colourLevel)) return;
  if (!frame || !faces || w < 1 || h < 1) return;
  width = w;
  height = h;
  mode = frameMode;
  // Memory that runs out before the faces' steps start leaves the frame as it is. From there on
  // nothing throws: a step that runs out keeps what it had done, and the finish allocates nothing.
  try {
    const int n = std::clamp(faces->numFaces, 0, kMaxFaceBlockFaces);
    std::vector<ColorTrans> colours(n);
    std::vector<SkinSmoothing> smoothers(n);
    SkinBrightening brightener;
    EyeEnhancement eyes;
    brightener.Init(frame, w, h, brightLevel, frameMode, work);
    eyes.Init(frame, w, h, brightLevel, frameMode);

    std::vector<CaptureFace> capture(n);
    std::vector<int> working;  // the faces with steps to run
    for (int i = 0; i < n; ++i) {
      const strGQFaceLandMark& face = faces->landmarks[i];
      if (face.view != kHeadPoseFrontal) continue;
      CaptureFace& c = capture[i];
      cal_box(c.box, w, h, orientation, face.numPoints, face.points, c.faceSize);
      const int boxW = c.box[1] - c.box[0] + 1, boxH = c.box[3] - c.box[2] + 1;
      if (boxW < 1 || boxH < 1) continue;
      const size_t bytes = static_cast<size_t>(boxW) * boxH;
      c.skinMask.reset(new (std::nothrow) unsigned char[bytes]);
      c.smoothingResult.reset(new (std::nothrow) unsigned char[bytes]);
      if (!c.skinMask || !c.smoothingResult) continue;
      smoothers[i].init(frame, frame, c.skinMask.get(), w, h, smoothLevel, 3 - frameMode,
                        c.smoothingResult.get());
      c.run = true;
      if (c.faceSize > kMinFaceSize) working.push_back(i);
    }

    const int faceCount = static_cast<int>(working.size());
    const int lanes = skinLanes(faceCount);
    std::vector<std::unique_ptr<SKINDETECTBLOCK>> detectors;
    for (int k = 0; k < lanes; ++k) detectors.push_back(std::make_unique<SKINDETECTBLOCK>());
    const int bands = bandShare(lanes);
    for (int i : working) smoothers[i].limitBands(bands);
    const auto record = [&](int i, int lane) {
      CaptureFace& c = capture[i];
      return WorkerRecord{detectors[lane].get(),
                          &smoothers[i],
                          &brightener,
                          &eyes,
                          frame,
                          c.box,
                          orientation,
                          c.faceSize,
                          faces->landmarks[i].points,
                          c.skinMask.get(),
                          c.smoothingResult.get(),
                          brightLevel,
                          this,
                          colourLevel,
                          &colours[i]};
    };

    // A step waits for the steps before it, in face order, that it conflicts with, so it starts from
    // their result; steps that do not conflict run at once, in any order, and give the bytes of face
    // order. The first steps of neighbours meet only in the chroma at the edges of their boxes, so
    // the second steps, which hold most of the work, run beside them.
    const int jobs = 2 * faceCount;
    std::vector<StepJob> steps(jobs);
    for (int k = 0; k < faceCount; ++k) {
      const int i = working[k];
      faceSteps(record(i, 0), w, h,
                workerFootprint(capture[i].box, capture[i].faceSize, w, h, faces->landmarks[i].points),
                steps[2 * k], steps[2 * k + 1]);
    }
    std::vector<std::vector<int>> after(jobs);
    for (int q = 0; q < jobs; ++q) {
      for (int p = 0; p < q; ++p) {
        if ((p == q - 1 && q % 2 == 1) || stepsConflict(steps[p], steps[q])) after[q].push_back(p);
      }
    }
    std::vector<DetectedSkin> detected(n);
    std::vector<char> state(jobs, 0);  // 0 waiting, 1 running, 2 done
    std::mutex mutex, mapLock;
    std::condition_variable changed;
    // Each lane takes a ready first step before a ready second one (the first steps of neighbours
    // follow one another), the earliest face first; it waits while none is ready.
    const auto ready = [&](int q) {
      return state[q] == 0 &&
             std::all_of(after[q].begin(), after[q].end(), [&](int p) { return state[p] == 2; });
    };
    const auto take = [&]() {
      for (int parity = 0; parity < 2; ++parity) {
        for (int q = parity; q < jobs; q += 2) {
          if (ready(q)) return q;
        }
      }
      return -1;
    };
    int unclaimed = jobs;
    forEachLane(lanes, [&](int lane) {
      std::unique_lock<std::mutex> lock(mutex);
      for (;;) {
        int q = -1;
        changed.wait(lock, [&] { return unclaimed == 0 || (q = take()) >= 0; });
        if (q < 0) return;
        state[q] = 1;
        --unclaimed;
        lock.unlock();
        const int i = working[q / 2];
        const WorkerRecord r = record(i, lane);
        if (q % 2 == 0) {
          shiftSkin(r, w, h, mode, detected[i]);
        } else {
          retouchSkin(r, detected[i], &mapLock);
        }
        lock.lock();
        state[q] = 2;
        changed.notify_all();
      }
    });

    finishCapture(smoothers, brightener, capture, brightLevel > 0, w, h);
  } catch (const std::bad_alloc&) {
    return;
  }
}

void SkinSoften::run_each_pthread_process(struct pthread_global_param_capt_struct* r) {
  if (r->faceSize <= kMinFaceSize) return;
  DetectedSkin d;
  shiftSkin(*r, width, height, mode, d);
  retouchSkin(*r, d, nullptr);
}

void* run_each_wrapper(void* record) {
  auto* r = static_cast<struct pthread_global_param_capt_struct*>(record);
  r->driver->run_each_pthread_process(r);
  pthread_exit(nullptr);
}

/*
 * Cuts the windows the trainer learns from: positives from face images, and negatives from face
 * images and backgrounds. Positives, turned faces and profiles seen as upright are warped from a
 * face box into a small patch, and the window is read from that patch's pyramid. Mining instead
 * scans whole source images with the current cascade and keeps windows that get as far as a
 * target's stage. Work is spread over threads, but each item has its own seeded generator and its
 * own result slot, and slots are joined in index order. The pool of sources has to be built before
 * it can be mined.
 */
#include "tools/fd_train/samples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "tools/corpus/held_out.h"
#include "tools/fd_train/parallel.h"

namespace lumesse::train {

// Degrees on screen. Classes 0 to 2 meet at 22.5 either side of upright, and rollOverlap widens
// the shared borders only: with an overlap of 5, class 0 covers -27.5 to 27.5 and class 1 covers
// -67.5 to -17.5. The outer ends at 67.5 stay put. Other classes get a fixed 15 either way.
RollRange PositiveRecipe::rollRangeOf(int cls) const {
  const double border = 22.5;
  switch (cls) {
    case 0:
      return {-border - rollOverlap, border + rollOverlap};
    case 1:
      return {-67.5, -border + rollOverlap};  // counter-clockwise on screen
    case 2:
      return {border - rollOverlap, 67.5};
    default:
      return {-15.0, 15.0};
  }
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMargin = 4;         // scaled pixels left and above the window in a positive's patch
constexpr int kPatchWindows = 24;  // scaled size of a positive's patch

// Both halves of the seed and of the index go into the seed sequence, so each index has its own
// stream whichever thread takes it.
std::mt19937_64 rngFor(uint64_t seed, uint64_t index) {
  std::seed_seq s{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                  static_cast<uint32_t>(index), static_cast<uint32_t>(index >> 32)};
  return std::mt19937_64(s);
}

double uniform(std::mt19937_64& g, double a, double b) {
  return std::uniform_real_distribution<double>(a, b)(g);
}

// The shift is in scaled pixels, either way on each axis. sizeRange is a ratio and must be at
// least 1, since its logarithm is used as the upper end of a range and the negated logarithm as
// the lower.
struct Jitter {
  double shift, sizeRange;
};

// Profiles must fire on ten windows a face: they are shifted and scaled further.
Jitter jitterFor(int cls, const PositiveRecipe& recipe) {
  return cls < 3 ? Jitter{recipe.frontalShift, recipe.frontalSize}
                 : Jitter{recipe.profileShift, recipe.profileSize};
}

// One window of a face whose box is `box` in `image`, shifted and scaled by `jit` and rolled on
// screen within `range`.
void makeOne(const cv::Mat& image, const corpus::FaceBox& box, const Jitter& jit, const RollRange& range,
             std::mt19937_64& g, const VLFDPRX16_SAMPLE_RATE* table, Window& out) {
  // Picks scale 6, 7 or 8 of the table. All draws below come from g in a fixed order, so adding or
  // moving one changes the rest of this window and the later windows of the same face image.
  const int k = 6 + static_cast<int>(g() % 3);
  const double scale = table[k].scale;
  const double sx = uniform(g, -jit.shift, jit.shift), sy = uniform(g, -jit.shift, jit.shift);
  // Uniform in the logarithm, so shrinking and growing are equally likely: a sizeRange of 1.25
  // gives factors from 0.8 to 1.25, with half the draws below 1.
  const double j = std::exp(uniform(g, -std::log(jit.sizeRange), std::log(jit.sizeRange)));
  const double onScreen = uniform(g, range.low, range.high);
  // The face's own tilt is taken off first, so the result has the drawn roll on screen: a face
  // tilted by 10 degrees with a draw of 30 is turned by 20 more.
  const double roll = onScreen * kPi / 180.0 - box.angle;
  // Size of the face box in patch pixels. It fills 16 scaled pixels when j is 1, and s is then the
  // factor from image pixels to patch pixels.
  const double side = 16.0 * j * scale;
  const double s = side / box.side;
  // Where the box centre lands in the patch. Before rolling, the box's upper left corner sits at
  // the margin plus the shift, so j grows the box to the right and down. With no shift and j = 1
  // it spans scaled pixels 4 to 20 of 24. The half pixel converts from pixel edges to pixel
  // centres.
  const double dx = (kMargin + sx) * scale - 0.5 + side / 2, dy = (kMargin + sy) * scale - 0.5 + side / 2;
  const double c = std::cos(roll) * s, sn = std::sin(roll) * s;
  // Rotation and scaling about the box centre: the last column is chosen so that (cx, cy) maps
  // exactly to (dx, dy). With y pointing down, a positive roll turns clockwise on screen.
  const cv::Matx23d m(c, -sn, dx - (c * box.cx - sn * box.cy), sn, c, dy - (sn * box.cx + c * box.cy));
  const int patchSize = static_cast<int>(std::ceil(kPatchWindows * scale)) + 2;

  cv::Mat src = image;
  if (g() % 5 == 0) {  // out of focus
    // The blur is chosen as 0.3 to 0.9 scaled pixels and converted to image pixels. For a box side
    // of 160 and j = 1, one scaled pixel is 10 image pixels, so sigma runs from 3 to 9.
    const double sigma = uniform(g, 0.3, 0.9) * box.side / (16.0 * j);
    cv::GaussianBlur(image, src, cv::Size(), sigma);
  }
  cv::Mat patch;
  cv::warpAffine(src, patch, m, cv::Size(patchSize, patchSize), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  // One draw picks the lighting: 6 in 20 windows are darkened, 3 in 20 flattened, and the
  // remaining 11 keep their contrast.
  const uint64_t light = g() % 20;
  if (light < 6) {  // dark
    patch.convertTo(patch, CV_8U, uniform(g, 0.15, 0.6));
  } else if (light < 9) {  // flat
    // Blends the patch towards one grey level. With a = 0.5 and grey 100, black becomes 50 and
    // white about 178, so contrast is halved without clipping.
    const double a = uniform(g, 0.35, 0.7);
    patch.convertTo(patch, CV_8U, a, (1.0 - a) * uniform(g, 60, 200));
  }
  if (g() % 4 == 0) {  // sensor noise, from the seeded generator
    // The spread is drawn once per window and the noise once per pixel. It is added at patch
    // resolution, before the pyramid is made, and clamped because a plain cast would wrap dark or
    // bright pixels round.
    std::normal_distribution<double> noise(0.0, uniform(g, 3, 12));
    for (int y = 0; y < patch.rows; ++y) {
      uint8_t* row = patch.ptr<uint8_t>(y);
      for (int x = 0; x < patch.cols; ++x)
        row[x] = static_cast<uint8_t>(std::clamp(row[x] + std::lround(noise(g)), 0L, 255L));
    }
  }
  fd::Pyramid pyramid;
  pyramid.allocate(patchSize, patchSize);
  int ws = 0, hs = 0;
  // Only a bare pointer is passed, with no row step. The patch was newly allocated by the warp, so
  // its rows are packed.
  pyramid.makeScale(table, k, k, patch.data, &ws, &hs);
  extractWindow(pyramid, ws, hs, kMargin, kMargin, out);
  // Stores the roll seen on screen, in degrees, not the turn applied to the image.
  out.roll = static_cast<float>(onScreen);
}

}  // namespace

// Copies one window out of every plane. The caller must keep x + kWindow within ws and y + kWindow
// within hs, as nothing is checked here.
void extractWindow(const fd::Pyramid& pyramid, int ws, int hs, int x, int y, Window& out) {
  const size_t plane = static_cast<size_t>(ws) * hs;
  for (int p = 0; p < fd::kPlaneCount; ++p) {
    for (int r = 0; r < fd::kWindow; ++r) {
      // Planes lie one after another, each ws * hs cells. With ws = 100 and hs = 80, plane 1, row
      // 2 of a window at (4, 4) starts at 8000 + 600 + 4 = 8604.
      const size_t at = p * plane + static_cast<size_t>(y + r) * ws + x;
      // The sums are 16 bits wide, hence two bytes a cell. Codes are one byte each and are kept
      // only for the first kCodeSide rows and columns.
      std::memcpy(out.sums + (p * fd::kWindow + r) * fd::kWindow, pyramid.sums() + at, fd::kWindow * 2);
      if (r < kCodeSide)
        std::memcpy(out.codes + (p * kCodeSide + r) * kCodeSide, pyramid.codes() + at, kCodeSide);
    }
  }
}

namespace {

// Calls make(i, image, face, generator) for every face and its mirror image (i even and odd), on
// all threads, the generator seeded by the seed and i.
template <typename Make>
void forEachFaceImage(const std::string& corpus, const std::vector<corpus::FaceSample>& faces, uint64_t seed,
                      Make make) {
  // Calls to make run at the same time on different threads, so a callback may write only to what
  // belongs to its own i. Items 6 and 7 are face 3 and its mirror image, each loaded separately.
  parallelFor(faces.size() * 2, [&](size_t i, int) {
    const corpus::FaceSample& original = faces[i / 2];
    cv::Mat image = corpus::loadGrey(corpus + "/faces/" + original.file);
    corpus::FaceSample face = original;
    if (i % 2 == 1) {
      cv::flip(image, image, 1);
      face = corpus::mirrored(original, image.cols);
    }
    std::mt19937_64 g = rngFor(seed, i);
    make(i, image, face, g);
  });
}

}  // namespace

// Replaces the contents of byClass. Windows of a class come out in face order, each face followed
// by its mirror image.
void makePositives(const std::string& corpus, const std::vector<corpus::FaceSample>& faces,
                   const corpus::MeanShapes& means, const PositiveRecipe& recipe, uint64_t seed,
                   std::vector<Window> (&byClass)[fd::kAngleModels]) {
  VLFDPRX16_SAMPLE_RATE table[fd::kScaleCount];
  fd::buildScaleTable(table);
  std::vector<std::vector<Window>> perFace[fd::kAngleModels];
  // The slots are sized before the threads start, so each one fills its own entry without a lock.
  for (auto& v : perFace) v.resize(faces.size() * 2);
  forEachFaceImage(corpus, faces, seed,
                   [&](size_t i, const cv::Mat& image, const corpus::FaceSample& face, std::mt19937_64& g) {
                     // The view is taken after mirroring, so a mirrored face goes to the class of
                     // the side it now shows.
                     const corpus::View view = corpus::viewOf(face);
                     const corpus::FaceBox box = corpus::faceBox(face, view, means);
                     if (view == corpus::View::kFrontal) {
                       // A frontal face feeds all three roll classes, and one turned by a yaw of
                       // 0.3 or more gives extra windows to each of them.
                       const int extra = std::fabs(face.yaw) >= 0.3f ? recipe.halfTurnedExtra : 0;
                       for (int cls = 0; cls < 3; ++cls) {
                         perFace[cls][i].resize(recipe.perFrontalFace[cls] + extra);
                         for (Window& w : perFace[cls][i])
                           makeOne(image, box, jitterFor(cls, recipe), recipe.rollRangeOf(cls), g, table, w);
                       }
                     } else {
                       const int cls = view == corpus::View::kLeftProfile ? 3 : 4;
                       perFace[cls][i].resize(recipe.perProfileFace);
                       for (Window& w : perFace[cls][i])
                         makeOne(image, box, jitterFor(cls, recipe), recipe.rollRangeOf(cls), g, table, w);
                     }
                   });
  for (int cls = 0; cls < fd::kAngleModels; ++cls) {
    byClass[cls].clear();
    for (auto& v : perFace[cls]) byClass[cls].insert(byClass[cls].end(), v.begin(), v.end());
  }
}

namespace {

// `perFace` windows of each face image that `wanted` takes, in its frontal box, rolled on screen
// within `rolls` and jittered by `jit`; seeded apart from the positives by `salt`.
template <typename Wanted>
std::vector<Window> frontalNegatives(const std::string& corpus, const std::vector<corpus::FaceSample>& faces,
                                     const corpus::MeanShapes& means, uint64_t seed, uint64_t salt,
                                     int perFace, const RollRange& rolls, const Jitter& jit, Wanted wanted) {
  // Leaves before any image is loaded when the recipe asks for none.
  if (perFace == 0) return {};
  VLFDPRX16_SAMPLE_RATE table[fd::kScaleCount];
  fd::buildScaleTable(table);
  std::vector<std::vector<Window>> windows(faces.size() * 2);
  forEachFaceImage(corpus, faces, seed ^ salt,
                   [&](size_t i, const cv::Mat& image, const corpus::FaceSample& face, std::mt19937_64& g) {
                     if (!wanted(face)) return;
                     // The frontal box is used whatever the face's real view, so a profile is
                     // framed the way an upright frontal face would be.
                     const corpus::FaceBox box = corpus::faceBox(face, corpus::View::kFrontal, means);
                     windows[i].resize(perFace);
                     for (Window& w : windows[i]) makeOne(image, box, jit, rolls, g, table, w);
                   });
  std::vector<Window> out;
  for (auto& v : windows) out.insert(out.end(), v.begin(), v.end());
  return out;
}

}  // namespace

std::vector<Window> makeTurned(const std::string& corpus, const std::vector<corpus::FaceSample>& faces,
                               const corpus::MeanShapes& means, const PositiveRecipe& recipe, uint64_t seed) {
  // A turnedShift of zero or less means the frontal jitter is used, and turnedSize is then
  // ignored.
  const Jitter jit =
      recipe.turnedShift > 0 ? Jitter{recipe.turnedShift, recipe.turnedSize} : jitterFor(0, recipe);
  return frontalNegatives(
      corpus, faces, means, seed, 0x7475726e6564ULL, recipe.turnedPerFace, recipe.turnedRolls, jit,
      [](const corpus::FaceSample& face) { return corpus::viewOf(face) == corpus::View::kFrontal; });
}

std::vector<Window> makeProfilesAsUpright(const std::string& corpus,
                                          const std::vector<corpus::FaceSample>& faces,
                                          const corpus::MeanShapes& means, const PositiveRecipe& recipe,
                                          uint64_t seed) {
  // Roll range and jitter are those of class 0, so these windows are placed just like its
  // positives and differ in the face's yaw, which must exceed 0.7 either way.
  return frontalNegatives(corpus, faces, means, seed, 0x70726f66696c65ULL, recipe.profileAsUprightPerFace,
                          recipe.rollRangeOf(0), jitterFor(0, recipe),
                          [](const corpus::FaceSample& face) { return std::fabs(face.yaw) > 0.7f; });
}

// Lists the images and the ways each is to be scanned. Images are held once, and the sources refer
// to them by index.
NegativePool loadNegatives(const std::string& corpus, const std::vector<corpus::FaceSample>& faces,
                           const corpus::MeanShapes& means, bool holdOut) {
  NegativePool pool;
  std::vector<std::string> paths;
  std::vector<char> people;
  for (const std::string folder : {"backgrounds/train/", "backgrounds/people/"}) {
    for (const std::string& name : corpus::listImages(corpus + "/" + folder)) {
      if (holdOut && corpus::isHeldOut(folder + name)) continue;
      paths.push_back(corpus + "/" + folder + name);
      people.push_back(folder == "backgrounds/people/");
    }
  }
  // Backgrounds fill the first indices and faces follow, so face i is image backgrounds + i. The
  // people flags cover the backgrounds only.
  const size_t backgrounds = paths.size();
  for (const auto& f : faces) paths.push_back(corpus + "/faces/" + f.file);
  pool.images.resize(paths.size());
  parallelFor(paths.size(), [&](size_t i, int) { pool.images[i] = corpus::loadGrey(paths[i]); });

  VLFDPRX16_SAMPLE_RATE table[fd::kScaleCount];
  fd::buildScaleTable(table);
  // The seed is fixed, so the same image lists give the same sources on each run.
  std::mt19937_64 g = rngFor(7, 7);
  for (size_t i = 0; i < backgrounds; ++i) {
    const int img = static_cast<int>(i);
    const bool fromPeople = people[i] != 0;
    // Each background gives ten sources: four turns, each plain and mirrored, and one for each of
    // the two stretches with a random turn and flip.
    for (int turn = 0; turn < 4; ++turn) {
      for (int flip = 0; flip < 2; ++flip)
        pool.sources.push_back({img, turn, flip == 1, 0, fd::kScaleCount - 1, fromPeople});
    }
    for (int stretch = 1; stretch <= 2; ++stretch) {
      // The elements of a braced list are evaluated from left to right, so the turn is drawn
      // before the flip with any compiler.
      pool.sources.push_back(
          {img, static_cast<int>(g() % 4), g() % 2 == 1, stretch, fd::kScaleCount - 1, fromPeople});
    }
  }
  // Faces turned by a quarter or half turn, and parts of upright faces.
  for (size_t i = 0; i < faces.size(); ++i) {
    const int img = static_cast<int>(backgrounds + i);
    for (int turn = 1; turn < 4; ++turn)
      pool.sources.push_back({img, turn, g() % 2 == 1, 0, fd::kScaleCount - 1});
    const corpus::FaceBox box = corpus::faceBox(faces[i], corpus::viewOf(faces[i]), means);
    // Finds the last scale at which 16 scaled pixels cover at most 0.45 of the face box, so an
    // upright face is scanned only for its parts. With a box side of 200 the limit is 90 image
    // pixels, a scale of up to 5.625. If even the first scale is too large, maxK stays -1 and no
    // upright source is added.
    int maxK = -1;
    while (maxK + 1 < fd::kScaleCount && 16.0 * table[maxK + 1].scale <= 0.45 * box.side) ++maxK;
    if (maxK >= 0) pool.sources.push_back({img, 0, g() % 2 == 1, 0, maxK});
  }
  return pool;
}

// Applies the stretch, then the flip, then the turn. A source with none of them can share its
// pixels with the pool, so the result must be treated as read-only.
cv::Mat sourceImage(const NegativePool& pool, const NegativeSource& s) {
  cv::Mat m = pool.images[s.image];
  // Stretch 1 narrows the image to three quarters and stretch 2 lowers it: 400 by 300 becomes 300
  // by 300 or 400 by 225.
  if (s.stretch == 1) cv::resize(m, m, cv::Size(m.cols * 3 / 4, m.rows), 0, 0, cv::INTER_LINEAR);
  if (s.stretch == 2) cv::resize(m, m, cv::Size(m.cols, m.rows * 3 / 4), 0, 0, cv::INTER_LINEAR);
  if (s.flip) {
    // A new matrix is needed here: flipping m in place would change the pool's image under other
    // threads.
    cv::Mat f;
    cv::flip(m, f, 1);
    m = f;
  }
  static constexpr cv::RotateFlags kTurn[3] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180,
                                               cv::ROTATE_90_COUNTERCLOCKWISE};
  if (s.turn > 0) {
    cv::Mat r;
    cv::rotate(m, r, kTurn[s.turn - 1]);
    m = r;
  }
  // The scan passes only the data pointer on, so the rows must be packed; a matrix with gaps
  // between rows is copied.
  return m.isContinuous() ? m : m.clone();
}

namespace {

// One per thread, because the evaluator and the pyramid hold working buffers. w and h are the size
// these were set up for, so images of the same size in a row reuse them.
struct Worker {
  VLCFDPRX16_FaceDetectionClass_Rot360 evaluator;
  fd::Pyramid pyramid;
  int w = 0, h = 0;
  bool loaded = false;
};

// Keeps at most `cap` of the windows offered, each offered window equally likely.
struct Reservoir {
  std::vector<Window> kept;
  size_t seen = 0;
  // The window is copied at once, since the pyramid is overwritten by the next scale.
  void offer(const fd::Pyramid& p, int ws, int hs, int x, int y, size_t cap, std::mt19937_64& g) {
    ++seen;
    if (kept.size() < cap) {
      kept.emplace_back();
      extractWindow(p, ws, hs, x, y, kept.back());
    } else {
      // The newcomer gets in with chance cap / seen and takes a random place. With a cap of 10,
      // the 25th window draws 0 to 24 and is kept for 0 to 9, which is 10 in 25.
      const size_t j = g() % seen;
      if (j < cap) extractWindow(p, ws, hs, x, y, kept[j]);
    }
  }
};

// Runs stages first to end - 1 and stops at the first failure. A sum equal to the threshold
// passes, and so does an empty range.
bool windowStages(const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* stages, int first, int end,
                  const uint16_t* window) {
  for (int s = first; s < end; ++s) {
    if (fd::windowStageSum(stages[s], window) < stages[s].threshold) return false;
  }
  return true;
}

// Runs the cascade over one image and offers each target the windows that get as far as its stage.
// found has one reservoir per target, in the same order.
void scanSource(Worker& wk, const cv::Mat& img, int maxScale, bool people,
                const std::vector<MiningTarget>& targets, std::vector<Reservoir>& found, size_t cap,
                std::mt19937_64& g) {
  const int W = img.cols, H = img.rows;
  if (W < fd::kWindow + 2 || H < fd::kWindow + 2) return;
  if (W != wk.w || H != wk.h) {
    if (!wk.evaluator.FDPRX16_FaceImageBuffer_Init_Rot360(W, H) || !wk.pyramid.allocate(W, H)) return;
    wk.w = W;
    wk.h = H;
  }
  VLFDPRX16_SAMPLE_RATE table[fd::kScaleCount];
  fd::buildScaleTable(table);
  uint16_t window[fd::kWindowCells];
  // Maps each model to its target, -1 for none. If two targets name the same model, the later one
  // wins.
  int sharedTarget = -1, angleTarget[fd::kAngleModels] = {-1, -1, -1, -1, -1};
  bool any = false;
  for (size_t t = 0; t < targets.size(); ++t) {
    if (people && targets[t].skipPeople) continue;
    any = true;
    if (targets[t].model < 0)
      sharedTarget = static_cast<int>(t);
    else
      angleTarget[targets[t].model] = static_cast<int>(t);
  }
  if (!any) return;
  for (int k = 0; k <= maxScale; ++k) {
    int ws = 0, hs = 0;
    if (!wk.pyramid.makeScale(table, k, 0, img.data, &ws, &hs)) break;
    uint8_t* codes = wk.pyramid.codes();
    // Positions are tried on every second row and column. The strict bound leaves one spare cell,
    // which the one-cell offsets further down rely on.
    for (int y = 1; y < hs - fd::kWindow; y += 2) {
      for (int x = 1; x < ws - fd::kWindow; x += 2) {
        const int pos = y * ws + x;
        int reached = 0, score = 0;
        const bool shared = wk.evaluator.JudgeCandidateRectImage_FullAngle(
            nullptr, codes, k, 0, fd::kSharedStages, pos, &reached, &score);
        // With a shared target present, each position ends here, so angle targets collect nothing
        // in that scan.
        if (sharedTarget >= 0) {
          if (reached >= targets[sharedTarget].stage)
            found[sharedTarget].offer(wk.pyramid, ws, hs, x, y, cap, g);
          continue;
        }
        if (!shared) continue;
        // Every angle model runs its first two stages. On equal scores the lower index stays
        // chosen, as a later one must be strictly better.
        int best = -100000, chosen = -1;
        for (int a = 0; a < fd::kAngleModels; ++a) {
          int sa = 0, ra = 0;
          const bool pass =
              wk.evaluator.JudgeCandidateRectImage_SingleAngle(a, nullptr, codes, k, 0, 2, pos, &ra, &sa);
          const int t = angleTarget[a];
          // Early targets take windows from any model that gets this far, whether or not it turns
          // out best.
          if (t >= 0 && targets[t].stage <= 1 && ra >= targets[t].stage)
            found[t].offer(wk.pyramid, ws, hs, x, y, cap, g);
          if (pass && sa > best) best = sa, chosen = a;
        }
        if (chosen < 0) continue;
        const int t = angleTarget[chosen];
        // From stage 2 on, only the best-scoring model goes further, so its target sees just the
        // windows that this model wins.
        if (t < 0 || targets[t].stage < 2) continue;
        const int stage = targets[t].stage;
        // The score from the first two stages is carried in, and the evaluation resumes at stage
        // 2.
        int sc = best, ra = 0;
        wk.evaluator.JudgeCandidateRectImage_SingleAngle(chosen, nullptr, codes, k, 2,
                                                         std::min(stage, fd::kCodeStages), pos, &ra, &sc);
        if (ra < std::min(stage, fd::kCodeStages)) continue;
        if (stage <= fd::kCodeStages) {
          found[t].offer(wk.pyramid, ws, hs, x, y, cap, g);
          continue;
        }
        const auto* stages = wk.evaluator.angleStages(chosen);
        fd::copyWindow(window, wk.pyramid.sums(), ws, hs, x, y);
        // Later stages work on the 16-bit sums instead of the codes. Those before stage 8 are
        // tested only at the grid position itself.
        if (!windowStages(stages, fd::kCodeStages, std::min(stage, 8), window)) continue;
        if (stage <= 8) {
          found[t].offer(wk.pyramid, ws, hs, x, y, cap, g);
          continue;
        }
        // From stage 8 on, the neighbours skipped by the step of two are tried as well. For a
        // target at stage 10, stages 8 and 9 run at all four offsets, and each one that passes is
        // offered separately, so one grid position can yield four windows.
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            // The window at offset (0, 0) is already in place from the earlier copy.
            if (dx || dy) fd::copyWindow(window, wk.pyramid.sums(), ws, hs, x + dx, y + dy);
            if (windowStages(stages, 8, stage, window))
              found[t].offer(wk.pyramid, ws, hs, x + dx, y + dy, cap, g);
          }
        }
      }
    }
  }
}

}  // namespace

// Appends to each target's out until it holds `wanted` windows, counting those already there.
// Sources are visited in the given order, and perSource caps what one source may give to one
// target.
void mine(const NegativePool& pool, const std::vector<int>& order, const std::vector<uint8_t>& bytes,
          std::vector<MiningTarget>& targets, int perSource, uint64_t seed) {
  std::vector<Worker> workers(threadCount());
  for (Worker& w : workers) {
    // Each thread loads the cascade into its own evaluator before any scanning. If one fails to
    // load, the targets are left as they were.
    w.evaluator.setModelSize(bytes.size());
    w.loaded = w.evaluator.FDPRX16_FaceDetectModel_Init_Rot360(const_cast<uint8_t*>(bytes.data()), 0);
    if (!w.loaded) {
      std::fprintf(stderr, "mine: the cascade does not load\n");
      return;
    }
  }
  auto full = [&] {
    for (const auto& t : targets) {
      if (static_cast<int>(t.out->size()) < t.wanted) return false;
    }
    return true;
  };
  // Targets are checked for being full only between chunks, so a chunk bounds both the surplus
  // scanning and the windows waiting to be merged.
  const size_t chunk = 512;
  for (size_t begin = 0; begin < order.size() && !full(); begin += chunk) {
    const size_t n = std::min(chunk, order.size() - begin);
    std::vector<std::vector<Reservoir>> results(n, std::vector<Reservoir>(targets.size()));
    parallelFor(n, [&](size_t i, int w) {
      const NegativeSource& s = pool.sources[order[begin + i]];
      // Seeded by the place in the whole order, not within the chunk, so the chunk size does not
      // alter the draws.
      std::mt19937_64 g = rngFor(seed, begin + i);
      scanSource(workers[w], sourceImage(pool, s), s.maxScale, s.people, targets, results[i], perSource, g);
    });
    for (size_t i = 0; i < n; ++i) {
      for (size_t t = 0; t < targets.size(); ++t) {
        auto& out = *targets[t].out;
        for (Window& win : results[i][t].kept) {
          // Leaves only this target's loop; the others still take their windows from the same
          // source.
          if (static_cast<int>(out.size()) >= targets[t].wanted) break;
          out.push_back(win);
        }
      }
    }
  }
}

}  // namespace lumesse::train

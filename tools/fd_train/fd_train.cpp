// Trains the face detector's cascade on the face corpus and writes it in the detector's file
// layout: five shared stages that every angle class passes, then thirteen stages for each of the
// five angle classes, with the scores scaled so that the detector's own merge thresholds hold.
//
//   fd_train <corpus folder> <output file> [--seed N] [--threads N] [--negatives N] [--hold-out]
//            [--roll-overlap DEGREES] [--profile-jitter PIXELS,SIZE] [--profiles-without-people]
//            [--choice-share SHARE] [--rolled-windows N] [--profiles-against-upright] [--late-weak N]
//            [--turned-against-frontal N] [--frontal-jitter PIXELS,SIZE] [--frontal-hit SHARE]
//            [--half-turned-windows N] [--window-search N] [--table-smoothing W]
//            [--profiles-framed-upright N] [--turned-rolls LOW,HIGH] [--turned-weight K]
//            [--turned-jitter PIXELS,SIZE] [--shrinkage NU] [--early-weak F]
//
// The corpus folder holds faces/train.csv with its crops and backgrounds/train and
// backgrounds/people. With --hold-out the validation part of them (held_out.h) is left out, for
// `fd_report --validation` to measure on. --roll-overlap lets the upright and the rolled classes'
// faces reach that far past their border at 22.5 degrees, --profile-jitter and --frontal-jitter set
// the profiles' and the frontal classes' shift and size range (2,1.25 and 1.5,1.16), and
// --profiles-without-people mines no profile negative from backgrounds/people.
// --choice-share trains the first two angle stages of all classes together, a ranking of the
// classes taking that share of their weights; --rolled-windows sets the positives made of each face
// for each rolled class (2); --profiles-against-upright makes the profiles negatives of the upright
// class's later stages too; --late-weak caps the classifiers of each of the last three stages
// (128); --turned-against-frontal makes N windows of each frontal face, turned beyond every
// frontal class's roll, negatives of the three frontal classes at every angle stage, turned by
// --turned-rolls degrees clockwise (75,285), shifted and scaled by --turned-jitter (as the
// frontal positives) and counted --turned-weight times each (1);
// --frontal-hit sets the share of their positives that the frontal classes' angle stages from the
// third on keep (0.999); --half-turned-windows adds N positives to each frontal class for every
// face turned away by |yaw| >= 0.3 (0); --window-search multiplies the candidates that a window
// stage tries for each classifier (1); --table-smoothing scales the prior weight added to both
// sides of every entry of a classifier's score table (1); --profiles-framed-upright makes N windows
// of each face turned away by |yaw| > 0.7, in its frontal box, negatives of the upright class at
// every angle stage (0); --shrinkage multiplies every classifier's score table by NU before it is
// rounded and added to the windows' scores, so that each stage takes more, weaker classifiers (1);
// --early-weak multiplies the most classifiers that each shared stage and each angle stage 0..4 may
// take by F, rounded to the nearest whole number (1).
// Every random choice comes from the seed; the result does not depend on the number of threads.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
#include <string>

#include "tools/corpus/corpus.h"
#include "tools/corpus/face_frame.h"
#include "tools/corpus/held_out.h"
#include "tools/fd_train/boost.h"
#include "tools/fd_train/parallel.h"
#include "tools/fd_train/samples.h"

using namespace lumesse;
using namespace lumesse::train;

namespace {

const auto kStart = std::chrono::steady_clock::now();

void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
void progress(const char* format, ...) {
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
  std::printf("[%3d:%02d] ", static_cast<int>(s) / 60, static_cast<int>(s) % 60);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

// The detector's merge keeps a face at these scores (from the library's parameter block).
constexpr int kMinScore[fd::kAngleModels] = {200, 200, 200, 500, 500};

// The most classifiers a window stage of the last three may take.
int lateWeak = 128;
double frontalHit = 0.999;  // share of the positives that each later stage of a frontal class keeps
int windowSearch = 1;       // breadth of a window stage's classifier search, as a multiple
double smoothing = 1;       // prior weight of a table entry (StagePlan::smoothing)
int turnedWeight = 1;       // times each turned face counts among the frontal classes' negatives
double shrinkage = 1;       // factor of every classifier's table (StagePlan::shrinkage)
double earlyWeak = 1;       // factor of the classifier caps of the shared and the code stages

// A shared or code stage's classifier cap, times earlyWeak (the same cap when it is 1).
int earlyCap(int weak) { return std::max(1, static_cast<int>(std::lround(weak * earlyWeak))); }

// A stage's size and rates by cascade (-1: shared) and index.
StagePlan stageShape(int model, int stage) {
  if (model < 0) {
    // Every window of a pass meets stage 0: it gives up a little more to reject more, cheaply.
    static constexpr int kWeak[fd::kSharedStages] = {16, 16, 24, 32, 48};
    static constexpr double kHit[fd::kSharedStages] = {0.996, 0.997, 0.998, 0.998, 0.998};
    return {true, earlyCap(kWeak[stage]), kHit[stage], 0.5};
  }
  // Profiles must fire on ten windows a face: they keep more of their positives.
  const bool profile = model >= 3;
  static constexpr int kWeak[fd::kAngleStages] = {12, 32, 24, 32, 40, 48, 64, 80, 96, 112, 128, 128, 128};
  if (stage < 2) return {true, earlyCap(kWeak[stage]), profile ? 0.999 : 0.998, stage == 0 ? 0.4 : 0.35};
  if (stage < fd::kCodeStages) return {true, earlyCap(kWeak[stage]), profile ? 0.9993 : frontalHit, 0.4};
  return {false, stage >= 10 ? lateWeak : kWeak[stage], profile ? 0.9993 : frontalHit, 0.35};
}

StagePlan planFor(int model, int stage) {
  StagePlan plan = stageShape(model, stage);
  plan.search = windowSearch;
  plan.smoothing = smoothing;
  plan.shrinkage = shrinkage;
  return plan;
}

std::vector<const Window*> pointers(const std::vector<Window>& v) {
  std::vector<const Window*> p(v.size());
  for (size_t i = 0; i < v.size(); ++i) p[i] = &v[i];
  return p;
}

// Every n-th of a list so that at most `cap` remain, in order.
std::vector<const Window*> thin(const std::vector<const Window*>& v, size_t cap) {
  if (v.size() <= cap) return v;
  std::vector<const Window*> out;
  for (size_t i = 0; i < cap; ++i) out.push_back(v[i * v.size() / cap]);
  return out;
}

// The windows of a list that reach a point of the cascade, with their running scores there.
struct Reached {
  std::vector<const Window*> windows;
  std::vector<int> scores;
};

template <typename Test>
Reached selectIndexed(const std::vector<const Window*>& in, Test test) {
  std::vector<int> score(in.size());
  std::vector<char> keep(in.size());
  parallelFor(in.size(), [&](size_t i, int) { keep[i] = test(i, *in[i], &score[i]); });
  Reached r;
  for (size_t i = 0; i < in.size(); ++i) {
    if (keep[i]) r.windows.push_back(in[i]), r.scores.push_back(score[i]);
  }
  return r;
}

template <typename Test>
Reached select(const std::vector<const Window*>& in, Test test) {
  return selectIndexed(in, [&](size_t, const Window& w, int* sc) { return test(w, sc); });
}

// Windows of class a that pass the shared model and angle model a up to `stage` (excluded),
// given to a by the class choice once the stage is 2 or more. The score is a's running score.
bool reachesAngle(const WindowCascade& c, int a, int stage, const Window& w, int* score) {
  int shared = 0;
  if (!c.shared(w, fd::kSharedStages, &shared)) return false;
  if (stage < 2) {
    *score = 0;
    return c.angle(a, w, 0, stage, score);
  }
  int best = 0;
  if (c.choose(w, &best) != a) return false;
  *score = best;
  return c.angle(a, w, 2, stage, score);
}

// Spreads `offset` over the window-stage classifiers of one model, so that every window's total
// score moves by it and each stage's test is unchanged.
int shiftScores(CascadeModel& m, int a, int offset) {
  int weakCount = 0;
  for (int s = fd::kCodeStages; s < fd::kAngleStages; ++s)
    weakCount += static_cast<int>(m.angle[a][s].weak.size());
  if (weakCount == 0) return 0;
  int clipped = 0, index = 0;
  for (int s = fd::kCodeStages; s < fd::kAngleStages; ++s) {
    StageModel& st = m.angle[a][s];
    int stageShift = 0;
    for (Weak& w : st.weak) {
      const int share =
          offset / weakCount + (index++ < std::abs(offset % weakCount) ? (offset < 0 ? -1 : 1) : 0);
      for (int8_t& v : w.score) {
        const int moved = v + share;
        clipped += moved < -127 || moved > 127;
        v = static_cast<int8_t>(std::clamp(moved, -127, 127));
      }
      stageShift += share;
    }
    if (!st.weak.empty()) st.threshold += stageShift;
  }
  return clipped;
}

// The share of each class's positives that the class choice after the first two angle stages
// gives to each class (or to none).
void reportChoice(const WindowCascade& c, const std::vector<const Window*> (&posAll)[fd::kAngleModels]) {
  for (int a = 0; a < fd::kAngleModels; ++a) {
    std::vector<int> chosen(posAll[a].size());
    parallelFor(posAll[a].size(), [&](size_t i, int) {
      int sc = 0;
      chosen[i] = c.shared(*posAll[a][i], fd::kSharedStages, &sc) ? c.choose(*posAll[a][i], &sc) : -2;
    });
    int count[fd::kAngleModels + 1] = {}, reached = 0;
    for (int k : chosen) {
      if (k >= -1) ++reached, ++count[k + 1];
    }
    const double n = std::max(reached, 1);
    progress("class %d choice of %d windows: none %.3f, %.3f %.3f %.3f %.3f %.3f", a, reached, count[0] / n,
             count[1] / n, count[2] / n, count[3] / n, count[4] / n, count[5] / n);
  }
}

// The positives of every class that pass the shared stages, for the first two angle stages.
ChoiceSet choiceSetOf(const WindowCascade& c, const std::vector<const Window*> (&posAll)[fd::kAngleModels]) {
  ChoiceSet set;
  for (int a = 0; a < fd::kAngleModels; ++a) {
    const Reached r = select(thin(posAll[a], 40000),
                             [&](const Window& w, int* sc) { return c.shared(w, fd::kSharedStages, sc); });
    set.windows.insert(set.windows.end(), r.windows.begin(), r.windows.end());
    set.label.insert(set.label.end(), r.windows.size(), a);
  }
  for (int a = 0; a < fd::kAngleModels; ++a) {
    set.score[a].assign(set.windows.size(), 0);
    set.alive[a].assign(set.windows.size(), 1);
  }
  return set;
}

// Angle stage s (0 or 1) of every class, trained together to rank the classes as the choice does;
// the three frontal classes also take `frontalNegatives` after their mined ones.
void trainChoice(const WindowCascade& c, int s, double share, ChoiceSet& set,
                 const std::vector<Window> (&mined)[fd::kAngleModels],
                 const std::vector<const Window*>& frontalNegatives, CascadeModel& model) {
  StagePlan plans[fd::kAngleModels];
  std::vector<const Window*> negs[fd::kAngleModels];
  std::vector<int> negBase[fd::kAngleModels];
  for (int a = 0; a < fd::kAngleModels; ++a) {
    plans[a] = planFor(a, s);
    std::vector<const Window*> candidates = pointers(mined[a]);
    if (a < 3) candidates.insert(candidates.end(), frontalNegatives.begin(), frontalNegatives.end());
    Reached rn = select(candidates, [&](const Window& w, int* sc) { return reachesAngle(c, a, s, w, sc); });
    negs[a] = std::move(rn.windows);
    negBase[a] = std::move(rn.scores);
  }
  StageResult r[fd::kAngleModels];
  trainChoiceStages(plans, share, set, negs, negBase, r);
  for (int a = 0; a < fd::kAngleModels; ++a) {
    model.angle[a][s] = r[a].stage;
    size_t reached = 0;
    for (size_t i = 0; i < set.windows.size(); ++i) reached += set.label[i] == a && set.alive[a][i];
    progress(
        "class %d stage %2d: %2zu weak, hit %.4f, false %.3f (%zu positives kept, %zu negatives), jointly", a,
        s, r[a].stage.weak.size(), r[a].hit, r[a].fa, reached, negs[a].size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s <corpus folder> <output file> [--seed N] [--threads N] [--negatives N] "
                 "[--hold-out] [--roll-overlap DEGREES] [--profile-jitter PIXELS,SIZE] "
                 "[--profiles-without-people] [--choice-share SHARE] [--rolled-windows N] "
                 "[--profiles-against-upright] [--late-weak N] [--turned-against-frontal N] "
                 "[--frontal-jitter PIXELS,SIZE] [--frontal-hit SHARE] [--half-turned-windows N] "
                 "[--window-search N] [--table-smoothing W] [--profiles-framed-upright N] "
                 "[--turned-rolls LOW,HIGH] [--turned-weight K] [--turned-jitter PIXELS,SIZE] "
                 "[--shrinkage NU] [--early-weak F]\n",
                 argv[0]);
    return 2;
  }
  const std::string corpusDir = argv[1], outPath = argv[2];
  uint64_t seed = 1;
  int negatives = 60000;
  bool holdOut = false, profilesWithoutPeople = false, profilesAgainstUpright = false;
  double choiceShare = 0;
  PositiveRecipe recipe;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--hold-out") || !std::strcmp(argv[i], "--profiles-without-people")) {
      (argv[i][2] == 'h' ? holdOut : profilesWithoutPeople) = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--profiles-against-upright")) {
      profilesAgainstUpright = true;
      continue;
    }
    if (i + 1 >= argc) break;
    if (!std::strcmp(argv[i], "--seed"))
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--threads"))
      threadCount() = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--negatives"))
      negatives = std::max(1000, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--late-weak"))
      lateWeak = std::clamp(std::atoi(argv[i + 1]), 1, 256);
    else if (!std::strcmp(argv[i], "--rolled-windows"))
      recipe.perFrontalFace[1] = recipe.perFrontalFace[2] = std::clamp(std::atoi(argv[i + 1]), 1, 8);
    else if (!std::strcmp(argv[i], "--table-smoothing"))
      smoothing = std::clamp(std::atof(argv[i + 1]), 0.01, 1000.0);
    else if (!std::strcmp(argv[i], "--shrinkage"))
      shrinkage = std::clamp(std::atof(argv[i + 1]), 0.05, 1.0);
    else if (!std::strcmp(argv[i], "--early-weak"))
      earlyWeak = std::clamp(std::atof(argv[i + 1]), 0.1, 8.0);
    else if (!std::strcmp(argv[i], "--window-search"))
      windowSearch = std::clamp(std::atoi(argv[i + 1]), 1, 16);
    else if (!std::strcmp(argv[i], "--frontal-hit"))
      frontalHit = std::clamp(std::atof(argv[i + 1]), 0.99, 0.99999);
    else if (!std::strcmp(argv[i], "--half-turned-windows"))
      recipe.halfTurnedExtra = std::clamp(std::atoi(argv[i + 1]), 0, 8);
    else if (!std::strcmp(argv[i], "--turned-weight"))
      turnedWeight = std::clamp(std::atoi(argv[i + 1]), 1, 64);
    else if (!std::strcmp(argv[i], "--profiles-framed-upright"))
      recipe.profileAsUprightPerFace = std::clamp(std::atoi(argv[i + 1]), 0, 8);
    else if (!std::strcmp(argv[i], "--turned-against-frontal"))
      recipe.turnedPerFace = std::clamp(std::atoi(argv[i + 1]), 0, 8);
    else if (!std::strcmp(argv[i], "--choice-share"))
      choiceShare = std::clamp(std::atof(argv[i + 1]), 0.0, 0.95);
    else if (!std::strcmp(argv[i], "--roll-overlap"))
      recipe.rollOverlap = std::clamp(std::atof(argv[i + 1]), 0.0, 22.5);
    else if ((!std::strcmp(argv[i], "--profile-jitter") &&
              std::sscanf(argv[i + 1], "%lf,%lf", &recipe.profileShift, &recipe.profileSize) != 2) ||
             (!std::strcmp(argv[i], "--turned-jitter") &&
              std::sscanf(argv[i + 1], "%lf,%lf", &recipe.turnedShift, &recipe.turnedSize) != 2) ||
             (!std::strcmp(argv[i], "--turned-rolls") &&
              std::sscanf(argv[i + 1], "%lf,%lf", &recipe.turnedRolls.low, &recipe.turnedRolls.high) != 2) ||
             (!std::strcmp(argv[i], "--frontal-jitter") &&
              std::sscanf(argv[i + 1], "%lf,%lf", &recipe.frontalShift, &recipe.frontalSize) != 2)) {
      std::fprintf(stderr, "fd_train: %s wants two numbers, as A,B\n", argv[i]);
      return 2;
    }
    ++i;
  }
  try {
    const auto labelled = corpus::readFaceCsv(corpusDir + "/faces/train.csv");
    // The face boxes are those of every labelled face, whatever is held out.
    const corpus::MeanShapes means = corpus::computeMeanShapes(labelled);
    std::vector<corpus::FaceSample> faces;
    for (const corpus::FaceSample& f : labelled) {
      if (!holdOut || !corpus::isHeldOut("faces/" + f.file)) faces.push_back(f);
    }
    progress("%zu labelled faces (%zu held out), %d threads, seed %llu", faces.size(),
             labelled.size() - faces.size(), threadCount(), static_cast<unsigned long long>(seed));

    std::vector<Window> positives[fd::kAngleModels];
    makePositives(corpusDir, faces, means, recipe, seed, positives);
    progress("positives: %zu %zu %zu %zu %zu", positives[0].size(), positives[1].size(), positives[2].size(),
             positives[3].size(), positives[4].size());
    const std::vector<Window> turned = makeTurned(corpusDir, faces, means, recipe, seed);
    if (!turned.empty()) progress("turned frontal faces: %zu windows", turned.size());
    const std::vector<const Window*> once = pointers(turned);
    std::vector<const Window*> turnedAll;  // each turned window as many times as it counts
    for (int k = 0; k < turnedWeight; ++k) turnedAll.insert(turnedAll.end(), once.begin(), once.end());
    const std::vector<Window> framedUpright = makeProfilesAsUpright(corpusDir, faces, means, recipe, seed);
    if (!framedUpright.empty()) progress("profiles framed upright: %zu windows", framedUpright.size());
    const std::vector<const Window*> framedUprightAll = pointers(framedUpright);
    const NegativePool pool = loadNegatives(corpusDir, faces, means, holdOut);
    progress("negative pictures: %zu images, %zu sources", pool.images.size(), pool.sources.size());

    std::mt19937_64 g(seed);
    std::vector<int> order(pool.sources.size());
    std::iota(order.begin(), order.end(), 0);
    CascadeModel model;
    std::vector<const Window*> posAll[fd::kAngleModels];
    for (int a = 0; a < fd::kAngleModels; ++a) posAll[a] = pointers(positives[a]);

    // Shared stages: every class against the backgrounds.
    for (int s = 0; s < fd::kSharedStages; ++s) {
      const WindowCascade c(model.bytes());
      std::vector<const Window*> pos;
      for (int a = 0; a < fd::kAngleModels; ++a) {
        const auto t = thin(posAll[a], 16000);
        pos.insert(pos.end(), t.begin(), t.end());
      }
      Reached rp = select(pos, [&](const Window& w, int* sc) { return c.shared(w, s, sc); });
      std::vector<Window> mined;
      std::shuffle(order.begin(), order.end(), g);
      std::vector<MiningTarget> targets = {{-1, s, negatives, &mined}};
      mine(pool, order, model.bytes(), targets, 24, seed * 1000 + s);
      Reached rn = select(pointers(mined), [&](const Window& w, int* sc) { return c.shared(w, s, sc); });
      const StageResult r = trainStage(planFor(-1, s), rp.windows, rn.windows, rp.scores, rn.scores, g);
      model.shared[s] = r.stage;
      progress("shared stage %d: %zu weak, hit %.4f, false %.3f (%zu positives, %zu negatives)", s,
               r.stage.weak.size(), r.hit, r.fa, rp.windows.size(), rn.windows.size());
    }

    // Angle stages, all classes in step: 0 and 1 also against the other classes, which they
    // must tell apart.
    ChoiceSet choice;
    for (int s = 0; s < fd::kAngleStages; ++s) {
      const std::vector<uint8_t> bytes = model.bytes();
      const WindowCascade c(bytes);
      if (s == 2) reportChoice(c, posAll);
      std::vector<Window> mined[fd::kAngleModels];
      std::vector<MiningTarget> targets;
      // Profiles may take nothing from the pictures of people, where some profiles remain.
      for (int a = 0; a < fd::kAngleModels; ++a)
        targets.push_back({a, s, negatives, &mined[a], profilesWithoutPeople && a >= 3});
      std::shuffle(order.begin(), order.end(), g);
      mine(pool, order, bytes, targets, 24, seed * 1000 + 100 + s);
      if (s < 2 && choiceShare > 0) {
        if (s == 0) choice = choiceSetOf(c, posAll);
        trainChoice(c, s, choiceShare, choice, mined, turnedAll, model);
        continue;
      }
      for (int a = 0; a < fd::kAngleModels; ++a) {
        auto test = [&](const Window& w, int* sc) { return reachesAngle(c, a, s, w, sc); };
        Reached rp = select(thin(posAll[a], 40000), test);
        std::vector<const Window*> negs = pointers(mined[a]);
        if (s < 2) {
          // The other classes' faces, but not those rolled as a's own are when the upright and
          // the rolled classes share the faces near their border.
          const RollRange own = recipe.rollRangeOf(a);
          for (int b = 0; b < fd::kAngleModels; ++b) {
            if (b == a) continue;
            const bool shared = recipe.rollOverlap > 0 && a < 3 && b < 3;
            for (const Window* w : thin(posAll[b], negatives / 8)) {
              if (!shared || !own.holds(w->roll)) negs.push_back(w);
            }
          }
        } else if (a == 0 && profilesAgainstUpright) {
          // The merge lets an upright face absorb a profile it covers: the profiles that the
          // choice gives to the upright class must not pass its later stages.
          for (int b = 3; b < fd::kAngleModels; ++b)
            negs.insert(negs.end(), posAll[b].begin(), posAll[b].end());
        }
        if (a < 3) negs.insert(negs.end(), turnedAll.begin(), turnedAll.end());
        if (a == 0) negs.insert(negs.end(), framedUprightAll.begin(), framedUprightAll.end());
        // Mined windows (the first of the list) reached this stage by construction, beyond stage 8
        // at a sub-position of the grid point that passed the earlier stages: only their scores
        // are wanted, and window stages need none.
        const size_t minedCount = mined[a].size();
        Reached rn = selectIndexed(negs, [&](size_t i, const Window& w, int* sc) {
          if (i < minedCount && s >= fd::kCodeStages) {
            *sc = 0;
            return true;
          }
          return test(w, sc);
        });
        const StageResult r = trainStage(planFor(a, s), rp.windows, rn.windows, rp.scores, rn.scores, g);
        model.angle[a][s] = r.stage;
        progress(
            "class %d stage %2d: %2zu weak, hit %.4f, false %.3f (%zu positives, %zu negatives, %zu mined)",
            a, s, r.stage.weak.size(), r.hit, r.fa, rp.windows.size(), rn.windows.size(), mined[a].size());
      }
    }

    // Scale each class's totals so that the merge's minimum score keeps 95% of its windows.
    {
      const WindowCascade c(model.bytes());
      for (int a = 0; a < fd::kAngleModels; ++a) {
        std::vector<int> totals;
        std::vector<int> score(posAll[a].size(), 0);
        std::vector<char> ok(posAll[a].size(), 0);
        parallelFor(posAll[a].size(), [&](size_t i, int) {
          const Window& w = *posAll[a][i];
          int shared = 0, sc = 0;
          if (!c.shared(w, fd::kSharedStages, &shared) || c.choose(w, &sc) != a) return;
          if (!c.angle(a, w, 2, fd::kAngleStages, &sc)) return;
          score[i] = shared + sc;
          ok[i] = 1;
        });
        for (size_t i = 0; i < ok.size(); ++i) {
          if (ok[i]) totals.push_back(score[i]);
        }
        if (totals.empty()) continue;
        std::sort(totals.begin(), totals.end());
        const int low = totals[totals.size() / 20];
        const int clipped = shiftScores(model, a, kMinScore[a] - low);
        progress(
            "class %d: %zu of %zu windows pass (%.3f); score at 5%% %d, moved by %d (%d table entries "
            "clipped)",
            a, totals.size(), posAll[a].size(), static_cast<double>(totals.size()) / posAll[a].size(), low,
            kMinScore[a] - low, clipped);
      }
    }

    const std::vector<uint8_t> bytes = model.bytes();
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + outPath);
    progress("wrote %s, %zu bytes", outPath.c_str(), bytes.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fd_train: %s\n", e.what());
    return 1;
  }
  return 0;
}

/*
 * Packs trained stages into bytes, parses such bytes back to run the cascade on training windows,
 * and picks the classifiers of new stages. The caller alternates the two halves: it runs the model
 * so far to select the windows that reach a stage, then trains that stage on them with their
 * running scores. Both trainers repeat one round: weigh windows by their current scores, build a
 * 256-bin histogram for each candidate, take the candidate with the lowest Z, turn its histogram
 * into an int8 table and add that table to the scores. Thresholds are then read off the sorted
 * scores of the positives.
 */
#include "tools/fd_train/boost.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "tools/fd_train/parallel.h"

namespace lumesse::train {
namespace {

// Low byte first, whatever the host's byte order; the cast to unsigned makes the shift of a
// negative value well defined. For example, -2 becomes FE FF FF FF.
void putInt(std::vector<uint8_t>& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A stage takes 8 bytes plus 274 for each classifier: nine 16-bit cells and 256 scores. An
// untrained stage still writes its 8 bytes, a zero count and kPassAll, so a partly trained model
// has every stage in its place.
void putStage(std::vector<uint8_t>& b, const StageModel& s) {
  putInt(b, static_cast<int32_t>(s.weak.size()));
  putInt(b, s.threshold);
  for (const Weak& w : s.weak) {
    for (uint16_t c : w.cell) b.push_back(static_cast<uint8_t>(c)), b.push_back(static_cast<uint8_t>(c >> 8));
    for (int8_t v : w.score) b.push_back(static_cast<uint8_t>(v));
  }
}

// The cell of window-plane position `cell` in a Window's code layout.
int codeIndex(int cell) {
  // Cells number three coordinates as plane * 256 + row * 16 + column, so 273 is plane 1, row 1,
  // column 1. This undoes the corner that codeCells stores in cell[0], and holds only for rows and
  // columns below kCodeSide.
  const int p = cell / 256, r = (cell / 16) % 16, c = cell % 16;
  return (p * kCodeSide + r) * kCodeSide + c;
}

std::vector<int> offsetsOf(const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& s) {
  std::vector<int> o;
  // The first cell of each packed record is enough, because a code-stage classifier is a fixed 3 x
  // 3 block identified by its corner.
  const uint8_t* c = s.classifiers;
  for (int i = 0; i < s.count; ++i, c += fd::kClassifierBytes)
    o.push_back(codeIndex(fd::classifierCell(c, 0)));
  return o;
}

}  // namespace

std::vector<uint8_t> CascadeModel::bytes() const {
  std::vector<uint8_t> b;
  for (const auto& s : shared) putStage(b, s);
  for (const auto& model : angle) {
    for (const auto& s : model) putStage(b, s);
  }
  return b;
}

// The member copy is parsed, not the argument, so that data the stages refer to lives as long as
// this object. When parsing fails the offset lists stay empty, so check ok() before running any
// stage.
WindowCascade::WindowCascade(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
  VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR* angle[fd::kAngleModels];
  for (int a = 0; a < fd::kAngleModels; ++a) angle[a] = angle_[a];
  ok_ = fd::parseModel(bytes_.data(), bytes_.size(), shared_, angle);
  if (!ok_) return;
  for (int s = 0; s < fd::kSharedStages; ++s) sharedOffsets_[s] = offsetsOf(shared_[s]);
  for (int a = 0; a < fd::kAngleModels; ++a) {
    for (int s = 0; s < fd::kCodeStages; ++s) angleOffsets_[a][s] = offsetsOf(angle_[a][s]);
  }
}

int WindowCascade::codeScore(const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& stage,
                             const std::vector<int>& offsets, const Window& w, int in) const {
  return fd::codeStageScore(stage, offsets.data(), w.codes, 0, in);
}

// Thresholds are compared with the score accumulated since stage 0, not with the stage's own sum.
// *score is written only on success; end = 0 passes every window with score 0.
bool WindowCascade::shared(const Window& w, int end, int* score) const {
  int sc = 0;
  for (int s = 0; s < end; ++s) {
    sc = codeScore(shared_[s], sharedOffsets_[s], w, sc);
    if (sc < shared_[s].threshold) return false;
  }
  *score = sc;
  return true;
}

bool WindowCascade::angle(int a, const Window& w, int first, int end, int* score) const {
  int sc = first == 0 ? 0 : *score;
  for (int s = first; s < end; ++s) {
    if (s < fd::kCodeStages) {
      sc = codeScore(angle_[a][s], angleOffsets_[a][s], w, sc);
      if (sc < angle_[a][s].threshold) return false;
    } else {
      // Window stages are tested on their own sum, which only then joins the total. With a running
      // score of 300, a sum of -5 against a threshold of -10 passes and leaves 295.
      const int sum = fd::windowStageSum(angle_[a][s], w.sums);
      if (sum < angle_[a][s].threshold) return false;
      sc += sum;
    }
  }
  *score = sc;
  return true;
}

int WindowCascade::choose(const Window& w, int* score) const {
  // The comparison is strict, so a tie goes to the lower class number. If no class passes both
  // stages the result is -1 and *score is -100000. The shared stages' score plays no part here.
  int best = -100000, chosen = -1;
  for (int a = 0; a < fd::kAngleModels; ++a) {
    int sc = 0;
    if (angle(a, w, 0, 2, &sc) && sc > best) best = sc, chosen = a;
  }
  *score = best;
  return chosen;
}

namespace {

struct Histogram {
  double pos[256], neg[256];
};

// Z of real boosting for one histogram (weights summing to 1 over both classes).
double zOf(const Histogram& h) {
  // The usual factor 2 is left out, which does not change the ranking. With half the weight on
  // each side, Z runs from 0 when no code is shared by both sides to 0.5 when their distributions
  // are equal.
  double z = 0;
  for (int c = 0; c < 256; ++c) z += std::sqrt(h.pos[c] * h.neg[c]);
  return z;
}

// The prior weight that tableOf adds to both sides of every entry, for a stage of n windows whose
// weights sum to a half on each side.
double tablePrior(const StagePlan& plan, size_t n) { return plan.smoothing * 0.5 / static_cast<double>(n); }

// The table of real boosting, half the log-odds of each entry, times `shrink`, in score units.
void tableOf(const Histogram& h, double eps, double shrink, Weak& weak) {
  for (int c = 0; c < 256; ++c) {
    // eps keeps the logarithm finite when one side is empty, and an entry that no window reaches
    // scores 0. With pos 0.03, neg 0.01 and negligible eps, half of ln 3 is 0.549, which times 32
    // rounds to 18.
    const double v = 0.5 * std::log((h.pos[c] + eps) / (h.neg[c] + eps));
    weak.score[c] = static_cast<int8_t>(std::clamp(std::lround(v * kScoreScale * shrink), -127L, 127L));
  }
}

// The samples' codes for one candidate, column-major features.
struct Columns {
  // Only one of the two matrices is filled, depending on the kind of stage. Each feature's values
  // lie together, so a histogram reads a single contiguous run.
  size_t n = 0;
  std::vector<uint8_t> codes;  // kCodeCells x n
  std::vector<uint16_t> sums;  // kWindowCells x n
  const uint8_t* code(int f) const { return codes.data() + f * n; }
  const uint16_t* sum(int f) const { return sums.data() + f * n; }
};

Columns columnsOf(const std::vector<const Window*>& pos, const std::vector<const Window*>& neg, bool code) {
  Columns c;
  c.n = pos.size() + neg.size();
  // Positives come first, then negatives; the weights, scores and histogramOf rely on this same
  // order and split at the number of positives.
  auto at = [&](size_t i) { return i < pos.size() ? pos[i] : neg[i - pos.size()]; };
  if (code) {
    c.codes.resize(static_cast<size_t>(kCodeCells) * c.n);
    parallelFor(kCodeCells, [&](size_t f, int) {
      uint8_t* out = c.codes.data() + f * c.n;
      for (size_t i = 0; i < c.n; ++i) out[i] = at(i)->codes[f];
    });
  } else {
    c.sums.resize(static_cast<size_t>(fd::kWindowCells) * c.n);
    parallelFor(fd::kWindowCells, [&](size_t f, int) {
      uint16_t* out = c.sums.data() + f * c.n;
      for (size_t i = 0; i < c.n; ++i) out[i] = at(i)->sums[f];
    });
  }
  return c;
}

void windowCodes(const Columns& c, const uint16_t* cell, std::vector<uint8_t>& out) {
  out.resize(c.n);
  const uint16_t* centre = c.sum(cell[0]);
  std::fill(out.begin(), out.end(), 0);
  for (int j = 1; j <= 8; ++j) {
    const uint16_t* v = c.sum(cell[j]);
    // Cell j sets bit j - 1 only when it is strictly above the centre. With a centre of 100, cells
    // 1 and 3 at 120 and the rest at 100, the code is 1 + 4 = 5.
    const uint8_t bit = static_cast<uint8_t>(1 << (j - 1));
    for (size_t i = 0; i < c.n; ++i) out[i] |= v[i] > centre[i] ? bit : 0;
  }
}

void histogramOf(const uint8_t* codes, const std::vector<double>& w, size_t npos, Histogram& h) {
  std::memset(&h, 0, sizeof(h));
  for (size_t i = 0; i < npos; ++i) h.pos[codes[i]] += w[i];
  for (size_t i = npos; i < w.size(); ++i) h.neg[codes[i]] += w[i];
}

// The cells of the code whose corner is code cell f: the corner, then the eight cells of the
// 3 x 3 block around its centre.
void codeCells(int f, Weak& weak) {
  const int p = f / (kCodeSide * kCodeSide), r = (f / kCodeSide) % kCodeSide, c = f % kCodeSide;
  static constexpr int kRing[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}};
  // In a code stage cell[0] is the block's corner, which cell[1] repeats, whereas in a window
  // stage cell[0] is the centre of the comparison. For f = 0 the cells are 0, 0, 1, 2, 18, 34, 33,
  // 32, 16.
  weak.cell[0] = static_cast<uint16_t>(p * 256 + r * 16 + c);
  for (int j = 0; j < 8; ++j)
    weak.cell[j + 1] = static_cast<uint16_t>(p * 256 + (r + kRing[j][0]) * 16 + c + kRing[j][1]);
}

// exp(e - max e) of each entry, scaled to sum to `total` (all zero when none is finite).
void normalise(std::vector<double>& e, double total) {
  // Taking out the maximum makes the largest term exp(0) = 1, so nothing overflows and the sum is
  // never zero. Entries of -HUGE_VAL come out as 0: {0, -HUGE_VAL, 0} with total 0.5 gives 0.25,
  // 0, 0.25.
  double top = -HUGE_VAL, sum = 0;
  for (double v : e) top = std::max(top, v);
  if (top == -HUGE_VAL) return std::fill(e.begin(), e.end(), 0.0);
  for (double& v : e) sum += (v = std::exp(v - top));
  for (double& v : e) v *= total / sum;
}

uint16_t randomCell(std::mt19937_64& g) { return static_cast<uint16_t>(g() % fd::kWindowCells); }

// Nine cells: a centre, and eight others either near it on its plane or anywhere.
void randomCandidate(std::mt19937_64& g, uint16_t* cell) {
  const int p = static_cast<int>(g() % 3), r = static_cast<int>(g() % 16), c = static_cast<int>(g() % 16);
  cell[0] = static_cast<uint16_t>(p * 256 + r * 16 + c);
  // Half of the candidates stay within four rows and columns of the centre, clamped to the plane,
  // with the plane redrawn for about one cell in four.
  const bool local = g() % 2 == 0;
  for (int j = 1; j <= 8; ++j) {
    if (local) {
      const int rr = std::clamp(r + static_cast<int>(g() % 9) - 4, 0, 15);
      const int cc = std::clamp(c + static_cast<int>(g() % 9) - 4, 0, 15);
      const int pp = g() % 4 == 0 ? static_cast<int>(g() % 3) : p;
      cell[j] = static_cast<uint16_t>(pp * 256 + rr * 16 + cc);
    } else {
      cell[j] = randomCell(g);
    }
  }
}

}  // namespace

StageResult trainStage(const StagePlan& plan, const std::vector<const Window*>& pos,
                       const std::vector<const Window*>& neg, std::vector<int>& posBase,
                       std::vector<int>& negBase, std::mt19937_64& g) {
  StageResult result;
  const size_t np = pos.size(), nn = neg.size();
  // The running scores are left as they were, since a stage without classifiers adds nothing to
  // them.
  if (np == 0 || nn < 50) {
    // Nothing left to reject: a stage that passes all.
    result.stage.threshold = kPassAll;
    return result;
  }
  const Columns cols = columnsOf(pos, neg, plan.code);
  const size_t n = np + nn;
  std::vector<int> F(n);
  // A code stage continues from the running score, so its weights already reflect the earlier
  // stages. A window stage is judged on its own sum and starts from 0; its base is added back at
  // the end.
  for (size_t i = 0; i < np; ++i) F[i] = plan.code ? posBase[i] : 0;
  for (size_t i = 0; i < nn; ++i) F[np + i] = plan.code ? negBase[i] : 0;
  std::vector<double> w(n);
  std::vector<uint8_t> chosenCodes(n);
  const double eps = tablePrior(plan, n);
  int threshold = kPassAll;
  for (int t = 0; t < plan.maxWeak; ++t) {
    // Weights exp(-y F), half of the total on each side.
    double maxPos = -1e300, maxNeg = -1e300;
    // Each side's largest exponent is found first and subtracted below, so exp cannot overflow
    // however large the scores grow. Separate maxima are fine because each side is normalised on
    // its own.
    for (size_t i = 0; i < n; ++i) {
      const double e = (i < np ? -F[i] : F[i]) / kScoreScale;
      (i < np ? maxPos : maxNeg) = std::max(i < np ? maxPos : maxNeg, e);
    }
    double sp = 0, sn = 0;
    for (size_t i = 0; i < n; ++i) {
      const bool p = i < np;
      w[i] = std::exp((p ? -F[i] : F[i]) / kScoreScale - (p ? maxPos : maxNeg));
      (p ? sp : sn) += w[i];
    }
    for (size_t i = 0; i < n; ++i) w[i] *= 0.5 / (i < np ? sp : sn);

    Weak best;
    Histogram bestHist;
    double bestZ = 1e300;
    if (plan.code) {
      std::vector<double> z(kCodeCells);
      std::vector<Histogram> hist(kCodeCells);
      parallelFor(kCodeCells, [&](size_t f, int) {
        histogramOf(cols.code(static_cast<int>(f)), w, np, hist[f]);
        z[f] = zOf(hist[f]);
      });
      // Each task wrote only its own slots, and min_element returns the first minimum, so the
      // choice does not depend on the thread count.
      const int f = static_cast<int>(std::min_element(z.begin(), z.end()) - z.begin());
      codeCells(f, best);
      bestHist = hist[f];
      std::memcpy(chosenCodes.data(), cols.code(f), n);
    } else {
      // One round of random candidates is followed by four rounds of mutations of the best so far:
      // 128 + 4 * 24 = 224 candidates when plan.search is 1. All random draws happen outside
      // parallelFor, which keeps the generator's sequence independent of threads.
      constexpr int kRandom = 128, kRounds = 4, kMutations = 24;
      std::vector<std::array<uint16_t, 9>> cand(static_cast<size_t>(kRandom) * plan.search);
      for (auto& c : cand) randomCandidate(g, c.data());
      std::array<uint16_t, 9> top{};
      for (int round = 0; round <= kRounds; ++round) {
        if (round > 0) {
          cand.assign(static_cast<size_t>(kMutations) * plan.search, top);
          for (auto& c : cand) {
            const int changes = 1 + static_cast<int>(g() % 2);
            for (int m = 0; m < changes; ++m) {
              const int j = static_cast<int>(g() % 9);
              const int r = (c[j] / 16) % 16 + static_cast<int>(g() % 5) - 2,
                        col = c[j] % 16 + static_cast<int>(g() % 5) - 2;
              // One change in three jumps to any cell; the others move at most two rows and
              // columns within the same plane.
              c[j] = g() % 3 == 0 ? randomCell(g)
                                  : static_cast<uint16_t>((c[j] / 256) * 256 + std::clamp(r, 0, 15) * 16 +
                                                          std::clamp(col, 0, 15));
            }
          }
        }
        std::vector<double> z(cand.size());
        std::vector<Histogram> hist(cand.size());
        parallelFor(cand.size(), [&](size_t i, int) {
          std::vector<uint8_t> codes;
          windowCodes(cols, cand[i].data(), codes);
          histogramOf(codes.data(), w, np, hist[i]);
          z[i] = zOf(hist[i]);
        });
        const size_t b = std::min_element(z.begin(), z.end()) - z.begin();
        // The best candidate survives across rounds, so a round of worse mutations changes
        // nothing.
        if (z[b] < bestZ) {
          bestZ = z[b];
          top = cand[b];
          bestHist = hist[b];
        }
      }
      std::memcpy(best.cell, top.data(), sizeof(best.cell));
      windowCodes(cols, best.cell, chosenCodes);
    }
    tableOf(bestHist, eps, plan.shrinkage, best);
    // The rounded and clamped entries are added, not the exact log-odds, so the next round's
    // weights correct for what the stored table really does.
    for (size_t i = 0; i < n; ++i) F[i] += best.score[chosenCodes[i]];
    result.stage.weak.push_back(best);

    // The threshold that keeps the wanted share of the positives, and what it lets through.
    std::vector<int> ps(F.begin(), F.begin() + np);
    // With 1000 positives and a hit rate of 0.998, drop is 2 and the threshold is the third lowest
    // score: at most two positives fail, and ties with the threshold pass. The sort works on a
    // copy because F must stay in window order.
    const size_t drop = static_cast<size_t>((1.0 - plan.hitRate) * static_cast<double>(np));
    std::nth_element(ps.begin(), ps.begin() + drop, ps.end());
    threshold = ps[drop];
    size_t passPos = 0, passNeg = 0;
    for (size_t i = 0; i < np; ++i) passPos += F[i] >= threshold;
    for (size_t i = 0; i < nn; ++i) passNeg += F[np + i] >= threshold;
    result.hit = static_cast<double>(passPos) / np;
    result.fa = static_cast<double>(passNeg) / nn;
    if (result.fa <= plan.falseRate) break;
  }
  result.stage.threshold = threshold;
  // F already contains the base in a code stage but not in a window stage. Windows that fail the
  // new stage stay in the lists with their scores; dropping them is left to the caller.
  for (size_t i = 0; i < np; ++i) posBase[i] = plan.code ? F[i] : posBase[i] + F[i];
  for (size_t i = 0; i < nn; ++i) negBase[i] = plan.code ? F[np + i] : negBase[i] + F[np + i];
  return result;
}

void trainChoiceStages(const StagePlan (&plan)[fd::kAngleModels], double share, ChoiceSet& set,
                       const std::vector<const Window*> (&neg)[fd::kAngleModels],
                       std::vector<int> (&negBase)[fd::kAngleModels], StageResult (&out)[fd::kAngleModels]) {
  constexpr int A = fd::kAngleModels;
  constexpr double kOff = -HUGE_VAL;
  const size_t nu = set.windows.size();
  const Columns cu = columnsOf(set.windows, {}, true);
  Columns cns[A];
  for (int a = 0; a < A; ++a) cns[a] = columnsOf(neg[a], {}, true);
  int rounds = 0;
  for (int a = 0; a < A; ++a) {
    out[a] = StageResult{};
    rounds = std::max(rounds, plan[a].maxWeak);
  }
  // Exponents of the four parts of a class's loss; kOff leaves a window out of a part.
  std::vector<double> own(nu), rank(nu), other(nu), mined;
  std::vector<double> wp(nu), wn(nu);
  for (int t = 0; t < rounds; ++t) {
    for (int a = 0; a < A; ++a) {
      // A class sits out once it reaches its own cap, or throughout if it has under 50 negatives,
      // while the others continue. Classes take turns within a round, so each one's weights see
      // the scores just updated for those before it.
      if (t >= plan[a].maxWeak || neg[a].size() < 50) continue;
      const std::vector<int>& Fa = set.score[a];
      parallelFor(nu, [&](size_t i, int) {
        own[i] = rank[i] = other[i] = kOff;
        if (!set.alive[a][i]) return;
        const int y = set.label[i];
        if (y == a) {
          own[i] = -Fa[i] / kScoreScale;
          // The ranking exponent is the logarithm of a sum of exponentials, with the largest term
          // taken out to avoid overflow. For an own score of 64 and living rivals at 32 and 0, the
          // differences are -1 and -2, top is -1, and the result is -1 + ln(1 + exp(-1)), about
          // -0.69.
          double top = kOff, sum = 0;
          for (int c = 0; c < A; ++c) {
            if (c != a && set.alive[c][i]) top = std::max(top, (set.score[c][i] - Fa[i]) / kScoreScale);
          }
          // With no living rival there is nothing to rank against, so the window keeps only its
          // own cascade weight.
          if (top == kOff) return;
          for (int c = 0; c < A; ++c) {
            if (c != a && set.alive[c][i]) sum += std::exp((set.score[c][i] - Fa[i]) / kScoreScale - top);
          }
          rank[i] = top + std::log(sum);
        } else if (set.alive[y][i]) {
          // Another class's positive acts as a negative here only while its own class still
          // accepts it, and weighs more the closer this class's score comes to, or exceeds, that
          // of its own class.
          other[i] = (Fa[i] - set.score[y][i]) / kScoreScale;
        }
      });
      mined.resize(neg[a].size());
      for (size_t i = 0; i < mined.size(); ++i) mined[i] = negBase[a][i] / kScoreScale;
      // With share 0.4, each side gets 0.3 from the cascade loss and 0.2 from the ranking, so both
      // add up to a half unless a part has no windows.
      normalise(own, 0.5 * (1 - share));
      normalise(rank, 0.5 * share);
      normalise(other, 0.5 * share);
      normalise(mined, 0.5 * (1 - share));
      for (size_t i = 0; i < nu; ++i) wp[i] = own[i] + rank[i], wn[i] = other[i];

      const Columns& cn = cns[a];
      std::vector<double> z(kCodeCells);
      std::vector<Histogram> hist(kCodeCells);
      parallelFor(kCodeCells, [&](size_t f, int) {
        Histogram& h = hist[f];
        std::memset(&h, 0, sizeof(h));
        const uint8_t* cv = cu.code(static_cast<int>(f));
        for (size_t i = 0; i < nu; ++i) h.pos[cv[i]] += wp[i], h.neg[cv[i]] += wn[i];
        const uint8_t* nv = cn.code(static_cast<int>(f));
        for (size_t i = 0; i < cn.n; ++i) h.neg[nv[i]] += mined[i];
        z[f] = zOf(h);
      });
      const int f = static_cast<int>(std::min_element(z.begin(), z.end()) - z.begin());
      Weak best;
      codeCells(f, best);
      tableOf(hist[f], tablePrior(plan[a], nu + cn.n), plan[a].shrinkage, best);
      const uint8_t* cv = cu.code(f);
      // Every window of the set is scored, whatever its label or alive flag, because the other
      // classes' ranking terms read these scores.
      for (size_t i = 0; i < nu; ++i) set.score[a][i] += best.score[cv[i]];
      const uint8_t* nv = cn.code(f);
      for (size_t i = 0; i < cn.n; ++i) negBase[a][i] += best.score[nv[i]];
      out[a].stage.weak.push_back(best);
    }
  }
  // Each class's threshold keeps its share of its own positives that reached the stage.
  for (int a = 0; a < A; ++a) {
    if (out[a].stage.weak.empty()) {
      out[a].stage.threshold = kPassAll;
      continue;
    }
    std::vector<int> ps;
    for (size_t i = 0; i < nu; ++i) {
      if (set.label[i] == a && set.alive[a][i]) ps.push_back(set.score[a][i]);
    }
    // The threshold stays at the kPassAll it was initialised with, and the alive flags do not
    // change.
    if (ps.empty()) continue;
    const size_t drop = static_cast<size_t>((1.0 - plan[a].hitRate) * static_cast<double>(ps.size()));
    std::nth_element(ps.begin(), ps.begin() + drop, ps.end());
    const int threshold = ps[drop];
    size_t passPos = 0, passNeg = 0;
    for (size_t i = 0; i < nu; ++i) {
      const bool was = set.alive[a][i];
      // Flags are updated for windows of every label, since the next stage ranks only against
      // classes still alive. They change only after all classes are trained, so they stay fixed
      // during the boosting rounds.
      set.alive[a][i] = was && set.score[a][i] >= threshold;
      passPos += set.label[i] == a && set.alive[a][i];
    }
    for (int v : negBase[a]) passNeg += v >= threshold;
    out[a].stage.threshold = threshold;
    out[a].hit = static_cast<double>(passPos) / ps.size();
    out[a].fa = negBase[a].empty() ? 0.0 : static_cast<double>(passNeg) / negBase[a].size();
  }
}

}  // namespace lumesse::train

/*
 * Checks matrix inversion, transposition and least squares, then the similarity transform that is
 * fitted to point pairs, inverted, chained and used to sample an image. Many expected values are
 * worked out by hand from small inputs; where a short or vector path stands beside a plain one,
 * both run on the same input and must give identical results. Failure is tested as well: singular,
 * empty or not-a-number input has a fixed outcome, such as a false result, zeros written or
 * outputs left as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/FeatureCalculation.h"
#include "Landmark_Tracker/Src_PoseOverall/matrix.h"
#include "Landmark_Tracker/Src_PoseOverall/similarity.h"

namespace {

// The zero in the first place cannot serve as a pivot, so rows or columns must be exchanged and
// the exchanges undone in the result. The inverse of [0 2; 3 0] is [0 1/3; 1/2 0]; without the
// undoing, the entries would stand in the wrong places.
TEST(MatrixInverse, PivotsOnTheLargestEntryAndUndoesTheExchanges) {
  float a[4] = {0, 2, 3, 0};
  ASSERT_EQ(PRX13PT_MatrixInverse(a, 2, 2), 1);
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_FLOAT_EQ(a[1], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(a[2], 0.5f);
  EXPECT_EQ(a[3], 0.0f);
}

TEST(MatrixInverse, RandomMatrixTimesInverseIsIdentityAndSingularFails) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-3, 3);
  float a[36], inv[36], product[36];
  for (float& v : a) v = value(rng);
  // This overload writes to a separate matrix and must leave a intact, because the product below
  // needs the original.
  ASSERT_EQ(PRX13PT_MatrixInverse(a, inv, 6, 6), 1);
  PRX13PT_MatrixMulti(a, 6, 6, inv, 6, 6, product);
  // In a 6 x 6 matrix stored by rows the diagonal entries are 0, 7, 14 and so on, the multiples of
  // 7.
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(product[i], i % 7 == 0 ? 1.0f : 0.0f, 1e-4) << i;

  float flat[9] = {1, 2, 3, 2, 4, 6, 0, 0, 0};  // rank 1
  EXPECT_EQ(PRX13PT_MatrixInverse(flat, 3, 3), 0);
  float notSquare[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(PRX13PT_MatrixInverse(notSquare, 2, 3), 0);
}

// The short 2 x 2 path against the general elimination, bit for bit, on random matrices with the
// pivot in every place, ties, a zero, tiny and huge entries, singular ones and values that are not
// numbers; a failure must leave the same partly reduced matrix.
TEST(MatrixInverse, TwoByTwoEqualsTheGeneralEliminationBitForBit) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> value(-4, 4);
  const float nan = std::nanf(""), inf = INFINITY;
  // Chosen by hand: a zero in the pivot place, rank 1, all zero, ties for the largest entry,
  // entries below the normal float range (1e-41, 1e-39), NaN and infinity, products that overflow
  // (3e38 squared) and a negative zero.
  std::vector<std::vector<float>> cases = {{0, 2, 3, 0},
                                           {1, 2, 2, 4},
                                           {0, 0, 0, 0},
                                           {2, 2, 2, 2},
                                           {5, 1, 1, 5},
                                           {1e-41f, 0, 0, 1e-41f},
                                           {1, 1e-39f, 1e-39f, 1e-39f},
                                           {nan, 1, 2, 3},
                                           {1, 2, 3, nan},
                                           {inf, 1, 1, 1},
                                           {3e38f, 1, 1, 3e38f},
                                           {-0.0f, 1, 1, 0}};
  for (int i = 0; i < 4000; ++i) {
    std::vector<float> m(4);
    for (float& v : m) v = value(rng);
    if (i % 5 == 0) m[rng() % 4] = 0.0f;
    // This makes m[0] * m[3] equal m[1] * m[2] up to rounding. When the line before has set m[0]
    // to zero, the division gives an infinity, which is one more case worth comparing.
    if (i % 7 == 0) m[3] = m[1] * m[2] / m[0];  // (nearly) singular
    cases.push_back(m);
  }
  int mismatches = 0;
  for (const auto& m : cases) {
    float fast[4], general[4];
    int p[2], q[2];
    std::copy(m.begin(), m.end(), fast);
    std::copy(m.begin(), m.end(), general);
    const bool a = lumesse::invertInPlace(fast, 2, p, q);
    const bool b = lumesse::detail::invertByPivots(general, 2, p, q);
    // Bytes are compared because == would call 0 and -0 equal and a NaN different from itself. The
    // comparison also runs when both calls fail, so the partly reduced matrices must match too.
    if (a != b || std::memcmp(fast, general, sizeof(fast)) != 0) {
      ++mismatches;
      ADD_FAILURE() << m[0] << " " << m[1] << " " << m[2] << " " << m[3];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(MatrixTranspose, OutOfPlaceAndInPlace) {
  float a[6] = {1, 2, 3, 4, 5, 6};
  float b[6];
  EXPECT_EQ(PRX13PT_MatrixTranspose(a, 2, 3, b), 1);
  EXPECT_EQ(std::vector<float>(b, b + 6), (std::vector<float>{1, 4, 2, 5, 3, 6}));
  // A null target means in place: the same six floats are reordered from 2 x 3 to 3 x 2.
  EXPECT_EQ(PRX13PT_MatrixTranspose(a, 2, 3, nullptr), 1);
  EXPECT_EQ(std::vector<float>(a, a + 6), (std::vector<float>{1, 4, 2, 5, 3, 6}));
}

TEST(LeastSquares, RecoversALineAndGivesAZeroStepWhenSingular) {
  // y = 2 t - 1 at t = 0..4, columns [t, 1].
  float a[10], y[5], x[2];
  // Five equations for two unknowns, and the points lie exactly on the line, so the least squares
  // solution is the line itself with slope 2 and offset -1.
  for (int t = 0; t < 5; ++t) {
    a[2 * t] = static_cast<float>(t);
    a[2 * t + 1] = 1.0f;
    y[t] = 2.0f * t - 1.0f;
  }
  PRX13PT_CalLeastSquareResult(a, y, 5, 2, x);
  EXPECT_NEAR(x[0], 2.0f, 1e-5);
  EXPECT_NEAR(x[1], -1.0f, 1e-5);

  float flat[10] = {};  // a flat block: every gradient zero
  // Preset to 9 so that the zeros are known to have been written by the failing call. A caller
  // that adds x as a step then stays where it is.
  x[0] = x[1] = 9.0f;
  EXPECT_FALSE(lumesse::solveLeastSquares(flat, y, 5, 2, x));
  EXPECT_EQ(x[0], 0.0f);
  EXPECT_EQ(x[1], 0.0f);
  const float nan = std::nanf("");
  float poisoned[10] = {nan, 1, 0, 1, 1, 1, 2, 1, 3, 1};
  EXPECT_FALSE(lumesse::solveLeastSquares(poisoned, y, 5, 2, x));
  EXPECT_EQ(x[0], 0.0f);
}

// One transform to recover: u = a x - b y + tx, v = b x + a y + ty. The pair (a, b) is the scale
// times the cosine and sine of the turn, so the last case has scale 2 and a turn of 0.3 radians.
struct FitCase {
  const char* name;
  float a, b, tx, ty;
};

TEST(SimilarityFit, RecoversKnownTransforms) {
  const float xs[4] = {10, 40, 25, 5}, ys[4] = {12, 15, 50, 33};
  const float angle = 0.3f;
  const FitCase cases[] = {{"identity", 1, 0, 0, 0},
                           {"shift", 1, 0, 5, -3},
                           {"scale and turn", 2.0f * std::cos(angle), 2.0f * std::sin(angle), -7, 11}};
  for (const FitCase& c : cases) {
    float u[4], v[4];
    for (int i = 0; i < 4; ++i) {
      u[i] = c.a * xs[i] - c.b * ys[i] + c.tx;
      v[i] = c.b * xs[i] + c.a * ys[i] + c.ty;
    }
    float a, b, tx, ty;
    // The targets u, v come before the sources x, y. Passing them the other way round would give
    // the inverse transform.
    PRX13PT_CalAffineTransformData_float(u, v, const_cast<float*>(xs), const_cast<float*>(ys), 4, a, b, tx,
                                         ty);
    EXPECT_NEAR(a, c.a, 1e-5) << c.name;
    EXPECT_NEAR(b, c.b, 1e-5) << c.name;
    EXPECT_NEAR(tx, c.tx, 1e-3) << c.name;
    EXPECT_NEAR(ty, c.ty, 1e-3) << c.name;
  }
}

TEST(SimilarityFit, DegeneratePointsFail) {
  const VLPRX13PT_KEY_POINT_2D same[3] = {{4, 4}, {4, 4}, {4, 4}};
  const VLPRX13PT_KEY_POINT_2D target[3] = {{1, 2}, {3, 4}, {5, 6}};
  // Preset to 7 so that a write on failure would show. Coinciding sources have no spread, so no
  // scale or turn can be derived from them, and zero points give nothing to fit.
  lumesse::Similarity t{7, 7, 7, 7};
  EXPECT_FALSE(lumesse::fitSimilarity(target, same, 3, t));
  EXPECT_FALSE(lumesse::fitSimilarity(target, same, 0, t));
  EXPECT_EQ(t.a, 7.0f);  // untouched
  // All targets equal: the fit is a zero scale, which is no transform either; nor is a scale so
  // small (targets a 1e-21 copy of the sources) that the inverse is not finite.
  EXPECT_FALSE(lumesse::fitSimilarity(same, target, 3, t));
  VLPRX13PT_KEY_POINT_2D tiny[3];
  // A scale of 1e-21 has a square of 1e-42, below the smallest normal float of about 1.2e-38,
  // although the scale itself is not zero. A test for zero scale alone would let it through.
  for (int i = 0; i < 3; ++i) tiny[i] = {target[i].x * 1e-21f, target[i].y * 1e-21f};
  EXPECT_FALSE(lumesse::fitSimilarity(tiny, target, 3, t));

  float u[3] = {1, 1, 1}, v[3] = {1, 1, 1}, x[3] = {2, 2, 2}, y[3] = {3, 3, 3};
  // Unlike fitSimilarity, this call reports failure through its outputs: the preset 5s have to be
  // replaced by zeros.
  float a = 5, b = 5, tx = 5, ty = 5;
  PRX13PT_CalAffineTransformData_float(u, v, x, y, 3, a, b, tx, ty);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(tx, 0.0f);
  EXPECT_EQ(ty, 0.0f);
}

TEST(SimilarityAlgebra, InverseAndComposition) {
  float ai, bi, txi, tyi;
  // The transform is u = 2 x + 10, so its inverse is x = 0.5 u - 5.
  PRX13PT_CalAffineTransInv(2, 0, 10, 0, ai, bi, txi, tyi);
  EXPECT_EQ(ai, 0.5f);
  EXPECT_EQ(bi, 0.0f);
  EXPECT_EQ(txi, -5.0f);
  EXPECT_EQ(tyi, 0.0f);

  const lumesse::Similarity t{1.2f, -0.4f, 3, 8}, t2{0.7f, 0.2f, -5, 2};
  // compose(t, t2) applies t2 first and t second, as the chained expression below shows. Rotation
  // and shift do not commute, so the order of the arguments matters.
  const lumesse::Similarity both = lumesse::compose(t, t2);
  const lumesse::Similarity back = lumesse::inverse(t);
  const VLPRX13PT_KEY_POINT_2D p{13.5f, -4.25f};
  const VLPRX13PT_KEY_POINT_2D direct = both.apply(p), chained = t.apply(t2.apply(p));
  EXPECT_NEAR(direct.x, chained.x, 1e-4);
  EXPECT_NEAR(direct.y, chained.y, 1e-4);
  const VLPRX13PT_KEY_POINT_2D round = back.apply(t.apply(p));
  EXPECT_NEAR(round.x, p.x, 1e-4);
  EXPECT_NEAR(round.y, p.y, 1e-4);
}

TEST(Warp, SamplesBilinearlyAndNeedsBothNeighbours) {
  // src(x, y) = 10 x + y on 6 x 5: bilinear sampling of a linear image is exact.
  uint8_t src[30];
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) src[y * 6 + x] = static_cast<uint8_t>(10 * x + y);
  uint8_t dst[4 * 3];
  // Half-pixel steps from (0.5, 1): columns reach x = 2 at c = 3.
  PRX13PT_AffineTransformImage_Sam_Bilinear(0.5f, 0, 0.5f, 1, dst, 3, 4, src, 5, 6);
  // Heights precede widths in the call: 3 rows of 4 from 5 rows of 6. At r = 1, c = 2 the source
  // point is (1.5, 1.5), worth 15 + 1.5 = 16.5, and adding 0.5 before the cut gives 17.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(dst[r * 4 + c], static_cast<int>(10 * (0.5f + 0.5f * c) + (1 + 0.5f * r) + 0.5f))
          << r << "," << c;

  // A source point on the last column or row (or beyond, or not a number) writes 0.
  uint8_t one;
  // x = 5 is the last of six columns, and its right neighbour would be column 6. The next call
  // does the same with the last row, y = 4.
  PRX13PT_AffineTransformImage_Sam_Bilinear(1, 0, 5, 0, &one, 1, 1, src, 5, 6);
  EXPECT_EQ(one, 0);
  PRX13PT_AffineTransformImage_Sam_Bilinear(1, 0, 4.99f, 4, &one, 1, 1, src, 5, 6);
  EXPECT_EQ(one, 0);
  PRX13PT_AffineTransformImage_Sam_Bilinear(1, 0, std::nanf(""), 0, &one, 1, 1, src, 5, 6);
  EXPECT_EQ(one, 0);
  // The point lies between columns 4 and 5 and rows 3 and 4, the last neighbours that exist, so it
  // is still sampled.
  PRX13PT_AffineTransformImage_Sam_Bilinear(1, 0, 4.5f, 3.5f, &one, 1, 1, src, 5, 6);
  EXPECT_EQ(one, 49);  // 45 + 3.5 rounded

  // A source of no pixels (sizes down to the least int) has no neighbours: 0, nothing read.
  for (const int size : {0, -1, -5, INT_MIN + 1, INT_MIN}) {
    // A bound such as size - 2 overflows an int for INT_MIN and INT_MIN + 1, so sizes without
    // pixels must be caught before that arithmetic. The preset 7 shows whether zeros are really
    // written.
    uint8_t out[4] = {7, 7, 7, 7};
    PRX13PT_AffineTransformImage_Sam_Bilinear(1, 0, 0, 0, out, 2, 2, src, size, size);
    for (const uint8_t v : out) EXPECT_EQ(v, 0) << size;
  }
}

TEST(Warp, VectorRowsEqualThePlainDefinition) {
  // Odd sizes, tiny sources, transforms that cross every edge (and one that is not a number), and
  // half-pixel shifts whose values fall halfway between two integers.
  std::mt19937 rng(5);
  // The struct lists widths before heights, while warpBilinear and warpPixel take the height
  // first. The 2 x 2 source has a single group of four neighbours, and the identity on 80 x 80
  // must give zeros in its last row and column.
  const struct {
    int srcW, srcH, dstW, dstH;
    lumesse::Similarity t;
  } cases[] = {
      {37, 29, 13, 11, {0.9f, 0.3f, 4.5f, -2.0f}},   {5, 4, 31, 7, {0.2f, -0.1f, 0.3f, 0.7f}},
      {3, 3, 9, 9, {0.3f, 0.0f, 0.0f, 0.0f}},        {80, 80, 80, 80, {1.0f, 0.0f, 0.0f, 0.0f}},
      {64, 48, 33, 17, {-1.7f, 0.6f, 70.0f, 10.0f}}, {200, 150, 128, 128, {1.31f, -0.27f, 40.2f, 30.9f}},
      {16, 16, 40, 40, {0.4f, 0.4f, -5.0f, 0.1f}},   {20, 20, 24, 3, {std::nanf(""), 0.0f, 1.0f, 1.0f}},
      {2, 2, 9, 5, {0.1f, 0.05f, 0.0f, 0.0f}},       {12, 9, 11, 8, {1.0f, 0.0f, 0.5f, 0.5f}}};
  for (const auto& c : cases) {
    std::vector<uint8_t> src(c.srcW * c.srcH), dst(c.dstW * c.dstH);
    for (uint8_t& v : src) v = static_cast<uint8_t>(rng());
    // The row code is compared with the one-pixel function at each target position, so a vector
    // that runs over an edge or a leftover column has to follow the same rules as the plain code.
    lumesse::warpBilinear(c.t, dst.data(), c.dstH, c.dstW, src.data(), c.srcH, c.srcW);
    for (int r = 0; r < c.dstH; ++r)
      for (int col = 0; col < c.dstW; ++col)
        ASSERT_EQ(dst[r * c.dstW + col], lumesse::detail::warpPixel(c.t, r, col, src.data(), c.srcH, c.srcW))
            << c.srcW << "x" << c.srcH << " at " << r << "," << col;
  }
}

}  // namespace

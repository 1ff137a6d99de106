// Colour-histogram skin model: quantisation with counting, smoothed per-bin probability, lookup.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "beauty/skin/skin_detect.h"
#include "common/parallel_bands.h"

namespace {

// Learns which colours are skin in one frame and scores the face box with the result.
// ResizeQuantizYUV420 samples the box and counts each coarse colour as skin or non-skin according
// to the initial mask; the 4:4:4 and 4:2:2 variants only sample and leave the counts alone.
// Cal_Array3Non smooths both histograms through a 3-D integral cube and overwrites skinHist with a
// lookup table, which ProbSkin3 then reads for each sample. The order is therefore count, build,
// look up, and a second build needs fresh counts first.
constexpr int kSkinSample = 255;    // initial-mask value of certain skin
constexpr int kNonSkinBelow = 100;  // initial-mask values below count as non-skin
constexpr int kConfident = 128;     // lookup values above count for the brightness band

// Gives 8 brightness levels and 64 levels for each chroma value, matching the histogram's
// dimensions. Y 200, V 150, U 110 becomes (6, 37, 27).
inline void quantise(uint8_t* q, int Y, int V, int U) {
  q[0] = static_cast<uint8_t>(Y >> 5);
  q[1] = static_cast<uint8_t>(V >> 2);
  q[2] = static_cast<uint8_t>(U >> 2);
}

}  // namespace

void SKINDETECTBLOCK::ResizeQuantizYUV420(uint8_t* frame, uint8_t* quantised, uint8_t* luma,
                                          cv::Mat& initialMask) {
  std::memset(skinHist, 0, sizeof(skinHist));
  std::memset(nonSkinHist, 0, sizeof(nonSkinHist));
  const int s = scale;
  for (int Y = roiTop; Y < roiBottom; ++Y) {
    // The half-step offset samples near the middle of each s x s block: with s = 4, X = 10 reads
    // column 42.
    const uint8_t* src = frame + static_cast<size_t>(s * Y + s / 2) * frameWidth + s / 2;
    const uint8_t* m = initialMask.ptr<uint8_t>(Y);
    for (int X = roiLeft; X < roiRight; ++X) {
      const size_t g = boxIndex(X, Y);
      const int y = src[s * X];
      const size_t c = chromaIndex(X, Y);
      luma[g] = static_cast<uint8_t>(y);
      uint8_t* q = quantised + 3 * g;
      quantise(q, y, frame[c], frame[c + 1]);
      // Mask values from 100 to 254 are undecided and go into neither histogram.
      if (m[X] == kSkinSample) {
        ++skinHist[q[0]][q[1]][q[2]];
      } else if (m[X] < kNonSkinBelow) {
        ++nonSkinHist[q[0]][q[1]][q[2]];
      }
    }
  }
}

void SKINDETECTBLOCK::ResizeQuantizYUV444(uint8_t* frame, uint8_t* quantised, uint8_t* luma) {
  const int s = scale;
  for (int Y = roiTop; Y < roiBottom; ++Y) {
    for (int X = roiLeft; X < roiRight; ++X) {
      const size_t g = boxIndex(X, Y);
      const size_t p = static_cast<size_t>(s * Y + s / 2) * frameWidth + (s * X + s / 2);
      const uint8_t* b = frame + 3 * p;
      luma[g] = b[0];
      quantise(quantised + 3 * g, b[0], b[1], b[2]);
    }
  }
}

void SKINDETECTBLOCK::ResizeQuantizYUV422(uint8_t* frame, uint8_t* quantised, uint8_t* luma) {
  const int s = scale;
  for (int Y = roiTop; Y < roiBottom; ++Y) {
    for (int X = roiLeft; X < roiRight; ++X) {
      const size_t g = boxIndex(X, Y);
      const int xs = s / 2 + s * X, ys = s / 2 + s * Y;
      const size_t p = static_cast<size_t>(ys) * frameWidth + xs;
      // Four bytes hold two pixels as Y, V, Y, U. Luma comes from the exact row, but ys / 2 times
      // two rows of bytes takes chroma from the even row at or above it: ys = 7 reads chroma in
      // row 6.
      const uint8_t* group =
          frame + 4 * (static_cast<size_t>(xs / 2) + static_cast<size_t>(ys / 2) * frameWidth);
      luma[g] = frame[2 * p];
      quantise(quantised + 3 * g, frame[2 * p], group[1], group[3]);
    }
  }
}

void VEKT_IntegralImage(int* src, int width, int height, int* dst, int pad, int) {
  if (width < 0 || height < 0 || pad < 0) return;  // no table of that shape
  // An even pad is raised to the next odd one, so dst needs (height + p) x (width + p) entries for
  // the raised value.
  const int p = pad % 2 == 0 ? pad + 1 : pad;
  // At least one leading row and column stay zero, so the first source row can add the row above
  // without a special case. Pad 3 gives two leading zeros and one trailing copy.
  const int lead = p / 2 + 1, trail = p / 2;
  const int stride = width + p;
  std::fill(dst, dst + static_cast<size_t>(height + p) * stride, 0);
  for (int r = 0; r < height; ++r) {
    int* row = dst + static_cast<size_t>(r + lead) * stride;
    const int* above = row - stride;
    const int* in = src + static_cast<size_t>(r) * width;
    int running = 0;
    for (int c = 0; c < width; ++c) {
      running += in[c];
      row[c + lead] = above[c + lead] + running;
    }
    // Repeating the last sum lets a window that reaches past the right edge read a valid total;
    // the rows below the image do the same.
    for (int t = 0; t < trail; ++t) row[lead + width + t] = row[lead + width - 1];
  }
  for (int t = 0; t < trail; ++t) {
    std::memcpy(dst + static_cast<size_t>(lead + height + t) * stride,
                dst + static_cast<size_t>(lead + height - 1) * stride, sizeof(int) * stride);
  }
}

void VEKT_compute_3D_integral_cube(int* src, int* dst, int width, int height, int depth, int pad, int) {
  if (width < 0 || height < 0 || depth < 0 || pad < 0) return;
  const int p = pad % 2 == 0 ? pad + 1 : pad;
  const int lead = p / 2 + 1, trail = p / 2;
  // Each 2-D table is built with pad 3, whatever the cube's pad (only pad 3 is used). The planes of
  // a smaller pad are too small for such a table: each keeps the table's first entries that fit.
  constexpr int kPlanePad = 3;
  const size_t planeSize = static_cast<size_t>(height + p) * (width + p);
  std::vector<int> wide;
  if (p < kPlanePad) wide.resize(static_cast<size_t>(height + kPlanePad) * (width + kPlanePad));
  std::fill(dst, dst + planeSize * (depth + p), 0);
  for (int k = 0; k < depth; ++k) {
    int* plane = dst + planeSize * (lead + k);
    int* const table = wide.empty() ? plane : wide.data();
    VEKT_IntegralImage(src + static_cast<size_t>(k) * width * height, width, height, table, kPlanePad, 0);
    if (table != plane) std::copy(table, table + planeSize, plane);
    // Adding the previous plane turns separate 2-D tables into sums over depth as well, so planes
    // must be built in ascending order.
    if (k > 0) {
      const int* before = plane - planeSize;
      for (size_t i = 0; i < planeSize; ++i) plane[i] += before[i];
    }
  }
  for (int t = 0; t < trail; ++t) {
    std::memcpy(dst + planeSize * (lead + depth + t), dst + planeSize * (lead + depth - 1),
                sizeof(int) * planeSize);
  }
}

namespace {

constexpr int kPadded = SKINDETECTBLOCK::kChromaBins + 3;  // 67
constexpr int kPaddedPlane = kPadded * kPadded;

// 27 times the mean over the 3 x 3 x 3 neighbourhood of every bin (cut at the table's border).
void neighbourhoodMeans(const int32_t (*hist)[64][64], std::vector<int>& cube, std::vector<int>& out) {
  VEKT_compute_3D_integral_cube(const_cast<int*>(&hist[0][0][0]), cube.data(), 64, 64, 8, 3, 0);
  auto I = [&](int z, int y, int x) { return cube[static_cast<size_t>(z) * kPaddedPlane + y * kPadded + x]; };
  // Indexed by how many axes lie at the table's border; each one cuts the window from 3 bins to 2,
  // so a corner bin has 2 x 2 x 2 = 8 neighbours.
  static constexpr int kDivisor[4] = {27, 18, 12, 8};
  for (int z = 0; z < 8; ++z) {
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        // Eight corner reads give the sum over z-1..z+1, y-1..y+1 and x-1..x+1. With two leading
        // zeros, index x + 3 holds the sum through source bin x + 1 and index x the sum through x
        // - 2.
        const int S = I(z + 3, y + 3, x + 3) - I(z + 3, y + 3, x) - I(z + 3, y, x + 3) + I(z + 3, y, x) -
                      I(z, y + 3, x + 3) + I(z, y + 3, x) + I(z, y, x + 3) - I(z, y, x);
        const int n = (z == 0 || z == 7) + (y == 0 || y == 63) + (x == 0 || x == 63);
        // Scaling by 27 keeps fractions of the mean in integers: a corner sum of 16 over 8 bins is
        // a mean of 2 and is stored as 54.
        out[(z * 64 + y) * 64 + x] = static_cast<int>(int64_t{27} * S / kDivisor[n]);
      }
    }
  }
}

}  // namespace

void SKINDETECTBLOCK::Cal_Array3Non(uint8_t*, cv::Mat&) {
  std::vector<int> skin(8 * 64 * 64), non(8 * 64 * 64);
  // The two tables' means are independent: they are made at once, each in a cube allocated here
  // (a lane must not run out of memory).
  std::vector<int> cubes[2] = {std::vector<int>(static_cast<size_t>(11) * kPaddedPlane),
                               std::vector<int>(static_cast<size_t>(11) * kPaddedPlane)};
  lumesse::forEachLane(2, [&](int lane) {
    neighbourhoodMeans(lane == 0 ? skinHist : nonSkinHist, cubes[lane], lane == 0 ? skin : non);
  });
  int maxSkin = *std::max_element(skin.begin(), skin.end());
  int maxNon = *std::max_element(non.begin(), non.end());
  // An empty histogram has only zero means; a divisor of 1 keeps its scores at zero instead of
  // dividing by zero.
  if (maxSkin == 0) maxSkin = 1;
  if (maxNon == 0) maxNon = 1;
  // The lookup replaces the skin counts in place, which works because both sets of means are
  // already in their own buffers.
  int32_t* table = &skinHist[0][0][0];
  // A score times 255 passes 32 bits once a bin's neighbourhood holds some 2.5 million samples.
  for (size_t i = 0; i < skin.size(); ++i) {
    const int ps = static_cast<int>(int64_t{skin[i]} * 255 / maxSkin);
    const int pn = static_cast<int>(int64_t{non[i]} * 255 / maxNon);
    // Each score is relative to its own histogram's peak. Scores 60 against 40 give 255, 30
    // against 10 give 150, and 30 against 80 give 15. A tie takes the last branch, so a colour
    // never seen near either class gets 0.
    table[i] = ps > pn ? (ps > 50 ? 255 : 150) : ps / 2;
  }
}

void SKINDETECTBLOCK::ProbSkin3(uint8_t* quantised, cv::Mat& skinProbability, int& brightnessBand) {
  brightnessBand = 0;
  long sum = 0, count = 0;
  for (int Y = roiTop; Y < roiBottom; ++Y) {
    uint8_t* out = skinProbability.ptr<uint8_t>(Y);
    for (int X = roiLeft; X < roiRight; ++X) {
      const uint8_t* q = quantised + 3 * boxIndex(X, Y);
      const int v = skinHist[q[0]][q[1]][q[2]];
      // A zero score leaves the output pixel as it was, so the caller's earlier mask content
      // remains there.
      if (v == 0) continue;
      out[X] = static_cast<uint8_t>(v);
      // Only 150 and 255 pass, the bins where skin outscored non-skin, since the halved scores end
      // at 127.
      if (v > kConfident) {
        sum += q[0];
        ++count;
      }
    }
  }
  // The band is the mean brightness level, from 0 to 7, rounded down: a sum of 17 over 4 samples
  // gives 4. With no confident sample it stays 0, the same value as the darkest band.
  if (count > 0) brightnessBand = static_cast<int>(sum / count);
}

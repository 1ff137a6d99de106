// Blemish spots: pixels clearly darker than their 5 x 5 neighbourhood, traced as short outlines.
#include <array>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "beauty/skin/skin_common.h"
#include "beauty/skin/skin_detect.h"

namespace {

// Longest outline kept by a walk. Size limits n passed to Detect_Spot and DelSmall reject long
// outlines only up to this value, since walk.count cannot pass 999.
constexpr int kWalkCapacity = 999;
// The closing zero follows the last pair, so spotList needs room for 199 ints.
constexpr int kMaxSpotValues = 198;  // 99 (x, y) pairs
// Darkness is stored as ten times the difference in luma, so the first difference to pass is 13
// (130); 12 gives 120 and fails.
constexpr int kCandidate = 128;      // darkness above this marks a candidate
constexpr int kConfidentSkin = 240;  // below this a pixel is marked as not confident skin

// One connected outline, walked depth first.
struct Walk {
  // Entries from count onwards are stale, which lets one Walk be reused for many outlines without
  // clearing the arrays.
  int count = 0;
  std::array<int, kWalkCapacity> columns{};
  std::array<int, kWalkCapacity> rows{};
};

// The inner outline of the marked regions of D: D minus its 3 x 3 elliptic erosion, inside the
// one-pixel frame of the image.
cv::Mat innerOutline(const cv::Mat& D) {
  cv::Mat E;
  cv::erode(D, E, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)), cv::Point(-1, -1), 1,
            cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  // The erosion is at most D at every pixel, so the subtraction cannot wrap. The outermost rows
  // and columns keep the eroded value instead of a difference; the callers' loops and Check_Neigh
  // stay off them.
  for (int r = 1; r < D.rows - 1; ++r) {
    const uint8_t* d = D.ptr<uint8_t>(r);
    uint8_t* e = E.ptr<uint8_t>(r);
    for (int c = 1; c < D.cols - 1; ++c) e[c] = static_cast<uint8_t>(d[c] - e[c]);
  }
  return E;
}

}  // namespace

// Mean luma around a pixel minus its own luma, from summed tables of luma and of pixel counts. The
// result is indexed from the region's corner, while initialMask is indexed from the plane's, hence
// the roiTop and roiLeft offsets.
cv::Mat SKINDETECTBLOCK::Integral_degree(uint8_t* luma, cv::Mat& initialMask, int k, int) {
  const int W = roiRight - roiLeft, H = roiBottom - roiTop;
  auto g = [&](int r, int c) { return boxIndex(roiLeft + c, roiTop + r); };
  std::vector<float> sum(static_cast<size_t>(W) * H, 0.0f), cnt(static_cast<size_t>(W) * H, 0.0f);
  auto at = [&](std::vector<float>& t, int r, int c) -> float& { return t[static_cast<size_t>(r) * W + c]; };
  // Row 0 and column 0 stay zero in both tables and serve as their border, so the region's first
  // row and column add nothing to any mean.
  for (int r = 1; r < H; ++r) {
    double running = 0.0;
    for (int c = 1; c < W; ++c) {
      running += luma[g(r, 1 + (c - 1))];
      at(sum, r, c) = static_cast<float>(static_cast<double>(at(sum, r - 1, c)) + running);
      at(cnt, r, c) = static_cast<float>(static_cast<double>(at(cnt, r - 1, c)) + c);
    }
  }
  cv::Mat D = cv::Mat::zeros(H, W, CV_8UC1);
  for (int r = 0; r < H; ++r) {
    const uint8_t* m = initialMask.ptr<uint8_t>(roiTop + r) + roiLeft;
    uint8_t* out = D.ptr<uint8_t>(r);
    for (int c = 0; c < W; ++c) {
      if (m[c] != 255) continue;
      // r0 and c0 lie one before the window, as table differences need. With k = 4 and r = 10 they
      // give r0 = 7 and r1 = 12, that is rows 8 to 12.
      const int r0 = std::max(r - k / 2 - 1, 0), r1 = std::min(r + k / 2, H - 1);
      const int c0 = std::max(c - k / 2 - 1, 0), c1 = std::min(c + k / 2, W - 1);
      // A window that ends where it starts has no pixels; one that ends before (k below -1) is no
      // window and may lie beyond the tables.
      if (r1 <= r0 || c1 <= c0) continue;
      const float s = ((at(sum, r1, c1) - at(sum, r1, c0)) - at(sum, r0, c1)) + at(sum, r0, c0);
      const float n = ((at(cnt, r1, c1) - at(cnt, r1, c0)) - at(cnt, r0, c1)) + at(cnt, r0, c0);
      if (!(n > 0.0f)) continue;  // a window without pixels
      const int d = static_cast<int>(static_cast<double>(s) / static_cast<double>(n) - luma[g(r, c)]);
      // 26 would give 260, beyond a byte, so it saturates. A mean of 120 around a pixel of 107
      // gives d = 13 and stores 130; pixels no darker than their surroundings store 0.
      out[c] = d >= 26 ? 255 : d >= 1 ? static_cast<uint8_t>(10 * d) : 0;
    }
  }
  return D;
}

// The caller must already have cleared the start pixel, stored it as entry 0 and set count to 1;
// otherwise the walk could enter it again from a neighbour. The visiting order matters: DelSmall
// uses the entries as polygon vertices and Detect_Spot settles ties by it.
void SKINDETECTBLOCK::Check_Neigh(int r, int c, cv::Mat& image, int& count, int* columns, int* rows) {
  // Depth-first walk with an explicit stack: the same visiting order and entries as recursion.
  static constexpr int kDr[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr int kDc[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  struct Frame {
    int r, c, next;
  };
  std::vector<Frame> stack;
  stack.push_back({r, c, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == 8) {
      stack.pop_back();
      continue;
    }
    const int nr = f.r + kDr[f.next], nc = f.c + kDc[f.next];
    // Advance before the push below, which may reallocate the stack and leave f dangling.
    ++f.next;
    if (nr < 2 || nr >= image.rows - 1 || nc < 2 || nc >= image.cols - 1) continue;
    uint8_t& v = image.at<uint8_t>(nr, nc);
    if (v == 0) continue;
    // Clearing on entry keeps a pixel from being visited twice and so ends the walk. At full
    // capacity the pixel is still cleared, but it is neither recorded nor walked from.
    v = 0;
    if (count < kWalkCapacity) {
      columns[count] = nc;
      rows[count] = nr;
      ++count;
      stack.push_back({nr, nc, 0});
    }
  }
}

void SKINDETECTBLOCK::Detect_Spot(cv::Mat& skinProbability, int n, cv::Mat& initialMask, uint8_t* luma,
                                  int* spotList) {
  const int W = roiRight - roiLeft, H = roiBottom - roiTop;
  const int s = scale;
  cv::Mat D = Integral_degree(luma, initialMask, 4, 128);
  for (int r = 0; r < H; ++r) {
    const uint8_t* p = skinProbability.ptr<uint8_t>(roiTop + r) + roiLeft;
    uint8_t* d = D.ptr<uint8_t>(r);
    for (int c = 0; c < W; ++c) {
      // Darkness and weak skin probability merge into one binary mask, so a dark spot touching a
      // non-skin area shares its outline and may become too long to count.
      d[c] = (d[c] > kCandidate || p[c] < kConfidentSkin) ? 255 : 0;
    }
  }
  cv::Mat E = innerOutline(D);
  // box is a view, so the erosion changes the caller's initialMask. It has to follow
  // Integral_degree, which reads the uneroded mask. The eroded mask limits where walks start, not
  // where they go.
  cv::Mat box = initialMask(scaledBox());
  cv::erode(box, box, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7)), cv::Point(-1, -1), 1,
            cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  int k = 0;
  Walk walk;
  for (int r = 1; r < H - 1; ++r) {
    const uint8_t* m = box.ptr<uint8_t>(r);
    for (int c = 1; c < W - 1; ++c) {
      if (m[c] != 255 || E.at<uint8_t>(r, c) == 0) continue;
      E.at<uint8_t>(r, c) = 0;
      walk.count = 1;
      walk.columns[0] = c;
      walk.rows[0] = r;
      Check_Neigh(r, c, E, walk.count, walk.columns.data(), walk.rows.data());
      // Tested after the walk, so a rejected outline is already erased and its visited pixels do
      // not start new walks.
      if (k >= kMaxSpotValues || walk.count >= n) continue;
      int best = 0;
      for (int i = 1; i < walk.count; ++i) {
        // The strict comparison keeps the earliest of equally dark pixels.
        if (luma[boxIndex(roiLeft + walk.columns[i], roiTop + walk.rows[i])] <
            luma[boxIndex(roiLeft + walk.columns[best], roiTop + walk.rows[best])]) {
          best = i;
        }
      }
      // Back to full scale at the middle of the scaled pixel, measured from the region's corner:
      // column 10 at scale 4 gives 42.
      spotList[k] = walk.columns[best] * s + s / 2;
      spotList[k + 1] = walk.rows[best] * s + s / 2;
      k += 2;
    }
  }
  // Ends the list. Recorded columns are at least 1, so with a positive scale no real x value is 0.
  spotList[k] = 0;
}

// Fills small patches of weak skin probability with 255. Size is judged by the number of outline
// pixels, not by area; outlines of n or more leave the plane as it was.
void SKINDETECTBLOCK::DelSmall(cv::Mat& plane, int n) {
  const int W = roiRight - roiLeft, H = roiBottom - roiTop;
  if (W <= 0 || H <= 0) return;
  // The marks are taken from the plane before any filling, so a filled patch does not alter the
  // outlines still to be walked.
  cv::Mat Z(H, W, CV_8UC1);
  for (int r = 0; r < H; ++r) {
    const uint8_t* p = plane.ptr<uint8_t>(roiTop + r) + roiLeft;
    uint8_t* z = Z.ptr<uint8_t>(r);
    for (int c = 0; c < W; ++c) z[c] = p[c] < kConfidentSkin ? 255 : 0;
  }
  cv::Mat E = innerOutline(Z);
  Walk walk;
  for (int r = 1; r < H - 1; ++r) {
    for (int c = 1; c < W - 1; ++c) {
      if (E.at<uint8_t>(r, c) == 0) continue;
      E.at<uint8_t>(r, c) = 0;
      walk.count = 1;
      walk.columns[0] = c;
      walk.rows[0] = r;
      Check_Neigh(r, c, E, walk.count, walk.columns.data(), walk.rows.data());
      if (walk.count >= n) continue;
      std::vector<cv::Point> poly(walk.count);
      // Walk entries are relative to the region, while the polygon is drawn in the whole plane.
      for (int i = 0; i < walk.count; ++i) poly[i] = {roiLeft + walk.columns[i], roiTop + walk.rows[i]};
      lumesse::fillPolygon(plane, poly, 255);
    }
  }
}

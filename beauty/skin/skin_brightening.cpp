/*
 * Collects, for a whole frame, how much luma each skin pixel gains, and adds it in one pass. Init
 * clears the map and builds the level's table; SetValuesOfFace then turns one face's skin mask
 * into amounts and merges them into the map; AddValuesOfAllFace finally adds the map to the frame.
 * The amounts depend on the frame's current luma, so all faces have to be merged before the
 * addition. Masks may be smaller than the frame by a whole factor s, and the amounts are scaled up
 * to frame size before merging.
 */
#include "beauty/skin/skin_brightening.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "beauty/skin/skin_common.h"
#include "beauty/skin/skin_kernels.h"
#include "common/face_records.h"
#include "common/int_range.h"
#include "common/parallel_bands.h"

using lumesse::kSkinLogTag;

namespace {

// Gain by luma: zero at both ends, so black and white stay put, with a peak of 640 at luma 138 to
// 141.
constexpr int kBrighteningBaseCurve[256] = {
    0,   0,   0,   4,   6,   9,   12,  15,  17,  20,  23,  26,  29,  32,  32,  32,  35,  38,  41,  44,
    47,  49,  52,  55,  58,  61,  67,  70,  73,  76,  79,  81,  84,  87,  90,  93,  99,  102, 105, 108,
    111, 113, 116, 122, 128, 134, 140, 143, 145, 148, 154, 160, 166, 172, 175, 177, 183, 189, 195, 201,
    207, 212, 218, 224, 230, 236, 244, 250, 256, 262, 268, 276, 282, 288, 294, 300, 308, 314, 320, 326,
    332, 340, 346, 352, 358, 367, 375, 381, 387, 393, 401, 410, 416, 422, 428, 436, 442, 448, 454, 460,
    468, 474, 480, 486, 492, 500, 506, 512, 518, 524, 529, 535, 541, 547, 553, 559, 561, 564, 570, 576,
    582, 588, 591, 593, 596, 599, 602, 605, 611, 614, 617, 620, 623, 625, 628, 631, 634, 637, 640, 640,
    640, 640, 637, 634, 631, 628, 625, 623, 620, 617, 614, 608, 602, 599, 596, 593, 588, 582, 576, 570,
    564, 559, 553, 547, 541, 535, 529, 524, 518, 512, 506, 500, 495, 489, 483, 477, 471, 465, 463, 460,
    454, 448, 442, 436, 433, 431, 425, 419, 413, 407, 401, 399, 393, 387, 381, 375, 369, 364, 358, 352,
    346, 337, 329, 323, 317, 308, 300, 291, 285, 276, 268, 259, 253, 244, 236, 227, 221, 212, 204, 195,
    189, 180, 172, 163, 157, 148, 140, 131, 125, 119, 113, 105, 99,  93,  87,  81,  79,  73,  67,  61,
    55,  49,  47,  41,  35,  29,  23,  17,  15,  12,  9,   6,   4,   0,   0,   0};

constexpr int kThreshold = 128;
constexpr int kBlur = 11;
constexpr int kFadeStep = 8;

// A non-empty region that lies inside a cols x rows plane.
bool inside(const cv::Rect_<int>& r, int cols, int rows) {
  // Sizes are subtracted from the plane rather than added to the corner, so a large corner cannot
  // overflow the test.
  return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x <= cols - r.width &&
         r.y <= rows - r.height;
}

}  // namespace

SkinBrightening::SkinBrightening()
    : frame(nullptr), width(0), height(0), mode(2), step(1), level(0), table{}, initialised(0) {}

SkinBrightening::~SkinBrightening() = default;

// A negative argument means the stored level, so Init has to set level before it calls this. An
// inactive level fills the table with zeros, which makes every amount 0.
void SkinBrightening::Set_LUT(int lvl) {
  const int l = lvl < 0 ? level : lvl;
  for (int i = 0; i < 256; ++i) table[i] = levelActive(l) ? l * kBrighteningBaseCurve[i] : 0;
}

void SkinBrightening::Init(unsigned char* f, int w, int h, int lvl, int m, unsigned char* buffer) {
  if (!f || w < 1 || h < 1 || !levelActive(lvl)) {
    initialised = 0;
    return;
  }
  frame = f;
  width = w;
  height = h;
  mode = m;
  level = lvl;
  initialised = 1;
  step = lumesse::lumaStepOfMode(m, step);
  Set_LUT(-1);
  if (buffer) {
    // The matrix only wraps the caller's buffer: it must hold w * h bytes and outlive the use of
    // the map.
    map = cv::Mat(h, w, CV_8UC1, buffer);
  } else {
    // Memory of the same size is reused with its old content, so the clearing below is what drops
    // the amounts of the previous frame.
    map.create(h, w, CV_8UC1);
  }
  // Cleared in bands of rows: a still's map is a whole frame of memory, most of it not yet touched.
  lumesse::forEachBand(0, h - 1, lumesse::kMinBandRows, [&](int first, int last) {
    std::memset(map.ptr(first), 0, static_cast<size_t>(last - first + 1) * map.step);
  });
}

// Turns a box of inclusive edges (left, right, top, bottom) into a rectangle at 1/s scale. Left
// 100 and right 299 with s = 4 give x = 25 and a width of 74 - 25 + 1 = 50. A box beyond maxX or
// maxY gives a width or height below 1, which faceRegion refuses.
cv::Rect_<int> SkinBrightening::Set_ROI(int* box, int maxX, int maxY, int s) {
  // Worked out in 64 bits and stored as the nearest int: the box and scale are the caller's, and the
  // lowest int over -1 or an extent between far-apart edges has no int.
  int64_t x = 0, y = 0, farX = 0, farY = 0;
  if (s != 0) {
    x = std::max<int64_t>(int64_t{box[0]} / s, 0), y = std::max<int64_t>(int64_t{box[2]} / s, 0);
    farX = int64_t{box[1]} / s, farY = int64_t{box[3]} / s;
  }
  using lumesse::saturateToInt;
  return {saturateToInt(x), saturateToInt(y), saturateToInt(std::min<int64_t>(farX, maxX) - x + 1),
          saturateToInt(std::min<int64_t>(farY, maxY) - y + 1)};
}

// Darkens the region towards its four edges with linear ramps. The outermost pixels get weight 0,
// and each ramp stops once its weight passes 255. With a width of 81 and dx = 8, nx is 10 and the
// step 25.5, so the truncated weights run 0, 25, 50 up to 250 and the 12th pixel is untouched.
// Corners are weakened by both directions.
void SkinBrightening::FadeOut(cv::Mat& plane, cv::Rect_<int>* region, int dx, int dy) {
  if (dx == 0 || dy == 0 || !inside(*region, plane.cols, plane.rows)) return;
  const int W = region->width, H = region->height;
  const int nx = (W - 1) / dx, ny = (H - 1) / dy;
  const float colInc = nx == 0 ? 255.0f : static_cast<float>(255.0 / nx);
  const int rowInc = ny == 0 ? 255 : static_cast<int>(255.0 / ny);
  cv::Mat r = plane(*region);
  auto weigh = [](uint8_t& v, int weight) { v = static_cast<uint8_t>((v * weight) >> 8); };
  for (int y = 0; y < H; ++y) {
    uint8_t* row = r.ptr<uint8_t>(y);
    int weight = 0;
    for (int x = 0; x < W && weight <= 255; ++x) {
      weigh(row[x], weight);
      weight = static_cast<int>(static_cast<float>(weight) + colInc);
    }
    weight = 0;
    for (int x = W - 1; x >= 0 && weight <= 255; --x) {
      weigh(row[x], weight);
      weight = static_cast<int>(static_cast<float>(weight) + colInc);
    }
  }
  int weight = 0;
  for (int y = 0; y < H && weight <= 255; ++y, weight += rowInc) {
    uint8_t* row = r.ptr<uint8_t>(y);
    for (int x = 0; x < W; ++x) weigh(row[x], weight);
  }
  weight = 0;
  for (int y = H - 1; y >= 0 && weight <= 255; --y, weight += rowInc) {
    uint8_t* row = r.ptr<uint8_t>(y);
    for (int x = 0; x < W; ++x) weigh(row[x], weight);
  }
}

void SkinBrightening::CalculateBrightValues(cv::Mat& plane, cv::Rect_<int>* region, int s) {
  // The luma is sampled at s times each position of the region: those samples must be in the frame.
  if (!frame || s < 1 || !inside(*region, plane.cols, plane.rows) ||
      (region->x + region->width - 1) * static_cast<int64_t>(s) >= width ||
      (region->y + region->height - 1) * static_cast<int64_t>(s) >= height)
    return;
  cv::Mat values = plane(*region);
  brightValues(values, *region, s);
}

// Replaces each mask value by the amount to add. Rows and columns of values count from the
// region's corner, while the luma is looked up at s times the position in the plane: with s = 4,
// plane pixel (10,5) reads frame pixel (40,20).
void SkinBrightening::brightValues(cv::Mat& values, const cv::Rect_<int>& region, int s) {
  for (int j = 0; j < region.height; ++j) {
    uint8_t* row = values.ptr<uint8_t>(j);
    for (int i = 0; i < region.width; ++i) {
      const size_t index =
          (static_cast<size_t>(region.x + i) + static_cast<size_t>(region.y + j) * width) * s * step;
      uint8_t& v = row[i];
      // The product is Q16. At level 4, luma 140 has the table entry 4 * 640 = 2560, so a mask of
      // 200 gives 200 * 2560 >> 16 = 7.
      v = static_cast<uint8_t>((v * table[frame[index]]) >> 16);
    }
  }
}

// Finds the same box twice, in the mask plane and at full frame size. On false the caller must not
// use the rectangles, as they may be empty or lead to luma outside the frame.
bool SkinBrightening::faceRegion(const cv::Mat& plane, int s, int* box, cv::Rect_<int>& region,
                                 cv::Rect_<int>& frameRegion) {
  if (plane.rows == 0 || plane.cols == 0) return false;
  region = Set_ROI(box, plane.cols - 1, plane.rows - 1, s);
  frameRegion = Set_ROI(box, width - 1, height - 1, 1);
  if (region.width < 1 || region.height < 1 || frameRegion.width < 1 || frameRegion.height < 1) return false;
  // Sampling the luma at s times the plane position must stay inside the frame.
  return (region.x + region.width - 1) * s < width && (region.y + region.height - 1) * s < height;
}

void SkinBrightening::regionAmounts(cv::Mat& values, const cv::Rect_<int>& region, int s,
                                    const cv::Rect_<int>& frameRegion, unsigned char* scratch,
                                    cv::Mat& amounts) {
  // The comparison makes a separate matrix of 0 and 255 (128 itself gives 0), so the blur sees
  // only this region and can write back into values.
  cv::Mat thresholded = values > kThreshold;
  cv::blur(thresholded, values, cv::Size(kBlur, kBlur), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  cv::Rect_<int> whole(0, 0, values.cols, values.rows);
  // Fading follows the blur, which would otherwise spread non-zero values back onto the edge.
  FadeOut(values, &whole, kFadeStep, kFadeStep);
  brightValues(values, region, s);
  // The scratch memory needs frameRegion.width * frameRegion.height bytes. Its size and type
  // already match, so the resize writes into it instead of allocating.
  if (scratch) amounts = cv::Mat(frameRegion.height, frameRegion.width, CV_8UC1, scratch);
  cv::resize(values, amounts, cv::Size(frameRegion.width, frameRegion.height), 0, 0, cv::INTER_LINEAR);
}

void SkinBrightening::combineAmounts(const cv::Mat& amounts, const cv::Rect_<int>& frameRegion) {
  cv::Mat target = map(frameRegion);
  // The larger amount wins, so where two faces overlap the gain is not added twice. This reads and
  // writes the shared map, so merges of overlapping faces must not run at the same time.
  cv::max(target, amounts, target);
}

void SkinBrightening::SetValuesOfFace(cv::Mat& plane, int s, int* box, unsigned char* scratch) {
  if (!initialised) {
    LUMESSE_LOGE(kSkinLogTag, "SkinBrightening::SetValuesOfFace Object is not initialized\n");
    return;
  }
  if (!plane.data || plane.empty()) {
    LUMESSE_LOGE(kSkinLogTag, "SkinBrightening::SetValuesOfFace skin_mask is empty\n");
    return;
  }
  cv::Rect_<int> region, frameRegion;
  if (!faceRegion(plane, s, box, region, frameRegion)) return;
  // This is a view, not a copy: the caller's mask is overwritten inside the region and is no
  // longer a skin mask afterwards.
  cv::Mat values = plane(region), amounts;
  regionAmounts(values, region, s, frameRegion, scratch, amounts);
  combineAmounts(amounts, frameRegion);
}

void SkinBrightening::AddValuesROI(cv::Mat& values, cv::Rect_<int>* region, int offsetX, int offsetY) {
  // The offsets say which frame pixel the corner of values stands for: a region at x = 120 with
  // offsetX = 100 starts at column 20. If either rectangle leaves its plane, nothing is added.
  const cv::Rect_<int> read(region->x - offsetX, region->y - offsetY, region->width, region->height);
  if (!frame || !inside(*region, width, height) || !inside(read, values.cols, values.rows)) return;
  for (int y = region->y; y < region->y + region->height; ++y) {
    unsigned char* luma = frame + static_cast<size_t>(step) * (static_cast<size_t>(y) * width + region->x);
    const uint8_t* add = values.ptr<uint8_t>(y - offsetY) + (region->x - offsetX);
    // The last row has no successor in the region, so nothing is fetched for it.
    if (y + 1 < region->y + region->height) lumesse::prefetchRow(add + values.step, region->width);
    lumesse::addSaturatedRow(luma, add, region->width);
  }
}

// The map is not cleared afterwards, so a second call without a new Init brightens the frame
// again.
void SkinBrightening::AddValuesOfAllFace() {
  if (!initialised) {
    LUMESSE_LOGE(kSkinLogTag, "SkinBrightening object is not initialized\n");
    return;
  }
  cv::Rect_<int> all(0, 0, width, height);
  AddValuesROI(map, &all, 0, 0);
}

/*
 * Holds the constant mean shapes and anchor tables, chosen by view number: 0 is frontal, 1 left
 * and anything else right. The right profile is computed from the left one at compile time, so an
 * edit to the left table changes both. The lookups hand out references and pointers to static
 * data, which callers must not free.
 */
#include "Landmark_Tracker/Src_PoseOverall/contour/contour_shapes.h"

namespace lumesse::contour {

namespace {

using Shape = std::array<VLPRX13PT_KEY_POINT_2D, kMaxPoints>;

constexpr Shape kFrontal = {
    {{4.836703f, 6.104529f},   {14.234578f, 2.571658f},  {24.560957f, 5.679352f},  {39.438484f, 5.679412f},
     {49.765713f, 2.571574f},  {59.163128f, 6.104379f},  {8.571284f, 15.612332f},  {16.023102f, 12.243597f},
     {23.428701f, 16.387629f}, {15.834003f, 17.7668f},   {40.570515f, 16.387678f}, {47.97624f, 12.243629f},
     {55.42946f, 15.61232f},   {48.16532f, 17.766733f},  {31.999796f, 16.071365f}, {31.999039f, 24.247797f},
     {31.9997f, 32.46994f},    {31.9992f, 39.850853f},   {22.905254f, 38.04737f},  {41.09393f, 38.0473f},
     {19.154654f, 52.132492f}, {31.9997f, 46.839077f},   {44.84499f, 52.13245f},   {31.999613f, 60.45392f},
     {31.99945f, 50.38083f},   {31.999613f, 55.454147f}, {-4.843615f, 16.586466f}, {-4.807146f, 26.196863f},
     {1.85433f, 54.445072f},   {13.961905f, 69.21949f},  {31.999624f, 77.065155f}, {50.038235f, 69.21915f},
     {62.14516f, 54.444847f},  {68.80728f, 26.19672f},   {68.84415f, 16.586311f}}};

// Only 24 points are given; the remaining 11 entries of the array are zero.
constexpr Shape kLeft = {
    {{3.093536f, 15.740909f},  {3.222759f, 22.149546f}, {1.994514f, 30.174189f},  {3.047161f, 37.358524f},
     {4.561527f, 44.930702f},  {6.55607f, 53.10311f},   {9.501764f, 59.908863f},  {11.560963f, 66.36369f},
     {14.414322f, 72.107475f}, {24.175014f, 73.61276f}, {37.103138f, 69.70676f},  {48.627655f, 64.42482f},
     {58.074455f, 57.397575f}, {64.12306f, 45.74388f},  {67.17975f, 34.13634f},   {69.64544f, 20.654207f},
     {70.31043f, 8.612623f},   {14.895149f, 3.801004f}, {27.361565f, -0.492853f}, {39.21843f, 2.970145f},
     {22.227123f, 14.291295f}, {37.306828f, 12.98016f}, {20.223045f, 38.00508f},  {23.233303f, 52.93706f}}};

// The left profile mirrored about x = 31.5: the outline and the brow run the other way; the eye
// corners, the wing and the mouth corner keep their numbers.
constexpr Shape mirrorLeft() {
  Shape s{};
  for (int i = 0; i < kProfilePoints; ++i) {
    // Points 0..16 swap end for end, 17..19 swap about 18, and 20..23 stay. Right point 0 thus
    // takes left point 16, with x = 63 - 70.31043 = -7.31043.
    const int m = i <= 16 ? 16 - i : (i <= 19 ? 36 - i : i);
    s[i] = {63.0f - kLeft[m].x, kLeft[m].y};
  }
  return s;
}
constexpr Shape kRight = mirrorLeft();

// Each of the 13 pose points appears exactly once, while many contour points have no pose partner.
constexpr Anchor kFrontalAnchors[] = {{8, 0},  {6, 1},  {10, 2}, {12, 3},  {14, 4},  {16, 5}, {15, 6},
                                      {17, 7}, {18, 8}, {19, 9}, {20, 10}, {22, 11}, {21, 12}};
constexpr Anchor kLeftAnchors[] = {{20, 2}, {21, 3}, {22, 9}, {23, 11}};
// The contour numbers equal those of the left table because the mirroring keeps 20..23; only the
// pose points differ.
constexpr Anchor kRightAnchors[] = {{20, 0}, {21, 1}, {22, 8}, {23, 10}};

}  // namespace

const Shape& meanContour(int view) { return view == 0 ? kFrontal : (view == 1 ? kLeft : kRight); }

int pointCount(int view) { return view == 0 ? kFrontalPoints : kProfilePoints; }

AnchorSet anchors(int view) {
  // The counts are written by hand and must follow the table lengths, since the pointer carries
  // none.
  if (view == 0) return {kFrontalAnchors, 13};
  return view == 1 ? AnchorSet{kLeftAnchors, 4} : AnchorSet{kRightAnchors, 4};
}

}  // namespace lumesse::contour

// The face box that the detector finds and the landmark regressors start from, and the mean key
// points that define it.
//
// Each view has a mean shape of its key points in the 80-pixel patch frame, in which the box is the
// 64-unit square centred on (40, 40). A labelled face's box is found by fitting the similarity from
// the view's start shape (the mean shape, moved by (-18, -5) for the left profile and (18, -5) for
// the right) onto its key points: the box is the axis-aligned square with that frame's centre and
// side. Frontal boxes are tight, brows to lower lip, the outer eye corners 0.71 of the side apart.
#pragma once

#include <array>
#include <vector>

#include "tools/corpus/corpus.h"

namespace lumesse::corpus {

enum class View { kFrontal = 0, kLeftProfile = 1, kRightProfile = 2 };

inline constexpr float kPatchSize = 80.f;
inline constexpr float kBoxUnits = 64.f;
inline constexpr float kOuterEyeShare = 0.71f;
inline constexpr Point kLeftProfileStart = {-18.f, -5.f};
inline constexpr Point kRightProfileStart = {18.f, -5.f};

// u = a x - b y + tx, v = b x + a y + ty.
struct Similarity {
  float a = 1.f, b = 0.f, tx = 0.f, ty = 0.f;
  Point apply(Point p) const { return {a * p.x - b * p.y + tx, b * p.x + a * p.y + ty}; }
  float scale() const;
  float angle() const;  // radians, clockwise on screen positive
};

// Least-squares similarity taking `from` onto `to`.
Similarity fitSimilarity(const Point* from, const Point* to, int n);

struct MeanShapes {
  std::array<Point, kKeyPoints> frontal{};       // 13 key points
  std::array<Point, kProfileKeyPoints> left{};   // 11 key points, left-profile order
  std::array<Point, kProfileKeyPoints> right{};  // 11 key points, right-profile order
};

// Procrustes means over the frontal (|yaw| < 0.3) and profile (|yaw| >= 0.5) faces of a labelled
// set, each face also mirrored. `imageWidth(i)` is not needed: mirroring of points happens about
// an arbitrary line, which a similarity absorbs.
MeanShapes computeMeanShapes(const std::vector<FaceSample>& faces);

// The view's key points of a face, in the view's order.
std::vector<Point> viewKeyPoints(const FaceSample& face, View view);
// The view a face belongs to by its yaw: frontal below 0.5, profiles from 0.5 on (with labels).
View viewOf(const FaceSample& face);

struct FaceBox {
  float cx = 0.f, cy = 0.f, side = 0.f;  // centre and side in image pixels
  float angle = 0.f;                     // roll of the fitted frame, radians, clockwise positive
};

FaceBox faceBox(const FaceSample& face, View view, const MeanShapes& means);

}  // namespace lumesse::corpus

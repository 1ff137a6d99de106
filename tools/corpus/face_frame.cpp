#include "tools/corpus/face_frame.h"

#include <cmath>
#include <stdexcept>

namespace lumesse::corpus {
namespace {

constexpr std::array<int, kKeyPoints> kMirrorKeyPoint = {2, 3, 0, 1, 4, 5, 6, 7, 9, 8, 11, 10, 12};

Point centroid(const std::vector<Point>& p) {
  Point c;
  for (const Point& q : p) c.x += q.x, c.y += q.y;
  c.x /= static_cast<float>(p.size());
  c.y /= static_cast<float>(p.size());
  return c;
}

// Mean of shapes aligned to each other; the result has its centroid at 0 and unit spread.
std::vector<Point> procrustesMean(const std::vector<std::vector<Point>>& shapes) {
  const size_t n = shapes.front().size();
  auto normalise = [n](std::vector<Point> s) {
    const Point c = centroid(s);
    double spread = 0;
    for (Point& p : s) p.x -= c.x, p.y -= c.y, spread += p.x * p.x + p.y * p.y;
    const float k = static_cast<float>(1.0 / std::sqrt(spread / n));
    for (Point& p : s) p.x *= k, p.y *= k;
    return s;
  };
  std::vector<Point> ref = normalise(shapes.front());
  for (int iter = 0; iter < 6; ++iter) {
    std::vector<double> sx(n, 0), sy(n, 0);
    for (const auto& s : shapes) {
      const Similarity t = fitSimilarity(s.data(), ref.data(), static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        const Point q = t.apply(s[i]);
        sx[i] += q.x, sy[i] += q.y;
      }
    }
    std::vector<Point> mean(n);
    for (size_t i = 0; i < n; ++i) {
      mean[i] = {static_cast<float>(sx[i] / shapes.size()), static_cast<float>(sy[i] / shapes.size())};
    }
    ref = normalise(mean);
  }
  return ref;
}

Point meanOf(const std::vector<Point>& s, std::initializer_list<int> idx) {
  Point m;
  for (int i : idx) m.x += s[i].x, m.y += s[i].y;
  m.x /= static_cast<float>(idx.size());
  m.y /= static_cast<float>(idx.size());
  return m;
}

// Turns a shape about the origin so that the vector (dx, dy) becomes level, then scales it by k.
void level(std::vector<Point>& s, Point v, float k) {
  const double turn = -std::atan2(v.y, v.x);
  const double c = std::cos(turn) * k, sn = std::sin(turn) * k;
  for (Point& p : s) p = {static_cast<float>(c * p.x - sn * p.y), static_cast<float>(sn * p.x + c * p.y)};
}

}  // namespace

float Similarity::scale() const { return std::sqrt(a * a + b * b); }
float Similarity::angle() const { return static_cast<float>(std::atan2(static_cast<double>(b), a)); }

Similarity fitSimilarity(const Point* from, const Point* to, int n) {
  double fx = 0, fy = 0, tx = 0, ty = 0;
  for (int i = 0; i < n; ++i) fx += from[i].x, fy += from[i].y, tx += to[i].x, ty += to[i].y;
  fx /= n, fy /= n, tx /= n, ty /= n;
  double sxx = 0, sa = 0, sb = 0;
  for (int i = 0; i < n; ++i) {
    const double x = from[i].x - fx, y = from[i].y - fy, u = to[i].x - tx, v = to[i].y - ty;
    sxx += x * x + y * y;
    sa += x * u + y * v;
    sb += x * v - y * u;
  }
  if (sxx <= 0) throw std::runtime_error("fitSimilarity: degenerate source shape");
  Similarity t;
  t.a = static_cast<float>(sa / sxx);
  t.b = static_cast<float>(sb / sxx);
  t.tx = static_cast<float>(tx - (t.a * fx - t.b * fy));
  t.ty = static_cast<float>(ty - (t.b * fx + t.a * fy));
  return t;
}

std::vector<Point> viewKeyPoints(const FaceSample& face, View view) {
  const auto k = keyPoints(face);
  if (view == View::kFrontal) return {k.begin(), k.end()};
  const auto& idx = view == View::kLeftProfile ? kLeftProfileKeyPoints : kRightProfileKeyPoints;
  std::vector<Point> p;
  for (int i : idx) p.push_back(k[i]);
  return p;
}

View viewOf(const FaceSample& face) {
  if (face.hasProfile && face.yaw <= -0.5f) return View::kLeftProfile;
  if (face.hasProfile && face.yaw >= 0.5f) return View::kRightProfile;
  return View::kFrontal;
}

MeanShapes computeMeanShapes(const std::vector<FaceSample>& faces) {
  std::vector<std::vector<Point>> frontal, left;
  std::vector<std::array<Point, kFacePoints>> frontalAll;
  for (const FaceSample& f : faces) {
    for (const FaceSample& s : {f, mirrored(f, 0)}) {
      if (std::fabs(s.yaw) < 0.3f) {
        frontal.push_back(viewKeyPoints(s, View::kFrontal));
        frontalAll.push_back(s.points);
      } else if (s.yaw <= -0.5f) {
        left.push_back(viewKeyPoints(s, View::kLeftProfile));
      }
    }
  }
  if (frontal.empty() || left.empty()) throw std::runtime_error("computeMeanShapes: too few faces");

  // Frontal: outer eye corners (key points 1 and 3) 0.71 x 64 apart on a level line, centred
  // between them, and vertically midway between the brows and the lower lip.
  std::vector<Point> m = procrustesMean(frontal);
  {
    const Point v = {m[3].x - m[1].x, m[3].y - m[1].y};
    level(m, v, kOuterEyeShare * kBoxUnits / std::sqrt(v.x * v.x + v.y * v.y));
  }
  double browY = 0, lipY = 0;
  for (size_t i = 0; i < frontal.size(); ++i) {
    const Similarity t = fitSimilarity(frontal[i].data(), m.data(), kKeyPoints);
    for (int b = 0; b < 6; ++b) browY += t.apply(frontalAll[i][b]).y / 6.0;
    lipY += t.apply(frontalAll[i][23]).y;
  }
  browY /= frontal.size();
  lipY /= frontal.size();
  const float dx = kPatchSize / 2 - (m[1].x + m[3].x) / 2;
  const float dy = kPatchSize / 2 - static_cast<float>((browY + lipY) / 2);
  MeanShapes out;
  for (int i = 0; i < kKeyPoints; ++i) out.frontal[i] = {m[i].x + dx, m[i].y + dy};

  // Profiles: eye to mouth as far apart as on the frontal shape. The start shape (the
  // mean moved by (-18, -5)) has its eye at the frontal eye height and its nose tip on the box's
  // left edge, so that a profile box frames the face as a frontal one does.
  const std::vector<Point> fv(out.frontal.begin(), out.frontal.end());
  const Point fe = meanOf(fv, {0, 1, 2, 3}), fm = meanOf(fv, {10, 11, 12});
  std::vector<Point> l = procrustesMean(left);
  // Left-profile order: 0, 1 the visible eye's inner and outer corner; 3 the nose tip; 8, 9 the
  // mouth corners and 10 the upper lip. Eye and mouth lines together level.
  {
    const Point v = {l[1].x - l[0].x + l[9].x - l[8].x, l[1].y - l[0].y + l[9].y - l[8].y};
    level(l, v, 1.f);
    const float eyeToMouth = meanOf(l, {8, 9, 10}).y - meanOf(l, {0, 1}).y;
    level(l, {1.f, 0.f}, (fm.y - fe.y) / eyeToMouth);
  }
  const Point le = meanOf(l, {0, 1});
  const float lx = (kPatchSize - kBoxUnits) / 2 - kLeftProfileStart.x - l[3].x;
  const float ly = fe.y - kLeftProfileStart.y - le.y;
  for (int i = 0; i < kProfileKeyPoints; ++i) out.left[i] = {l[i].x + lx, l[i].y + ly};
  // The right profile is the left one mirrored about the frame's centre line.
  for (int i = 0; i < kProfileKeyPoints; ++i) {
    const int key = kMirrorKeyPoint[kRightProfileKeyPoints[i]];
    int j = 0;
    while (kLeftProfileKeyPoints[j] != key) ++j;
    out.right[i] = {kPatchSize - out.left[j].x, out.left[j].y};
  }
  return out;
}

FaceBox faceBox(const FaceSample& face, View view, const MeanShapes& means) {
  std::vector<Point> start;
  Point shift;
  if (view == View::kFrontal) {
    start.assign(means.frontal.begin(), means.frontal.end());
  } else {
    shift = view == View::kLeftProfile ? kLeftProfileStart : kRightProfileStart;
    const auto& m = view == View::kLeftProfile ? means.left : means.right;
    for (const Point& p : m) start.push_back({p.x + shift.x, p.y + shift.y});
  }
  const std::vector<Point> target = viewKeyPoints(face, view);
  const Similarity t = fitSimilarity(start.data(), target.data(), static_cast<int>(start.size()));
  const Point c = t.apply({kPatchSize / 2, kPatchSize / 2});
  return {c.x, c.y, kBoxUnits * t.scale(), t.angle()};
}

}  // namespace lumesse::corpus

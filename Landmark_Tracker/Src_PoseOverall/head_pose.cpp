// The rigid head-pose fit of a pose view and the choice of the view from the yaw.
#include <algorithm>
#include <cmath>

#include "Landmark_Tracker/Src_PoseOverall/matrix.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_model.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_regressor.h"
#include "Landmark_Tracker/Src_PoseOverall/similarity.h"

namespace {

constexpr int kFitPasses = 5;
constexpr double kFitConvergence = 0.1;  // squared pixels over all points
// Single-precision thresholds, compared in double precision: |yaw| below 0.6 is frontal, from 0.65
// on a profile; between them the view stays.
constexpr float kFrontalYaw = 0.6f;
constexpr float kProfileSwitchYaw = 0.65f;
constexpr float kPatchCentre = 40.0f;

struct Trig {
  float s, c;
};
// The angle is in radians. Sine and cosine are taken in double precision and rounded once to
// float, so the matrix and its derivatives are built from identical values.
Trig trig(float angle) {
  return {static_cast<float>(std::sin(static_cast<double>(angle))),
          static_cast<float>(std::cos(static_cast<double>(angle)))};
}

bool allFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

// R is row-major and takes a model point to camera axes. Angles of zero give the identity. With
// only angles[2] = c set, the model point (1, 0, 0) goes to (cos c, -sin c, 0), and the
// projection's y flip then turns it to +sin c down the image.
void VLCPoseSDMTrackingCls::GetRotateMatrix_ZYX(float* R, float* angles) {
  const auto [sa, ca] = trig(angles[0]);
  const auto [sb, cb] = trig(angles[1]);
  const auto [sc, cc] = trig(angles[2]);
  R[0] = cb * cc;
  R[1] = cb * sc;
  R[2] = sb;
  R[3] = -ca * sc - sa * sb * cc;
  R[4] = ca * cc - sa * sb * sc;
  R[5] = sa * cb;
  R[6] = -ca * sb * cc + sa * sc;
  R[7] = -ca * sb * sc - sa * cc;
  R[8] = ca * cb;
}

// Fills R and its partial derivatives by angles[0], angles[1] and angles[2]. Each entry is the
// term-by-term derivative of the matching entry in GetRotateMatrix_ZYX, so a sign or order changed
// there must be changed here too, or refinePose steps in a wrong direction.
void VLCPoseSDMTrackingCls::GetRotateMatrix_ZYX_Delta(float R[3][3], float dRa[3][3], float dRb[3][3],
                                                      float dRc[3][3], float* angles) {
  GetRotateMatrix_ZYX(&R[0][0], angles);
  const auto [sa, ca] = trig(angles[0]);
  const auto [sb, cb] = trig(angles[1]);
  const auto [sc, cc] = trig(angles[2]);
  // The first row of R has no angles[0] in it, hence the zeros; likewise the last column of dc, as
  // R[2], R[5] and R[8] have no angles[2].
  const float da[3][3] = {{0, 0, 0},
                          {sa * sc - ca * sb * cc, -sa * cc - ca * sb * sc, ca * cb},
                          {sa * sb * cc + ca * sc, sa * sb * sc - ca * cc, -sa * cb}};
  const float db[3][3] = {{-sb * cc, -sb * sc, cb},
                          {-sa * cb * cc, -sa * cb * sc, -sa * sb},
                          {-ca * cb * cc, -ca * cb * sc, -ca * sb}};
  const float dc[3][3] = {{-cb * sc, cb * cc, 0},
                          {-ca * cc + sa * sb * sc, -ca * sc - sa * sb * cc, 0},
                          {ca * sb * sc + sa * cc, -ca * sb * cc + sa * sc, 0}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      dRa[r][c] = da[r][c];
      dRb[r][c] = db[r][c];
      dRc[r][c] = dc[r][c];
    }
  }
}

// p holds three angles, the focal length and the image offsets cx and cy. The points3D written
// here already include the depth offset, and refinePose divides by that same z. A depth of zero is
// not tested here: it gives non-finite image points, which refinePose answers with false at its
// end.
void VLCPoseSDMTrackingCls::GetNew3DPt2DProjPt(float* p, VLPRX13PT_KEY_POINT_3D* points3D,
                                               VLPRX13PT_KEY_POINT_2D* points2D) {
  float r[9];
  GetRotateMatrix_ZYX(r, p);
  const float f = p[3], cx = p[4], cy = p[5];
  for (int i = 0; i < m_nPointCount; ++i) {
    const VLPRX13PT_KEY_POINT_3D& s = m_ptModel3D[i];
    VLPRX13PT_KEY_POINT_3D q{r[0] * s.x + r[1] * s.y + r[2] * s.z, r[3] * s.x + r[4] * s.y + r[5] * s.z,
                             r[6] * s.x + r[7] * s.y + r[8] * s.z};
    q.z += m_fDepthOffset;
    points3D[i] = q;
    // The model's y runs up and the image's down, hence the minus on y alone.
    points2D[i] = {f * q.x / q.z + cx, -f * q.y / q.z + cy};
  }
}

// Builds a starting pose without iterating: roll and scale from a similarity fit, yaw from the
// current view, offsets from the centroids. The outputs are written only on success.
bool VLCPoseSDMTrackingCls::GetInitial3DKeyPt_SetPose(VLPRX13PT_KEY_POINT_2D* points, float* pose,
                                                      VLPRX13PT_KEY_POINT_3D* points3D,
                                                      VLPRX13PT_KEY_POINT_2D* points2D) {
  const int n = m_nPointCount;
  float mx = 0, my = 0, MX = 0, MY = 0, MZ = 0;
  for (int i = 0; i < n; ++i) {
    mx += points[i].x;
    my += points[i].y;
    MX += m_ptModel3D[i].x;
    MY += m_ptModel3D[i].y;
    MZ += m_ptModel3D[i].z;
  }
  mx /= n;
  my /= n;
  MX /= n;
  MY /= n;
  MZ /= n;
  lumesse::Similarity fit;
  if (!lumesse::fitSimilarity(points, m_ptMeanPatch, n, fit)) return false;
  // The signs agree with GetNewFacePose, where view 1 is the negative yaw side and view 2 the
  // positive one.
  const float yaw = m_nView == 0 ? 0.0f : m_nView == 1 ? -lumesse::kProfileYaw : lumesse::kProfileYaw;
  float p[kPoseParameters] = {0.0f,
                              yaw,
                              static_cast<float>(std::atan2(static_cast<double>(fit.b), fit.a)),
                              m_fReferenceFocal * fit.scale(),
                              0.0f,
                              0.0f};
  float r[9];
  GetRotateMatrix_ZYX(r, p);
  // The offsets are solved so that the rotated model centroid projects exactly onto the mean of
  // the input points. Since y projects as -f * Y / z + cy, its term is added where the x term is
  // subtracted.
  const float zc = r[6] * MX + r[7] * MY + r[8] * MZ + m_fDepthOffset;
  p[4] = mx - (r[0] * MX + r[1] * MY + r[2] * MZ) * p[3] / zc;
  p[5] = my + (r[3] * MX + r[4] * MY + r[5] * MZ) * p[3] / zc;
  if (!allFinite(p, kPoseParameters)) return false;
  std::copy(p, p + kPoseParameters, pose);
  GetNew3DPt2DProjPt(pose, points3D, points2D);
  return true;
}

// Gauss-Newton on the six pose values. On entry points3D and points2D must be the projection of p,
// as the first pass uses them before any projection is made here. True means finite, not
// converged: a fit still above the limit after the last pass is accepted. p is changed in place
// even when the result is false.
bool VLCPoseSDMTrackingCls::refinePose(const VLPRX13PT_KEY_POINT_2D* points, float* p,
                                       VLPRX13PT_KEY_POINT_3D* points3D, VLPRX13PT_KEY_POINT_2D* points2D) {
  const int n = m_nPointCount;
  // The buffers are sized for kPoseKeyPoints, so m_nPointCount must not exceed it.
  float residual[2 * kPoseKeyPoints];
  float jacobian[2 * kPoseKeyPoints * kPoseParameters];
  for (int pass = 0; pass < kFitPasses; ++pass) {
    for (int i = 0; i < n; ++i) {
      // Measured minus projected, which is why the solved step is added to p.
      residual[2 * i] = points[i].x - points2D[i].x;
      residual[2 * i + 1] = points[i].y - points2D[i].y;
    }
    float R[3][3], dR[3][3][3];
    GetRotateMatrix_ZYX_Delta(R, dR[0], dR[1], dR[2], p);
    const float f = p[3];
    for (int i = 0; i < n; ++i) {
      const VLPRX13PT_KEY_POINT_3D& s = m_ptModel3D[i];
      const float X = points3D[i].x, Y = points3D[i].y, Z = points3D[i].z;
      float* rowX = jacobian + (2 * i) * kPoseParameters;
      float* rowY = rowX + kPoseParameters;
      for (int t = 0; t < 3; ++t) {
        // The derivative matrices apply to the unrotated model point, not to points3D. The depth
        // offset is constant and drops out.
        const float dX = dR[t][0][0] * s.x + dR[t][0][1] * s.y + dR[t][0][2] * s.z;
        const float dY = dR[t][1][0] * s.x + dR[t][1][1] * s.y + dR[t][1][2] * s.z;
        const float dZ = dR[t][2][0] * s.x + dR[t][2][1] * s.y + dR[t][2][2] * s.z;
        // Quotient rule on f * X / Z, where both X and Z move with the angle; the y row has both
        // signs turned because of the image flip.
        rowX[t] = f / Z * dX - f * X / (Z * Z) * dZ;
        rowY[t] = -f / Z * dY + f * Y / (Z * Z) * dZ;
      }
      rowX[3] = X / Z;
      rowX[4] = 1.0f;
      rowX[5] = 0.0f;
      rowY[3] = -Y / Z;
      rowY[4] = 0.0f;
      rowY[5] = 1.0f;
    }
    float step[kPoseParameters];
    // The result is not checked because a singular system yields a zero step: p then stays as it
    // is and the remaining passes repeat the same state. For 13 points this is 26 equations in 6
    // unknowns.
    lumesse::solveLeastSquares(jacobian, residual, 2 * n, kPoseParameters, step);
    for (int k = 0; k < kPoseParameters; ++k) p[k] += step[k];
    // On this exit the point arrays still hold the projection from before the step, while p
    // already has the bad values.
    if (!allFinite(p, kPoseParameters)) return false;
    GetNew3DPt2DProjPt(p, points3D, points2D);
    float e = 0.0f;
    for (int i = 0; i < n; ++i) {
      const float ex = points2D[i].x - points[i].x, ey = points2D[i].y - points[i].y;
      e += ex * ex + ey * ey;
    }
    if (static_cast<double>(e) < kFitConvergence) break;
  }
  // Finite parameters can still project to non-finite points, and a not-a-number error never
  // passes the convergence test, so the points are checked themselves.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(points2D[i].x) || !std::isfinite(points2D[i].y)) return false;
  return true;
}

// If the starting pose fails, pose is left alone; if the refinement fails, pose still receives the
// last values.
bool VLCPoseSDMTrackingCls::GetPoseFromLabelPoint(VLPRX13PT_KEY_POINT_2D* points,
                                                  VLPRX13PT_KEY_POINT_3D* points3D,
                                                  VLPRX13PT_KEY_POINT_2D* points2D, float* pose) {
  float p[kPoseParameters];
  if (!GetInitial3DKeyPt_SetPose(points, p, points3D, points2D)) return false;
  const bool ok = refinePose(points, p, points3D, points2D);
  std::copy(p, p + kPoseParameters, pose);
  return ok;
}

// Warm start: the caller's parameters are the starting pose and are overwritten by the fit. The
// projection must come first, because refinePose expects points that match them.
bool VLCPoseSDMTrackingCls::GetPCARigidCoefFromInputPt(VLPRX13PT_KEY_POINT_2D* points, float* parameters,
                                                       VLPRX13PT_KEY_POINT_3D* points3D,
                                                       VLPRX13PT_KEY_POINT_2D* points2D) {
  GetNew3DPt2DProjPt(parameters, points3D, points2D);
  return refinePose(points, parameters, points3D, points2D);
}

// Keeps the first two angles, sets the roll to zero and uses the reference focal length and patch
// centre, so earlier roll, scale and position do not carry over. angles[2] is not read.
void VLCPoseSDMTrackingCls::GetInitialPtBasedOnPrevPose(VLPRX13PT_KEY_POINT_3D* points3D,
                                                        VLPRX13PT_KEY_POINT_2D* points2D, float* pose,
                                                        float* angles) {
  const float p[kPoseParameters] = {angles[0],         angles[1],    0.0f,
                                    m_fReferenceFocal, kPatchCentre, kPatchCentre};
  std::copy(p, p + kPoseParameters, pose);
  GetNew3DPt2DProjPt(pose, points3D, points2D);
}

int VLCPoseSDMTrackingCls::GetFullKeyPoint(VLPRX13PT_KEY_POINT_2D* points, VLPRX13PT_KEY_POINT_2D* points13,
                                           float* angles, int view) {
  // Nothing is written unless the fit succeeds, so that a failed frame leaves finite points.
  VLPRX13PT_KEY_POINT_3D points3D[kPoseKeyPoints];
  VLPRX13PT_KEY_POINT_2D projected[kPoseKeyPoints], full[kPoseKeyPoints];
  float p[kPoseParameters];
  if (!GetPoseFromLabelPoint(points, points3D, projected, p)) return -1;
  float r[9];
  GetRotateMatrix_ZYX(r, p);
  // The pose fitted on the view's subset is applied to the whole mean head with the same
  // projection as GetNew3DPt2DProjPt; the two must stay alike.
  for (int k = 0; k < kPoseKeyPoints; ++k) {
    const VLPRX13PT_KEY_POINT_3D& s = lumesse::kMeanHead3D[k];
    const float x = r[0] * s.x + r[1] * s.y + r[2] * s.z;
    const float y = r[3] * s.x + r[4] * s.y + r[5] * s.z;
    const float z = r[6] * s.x + r[7] * s.y + r[8] * s.z + m_fDepthOffset;
    full[k] = {p[3] * x / z + p[4], -p[3] * y / z + p[5]};
  }
  // Measured points replace their projections, so only points outside the view's subset come from
  // the model.
  for (int i = 0; i < m_nPointCount; ++i) full[m_nSubset[i]] = points[i];
  for (int k = 0; k < kPoseKeyPoints; ++k)
    if (!std::isfinite(full[k].x) || !std::isfinite(full[k].y)) return -1;
  std::copy(full, full + kPoseKeyPoints, points13);
  angles[0] = p[0];
  angles[1] = p[1];
  angles[2] = p[2];
  return GetNewFacePose(p[1], view);
}

int VLCPoseSDMTrackingCls::GetNewFacePose(float yaw, int view) {
  // Widening the float thresholds keeps the edges exact: a yaw of 0.65f counts as profile, though
  // it is slightly below the double 0.65.
  const double y = yaw, frontal = kFrontalYaw, profile = kProfileSwitchYaw;
  if (y > -frontal && y < frontal) return 0;
  if (y >= profile) return 2;
  if (y <= -profile) return 1;
  return view;
}

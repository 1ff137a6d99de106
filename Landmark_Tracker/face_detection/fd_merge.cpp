// Merging the raw windows of a pass into faces.
#include "Landmark_Tracker/face_detection/fd_merge.h"

#include <algorithm>
#include <cstring>

#include "Landmark_Tracker/face_detection/fd_evaluator.h"
#include "Landmark_Tracker/face_detection/fd_log.h"

namespace lumesse::fd {

bool overlaps(const VLFDPRX16_MyRect& a, const VLFDPRX16_MyRect& b) {
  return std::max(a.top, b.top) < std::min(a.bottom, b.bottom) &&
         std::max(a.left, b.left) < std::min(a.right, b.right);
}

int64_t intersection(const VLFDPRX16_MyRect& a, const VLFDPRX16_MyRect& b) {
  return (int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left)) *
         (int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top));
}

int64_t area(const VLFDPRX16_MyRect& r) { return (int64_t{r.right} - r.left) * (int64_t{r.bottom} - r.top); }

VLFDPRX16_MyRect rectOf(const VLFDPRX16_FACE_DETECT_RESULT& r) { return {r.left, r.top, r.right, r.bottom}; }

void absorb(VLFDPRX16_FACE_DETECT_RESULT& into, const VLFDPRX16_FACE_DETECT_RESULT& from, int widenBy, int W,
            int H) {
  // In 64 bits: a side, and an edge moved by it, may lie beyond an int until they are clamped.
  const int64_t s = std::max(int64_t{into.right} - into.left, int64_t{from.right} - from.left);
  int64_t left = into.left, right = into.right, bottom = into.bottom;
  if (widenBy == kWidenRight) {
    right = left + s;
    bottom = into.top + s;
  } else if (widenBy == kWidenLeft) {
    left = right - s;
    bottom = into.top + s;
  }
  into.bottom = static_cast<int>(std::min<int64_t>(bottom, H - 1));
  into.left = static_cast<int>(std::max<int64_t>(left, 0));
  into.right = static_cast<int>(std::min<int64_t>(right, W - 1));
  into.count = static_cast<uint16_t>(into.count + from.count);
}

}  // namespace lumesse::fd

using namespace lumesse::fd;

namespace lumesse::fd {
namespace {

// Keeps the records not removed that meet their class's minimum score and count, packed to the
// front in order; their flags are cleared.
int filter(VLFDPRX16_FACE_DETECT_RESULT* r, int n, bool* removed, const MergeThresholds& t) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    if (removed[i]) continue;
    if (r[i].score >= t.minScore[r[i].angle] && r[i].count >= t.minCount[r[i].angle]) r[m++] = r[i];
  }
  std::fill(removed, removed + m, false);
  return m;
}

void keepStronger(VLFDPRX16_FACE_DETECT_RESULT* r, bool* removed, int i, int j) {
  if (r[i].score <= r[j].score) {
    removed[i] = true;
    r[j].count = static_cast<uint16_t>(r[j].count + r[i].count);
  } else {
    removed[j] = true;
    r[i].count = static_cast<uint16_t>(r[i].count + r[j].count);
  }
}

}  // namespace

int combineDetections(VLFDPRX16_FACE_DETECT_RESULT* r, int n, bool* removed, const MergeThresholds& t, int W,
                      int H) {
  std::fill(removed, removed + n, false);
  // Windows of one class: the stronger one stays and takes over the other's count.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n && !removed[i]; ++j) {
      if (j == i || removed[j] || r[j].angle != r[i].angle) continue;
      if (covers(rectOf(r[i]), rectOf(r[j]))) keepStronger(r, removed, i, j);
    }
  }
  const int m = filter(r, n, removed, t);
  // Across classes, with the same cover test: an upright frontal face absorbs any other, widened
  // towards a profile.
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < m && !removed[i]; ++j) {
      if (j == i || removed[j] || !covers(rectOf(r[i]), rectOf(r[j]))) continue;
      if (r[i].angle == 0 && r[j].angle != 0) {
        absorb(r[i], r[j], widening(r[j].angle), W, H);
        removed[j] = true;
      } else if (r[i].angle != 0 && r[j].angle == 0) {
        absorb(r[j], r[i], widening(r[i].angle), W, H);
        removed[i] = true;
      } else {
        keepStronger(r, removed, i, j);
      }
    }
  }
  return filter(r, m, removed, t);
}

bool covers(const VLFDPRX16_MyRect& a, const VLFDPRX16_MyRect& b) {
  if (!overlaps(a, b)) return false;
  return intersection(a, b) >= (std::min(area(a), area(b)) >> 1);
}

}  // namespace lumesse::fd

bool VLCFDPRX16_FaceDetectionClass_Rot360::FDPRX16_AlgFace_IsCoverObject(VLFDPRX16_MyRect a,
                                                                         VLFDPRX16_MyRect b) {
  return covers(a, b);
}

int VLCFDPRX16_FaceDetectionClass_Rot360::FDPRX16_CombineDetectedFaces(VLFDPRX16_FACE_DETECT_RESULT* out) {
  LUMESSE_LOGI(kEvaluatorTag, "FDPRX16_CombineDetectedFaces(#%d->) - E", m_rawCount);
  if (!FDPRX16_pFacePos) return 0;
  MergeThresholds t;
  std::copy(m_minScore, m_minScore + kAngleModels, t.minScore);
  std::copy(m_minCount, m_minCount + kAngleModels, t.minCount);
  int faces = combineDetections(FDPRX16_pFacePos.get(), m_rawCount, m_removed.get(), t, m_W, m_H);
  faces = std::min(faces, kResultCapacity);
  if (out != nullptr) std::copy(FDPRX16_pFacePos.get(), FDPRX16_pFacePos.get() + faces, out);
  LUMESSE_LOGI(kEvaluatorTag, "FDPRX16_CombineDetectedFaces(->#%d) - X", faces);
  return faces;
}

// The tracker driven by face boxes from the caller, and the per-face switches.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Landmark_Tracker/landmark/landmark_detect.h"
#include "Landmark_Tracker/tracking/box_centre.h"
#include "Landmark_Tracker/tracking/face_tracking.h"
#include "Landmark_Tracker/tracking/tracking_log.h"

using lumesse::tracking::centreX;
using lumesse::tracking::centreY;
using lumesse::tracking::kTag;

// Seeds from the caller's boxes while no face is published, returning before any landmark step;
// after that, frames whose counter is a multiple of detectionInterval also take in new boxes, and
// the others only follow landmarks. Taking boxes in rewrites the caller's array.
int CGQInterfaceTracking::RunTrackingWithLandmarkExternalFD(unsigned char* y, int width, int height,
                                                            strGQFaceROI* boxes, int boxCount,
                                                            bool oneFacePerFrame) {
  LUMESSE_LOGE(kTag, "LMD : image : %d x %d", width, height);
  for (int k = 0; boxes != nullptr && k < boxCount; ++k)
    LUMESSE_LOGE(kTag, "LMD : ROI %d : %d, %d, %d, %d", k, boxes[k].left, boxes[k].top, boxes[k].right,
                 boxes[k].bottom);
  const int start = startFrame(y, width, height, false);
  if (start <= 0) return start;
  // A null array counts as no boxes, so the clamps and loops below never read through it.
  if (boxes == nullptr) boxCount = 0;

  CGQInterfaceFaceInfo& published = *m_clsFaceInfo;
  if (published.count <= 0) {
    rotationIndex = (rotationIndex + 1) % 4;
    std::fill(m_pNPFlag.begin(), m_pNPFlag.end(), -1);
    // Restarting at 1 means that, with a detectionInterval of 5 and a face still published, the
    // next four calls only follow landmarks and the fifth takes in boxes.
    frameCounter = 1;
    const int m = std::clamp(boxCount, 0, maxFaces);
    // Three boxes with oneFacePerFrame give flags 1, 0, 0; entries past the boxes keep -1.
    for (int k = 0; k < m; ++k) m_pNPFlag[k] = (oneFacePerFrame && k > 0) ? 0 : 1;
    for (int k = 0; k < m; ++k) {
      m_clsCurrFaceInfo->setFaceInfoZero(k);
      strGQFaceInfo& rec = *m_clsCurrFaceInfo->getFaceInfo(k);
      rec.sFaceROI = boxes[k];
      rec.tracked = 1;
    }
    m_clsCurrFaceInfo->count = m;
    lumesse::copyRotatedFaceRecords(*m_clsCurrFaceInfo, published, width, height, kFrameUpright, false);
    return published.count;
  }

  if (frameCounter % detectionInterval != 0) {
    landmarkStep(y, width, height, true, false);
  } else {
    landmarkStep(y, width, height, false, false);
    const int kept = compact(maxFaces);
    // Must come before the free places are shared out: it lowers boxCount, so boxes lying on known
    // faces take no place from new ones.
    blockFaceRegionExternalfd(boxes, boxCount, &published);
    if (kept < maxFaces) {
      // With maxFaces 3, two faces kept and four boxes left, m is 1: the first box goes into
      // record 2 and the count becomes 3.
      const int m = std::clamp(boxCount, 0, maxFaces - kept);
      CGQInterfaceFaceInfo& scratch = *m_clsTrackingOnlyFaceInfo;
      for (int i = 0; i < m; ++i) {
        strGQFaceInfo& rec = *scratch.getFaceInfo(kept + i);
        rec.sFaceROI = boxes[i];
        rec.tracked = 1;
        // The record is not zeroed here, so a slot number left in it could claim another face's
        // slot.
        rec.landmark.engineIndex = -1;
      }
      scratch.count = kept + m;
      if (scratch.count > 0) {
        for (int i = 0; i < scratch.count; ++i)
          copyFaceInfo(scratch.getFaceInfo(i), published.getFaceInfo(i));
        published.count = scratch.count;
      }
    }
  }
  ++frameCounter;
  dropDoubleTracks();
  // Runs after the double tracks are dropped, so the flags follow the count that compact()
  // returns.
  updateFlags(compact(published.count), oneFacePerFrame);
  return published.count;
}

// Marks each box that lies on a known face, then closes the gaps in place, keeping the order. The
// store must point to a CGQInterfaceFaceInfo; null means no known faces.
void CGQInterfaceTracking::blockFaceRegionExternalfd(strGQFaceROI* boxes, int& boxCount, void* store) {
  if (boxes == nullptr || boxCount < 1) {
    boxCount = 0;
    return;
  }
  CGQInterfaceFaceInfo* faces = static_cast<CGQInterfaceFaceInfo*>(store);
  const int known = faces != nullptr ? std::min(faces->count, faces->capacity()) : 0;
  for (int j = 0; j < known; ++j) {
    const strGQFaceROI& f = faces->getFaceInfo(j)->sFaceROI;
    for (int k = 0; k < boxCount; ++k) {
      strGQFaceROI& b = boxes[k];
      if (b.facepose == kHeadPoseNone) continue;
      // The face's size sets the reach, not the box's: a face with rows 100 to 200 blocks centres
      // less than 50 rows away, and the columns must agree too. Widening to 64 bits keeps the
      // subtraction from overflowing.
      const bool nearRows = (int64_t{f.bottom} - f.top) / 2 > std::abs(centreY(b) - centreY(f));
      const bool nearColumns = (int64_t{f.right} - f.left) / 2 > std::abs(centreX(b) - centreX(f));
      if (nearRows && nearColumns) b = strGQFaceROI{-1, -1, -1, -1, -1, -1};
    }
  }
  // Boxes that arrived without a pose are dropped here as well, even when no face is known.
  int kept = 0;
  for (int k = 0; k < boxCount; ++k) {
    if (boxes[k].facepose != kHeadPoseNone) boxes[kept++] = boxes[k];
  }
  boxCount = kept;
}

int CGQInterfaceTracking::RunTrackingSelectedFace(unsigned char*, int, int, int, int, enGQFDPyramidLevel) {
  return 0;
}

// Flips the switch and returns the new state, 0 or 1, or -1 when refused.
int CGQInterfaceTracking::SetLandMarkTrackingOnOff(int face) {
  if (!lmdReady || !m_clsFaceInfo) return -1;
  strGQFaceInfo* rec = m_clsFaceInfo->getFaceInfo(face);
  if (rec == nullptr) return -1;
  // The slot reset is the record's own: slot numbers need not follow record numbers. The record
  // then names no slot, so that it can neither carry nor reset the face that takes the slot next.
  if (rec->landmark.engineIndex >= 0) m_clsLMDInterface->setZeroLandMark(rec->landmark.engineIndex);
  rec->landmark.engineIndex = -1;
  // Tested after the slot is given up, so an empty record loses its slot even though the call is
  // refused.
  if (rec->sFaceROI.facepose == kHeadPoseNone) return -1;
  rec->tracked = rec->tracked == 1 ? 0 : 1;
  return rec->tracked;
}

// Changes nothing; -1 means there is no such face, which differs from 0 for a face switched off.
int CGQInterfaceTracking::GetLandMarkTrackingOnOff(int face) {
  if (!lmdReady || !m_clsFaceInfo) return -1;
  const strGQFaceInfo* rec = m_clsFaceInfo->getFaceInfo(face);
  if (rec == nullptr || rec->sFaceROI.facepose == kHeadPoseNone) return -1;
  return rec->tracked;
}

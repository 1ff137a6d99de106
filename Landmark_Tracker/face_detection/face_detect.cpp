/*
 * Wraps the detection engine and publishes its results as an array of face boxes. The three Init
 * variants go through initWith, which allocates the boxes and the engine and sets m_bInitialized;
 * until that succeeds, both detection calls return 0. RunFaceDetection rewrites the shared array
 * and count, whereas validateFace reports through its own argument and leaves them alone. Release
 * returns the object to its empty state, from which it can be initialised again.
 */
#include "Landmark_Tracker/face_detection/face_detect.h"

#include <new>

#include "Landmark_Tracker/face_detection/fd_log.h"

using lumesse::fd::kFrontEndTag;

namespace {

// Any level other than 1 or 2 falls back to ratio 0.
caFDPyramidRatio ratioOf(enGQFDPyramidLevel level) {
  return level == 1 ? caFDPyramidRatio_1 : level == 2 ? caFDPyramidRatio_2 : caFDPyramidRatio_0;
}

}  // namespace

CGQInterfaceFaceDetect::CGQInterfaceFaceDetect() = default;

CGQInterfaceFaceDetect::~CGQInterfaceFaceDetect() {
  // Release returns early while this flag is set, and the engine would then be deleted without its
  // own Release having run.
  m_bEngineShared = 0;
  Release();
}

bool CGQInterfaceFaceDetect::initWith(int maxFaces, bool b1, bool b2, char* folder, VLJUXFD_BZTARGET target) {
  Release();
  m_bOption1 = b1;
  m_bOption2 = b2;
  m_nMaxFaceNum = maxFaces > 0 ? maxFaces : 0;
  // A maximum of zero or less is stored as 0 but still allocates one box; the loops over
  // m_nMaxFaceNum then touch none.
  m_faceBoxes.reset(new (std::nothrow) strGQFaceROI[m_nMaxFaceNum > 0 ? m_nMaxFaceNum : 1]);
  m_pFDEngine.reset(new (std::nothrow) VLCJUXFDInterface());
  if (!m_faceBoxes || !m_pFDEngine) {
    LUMESSE_LOGE(kFrontEndTag, "CGQInterfaceFaceDetect : no memory for the detector");
    Release();
    return false;
  }
  // A plain view of the array that m_faceBoxes owns; Release must clear both together.
  m_pFaceROI = m_faceBoxes.get();
  m_bInitialized = m_pFDEngine->Init(m_nMaxFaceNum, b1, b2, folder, target);
  // The engine and boxes are still held here; the Init variants call Release when they see the
  // failure.
  if (!m_bInitialized) return false;
  setZeroFace();
  return true;
}

bool CGQInterfaceFaceDetect::Init(int maxFaces, bool b1, bool b2, char* folder) {
  LUMESSE_LOGD(kFrontEndTag, "CGQInterfaceFaceDetect : Init");
  if (!initWith(maxFaces, b1, b2, folder, VLJUXFD_TARGET_NORMAL)) {
    Release();
    return false;
  }
  LUMESSE_LOGD(kFrontEndTag, "CGQInterfaceFaceDetect : Init\tEnd");
  return true;
}

bool CGQInterfaceFaceDetect::Init4Cluster(int maxFaces, bool, bool, char* folder) {
  LUMESSE_LOGD(kFrontEndTag, "CGQInterfaceFaceDetect::Init4Cluster - E");
  if (!initWith(maxFaces, true, true, folder, VLJUXFD_TARGET_CLUSTERING)) {
    LUMESSE_LOGD(kFrontEndTag, "CGQInterfaceFaceDetect::Init4Cluster - X : Fail to init");
    Release();
    return false;
  }
  LUMESSE_LOGD(kFrontEndTag, "CGQInterfaceFaceDetect::Init4Cluster - X");
  return true;
}

bool CGQInterfaceFaceDetect::Init4Cleaner(int maxFaces, bool b1, bool b2, char* folder) {
  if (!initWith(maxFaces, b1, b2, folder, VLJUXFD_TARGET_CLEANER)) {
    Release();
    return false;
  }
  return true;
}

int CGQInterfaceFaceDetect::RunFaceDetection(unsigned char* plane, int width, int height, int minFace,
                                             int maxFace, enGQFDPyramidLevel level) {
  LUMESSE_LOGI(kFrontEndTag, "CGQInterfaceFaceDetect::RunFaceDetection(%dx%d,%d~%d) - E", width, height,
               minFace, maxFace);
  // Cleared before the readiness test, so that a call on an unready detector leaves no faces of an
  // earlier pass behind.
  setZeroFace();
  if (!m_pFDEngine || !m_bInitialized) {
    LUMESSE_LOGD(kFrontEndTag, "Not Ready for fd engine\n");
    return 0;
  }
  const int n = m_pFDEngine->FDRun(plane, width, height, minFace, maxFace, ratioOf(level));
  m_nFaceNum = n;
  // Runs over the whole array rather than to n, which keeps writes inside it and blanks the rest:
  // with a maximum of 5 and n = 2, entries 0 and 1 are filled and 2 to 4 become -1.
  for (int i = 0; i < m_nMaxFaceNum; ++i) {
    strGQFaceROI& box = m_pFaceROI[i];
    if (i < n) {
      const VLFDPRX16_MyRect r = m_pFDEngine->GetFaceRect(i);
      box.left = r.left;
      box.right = r.right;
      box.top = r.top;
      box.bottom = r.bottom;
      m_pFDEngine->GetFacePose(i, &box.facepose, &box.faceroll);
    } else {
      box = {-1, -1, -1, -1, -1, -1};
    }
  }
  LUMESSE_LOGI(kFrontEndTag, "CGQInterfaceFaceDetect::RunFaceDetection(%dx%d,%d~%d) - X - #%d", width, height,
               minFace, maxFace, m_nFaceNum);
  return m_nFaceNum;
}

int CGQInterfaceFaceDetect::validateFace(unsigned char* plane, int width, int height, int minFace,
                                         int maxFace, enGQFDPyramidLevel level, strGQFaceROI* out) {
  if (!m_pFDEngine || !m_bInitialized) {
    LUMESSE_LOGD(kFrontEndTag, "Not Ready for fd engine\n");
    return 0;
  }
  const int n = m_pFDEngine->FDRun_Validation(plane, width, height, minFace, maxFace, ratioOf(level));
  // A result of zero or below is passed on unchanged and `out` is not written; any positive count
  // is reported as 1.
  if (n <= 0) return n;
  if (out != nullptr) {
    const VLFDPRX16_FACE_DETECT_RESULT f = m_pFDEngine->GetFaceInfo(0);
    out->left = f.left;
    out->right = f.right;
    out->top = f.top;
    out->bottom = f.bottom;
    // faceroll is not set here, so `out` keeps whatever the caller had in it.
    out->facepose = f.model;
  }
  return 1;
}

void CGQInterfaceFaceDetect::setZeroFace() {
  m_nFaceNum = 0;
  // The count is already reset at this point; only the boxes depend on the array being there.
  if (m_pFaceROI == nullptr || m_nMaxFaceNum <= 0) return;
  for (int i = 0; i < m_nMaxFaceNum; ++i) m_pFaceROI[i] = {-1, -1, -1, -1, -1, -1};
}

void CGQInterfaceFaceDetect::Release() {
  LUMESSE_LOGD(kFrontEndTag, "CGQInterfaceFaceDetect : Release");
  // With the flag set nothing is released or reset, and the object stays usable as it was.
  if (m_bEngineShared) {
    LUMESSE_LOGD(kFrontEndTag, "WARNING: FD engine needs to be release by tracking engine...\n");
    return;
  }
  // The engine's own Release has to run before the pointer is dropped. The null test lets Release
  // be called repeatedly or before any initialisation.
  if (m_pFDEngine) m_pFDEngine->Release();
  m_pFDEngine.reset();
  m_faceBoxes.reset();
  m_pFaceROI = nullptr;
  m_nFaceNum = 0;
  m_nMaxFaceNum = 0;
  m_bInitialized = false;
  m_bOption1 = m_bOption2 = false;
}

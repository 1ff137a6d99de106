// The boosted-cascade face detector (the base: model file, pyramid, one detection pass) and the
// multi-view detector interface over it (parameters, scale range from face sizes, clean-up of
// suspicious faces, result access).
//
// One object serves one thread; FDRun reuses its buffers while the input size stays, so a pass
// allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Landmark_Tracker/face_detection/fd_evaluator.h"
#include "Landmark_Tracker/face_detection/fd_pyramid.h"
#include "Landmark_Tracker/face_detection/fd_records.h"
#include "common/export.h"

inline constexpr const char* kFaceDetectorModelFile = "fast_face_detect_model_full_angle_16_CHAR.dat";

namespace lumesse::fd {

// Deletes, from `count` faces sorted by score, those that sit in a stronger face's surroundings
// (below it and beside it, by the rule its model index selects); the rest are packed to the
// front and counted. `removed` has room for count flags.
int deleteSuspiciousFaces(VLFDPRX16_FACE_DETECT_RESULT* faces, int count, int* removed, int W, int H);

}  // namespace lumesse::fd

class LUMESSE_EXPORT VLCFDPRX16_FaceDetectionClass {
 public:
  VLCFDPRX16_FaceDetectionClass();
  virtual ~VLCFDPRX16_FaceDetectionClass();
  VLCFDPRX16_FaceDetectionClass(const VLCFDPRX16_FaceDetectionClass&) = delete;
  VLCFDPRX16_FaceDetectionClass& operator=(const VLCFDPRX16_FaceDetectionClass&) = delete;

  // Model file: folder + "fast_face_detect_model_full_angle_16_CHAR.dat" (the folder ends in '/').
  // The evaluator reads its stages in place from the detector's model bytes, so freeing or reading
  // those bytes again also releases the evaluator; FDPRX16_FaceDetectModel_Init builds it anew.
  bool FDPRX16_FaceDetectionInit(bool* options, char* folder);
  bool FDPRX16_FaceDetectionLoadModel(unsigned char** buffer, char* path);
  bool FDPRX16_FaceDetectModel_Init();
  bool FDPRX16_FaceDetectionRelease();
  bool FDPRX16_FaceDetectionReleaseModel(unsigned char** buffer);
  bool FDPRX16_FaceDetectModel_ReleaseAll();

  // Buffers for one input size.
  bool FDPRX16_FaceImageBuffer_Init(int W, int H);
  void FDPRX16_FaceDetectModel_ReleaseImageMemory();

  // One scale of the pyramid and its planes.
  bool GetDownSizeImage(int k, unsigned char* input, int* ws, int* hs);
  bool GetDownSizeImage_Interpolateion(int k, unsigned char* input, int* ws, int* hs);
  void DownSampleImage2_FirstScale(unsigned char* dst, int dw, int dh, int o, unsigned char* src,
                                   int srcStride);
  void DownSampleImage2_HalfScale(unsigned char* img, int dw, int dh, int srcStride, int srcHeight, int k);
  void FDPRX16_AlgFace_BilinearResize_8u_1D_1R(unsigned char* src, unsigned char* dst, int sw, int sh, int dw,
                                               int dh);
  void FDPRX16_GetBlockSumHaarData_All(uint16_t* planes, unsigned char* image, int ws, int hs);
  void FDPRX16_GetLABData_All(uint16_t* planes, unsigned char* codes, int ws, int hs);

  void calculateSearchScaleNum(int minFace, int maxFace, int* start, int* end);
  void setSearchScaleNum(int start, int end);
  void FDPRX16_SetFaceDetectParam(VLFDPRX16_FACE_DETECT_PARAM* p);
  int FDPRX16_DetectFacePosition(unsigned char* plane, VLFDPRX16_FACE_DETECT_RESULT* out, int start, int end);
  int FDPRX16_DetectFaceRect(unsigned char* plane, VLFDPRX16_FACE_DETECT_RESULT* unused, int start, int end);

  // The older overlap test and merge; nothing in the detector calls them.
  bool FDPRX16_AlgFace_IsCoverObject(VLFDPRX16_MyRect a, VLFDPRX16_MyRect b);
  int FDPRX16_CombineDetectedFaces_AllPose(VLFDPRX16_FACE_DETECT_RESULT* records, int n);

  VLCFDPRX16_FaceDetectionClass_Rot360* evaluator() const { return m_evaluator.get(); }
  const lumesse::fd::Pyramid& pyramid() const { return m_pyramid; }

 protected:
  std::unique_ptr<VLCFDPRX16_FaceDetectionClass_Rot360> m_evaluator;
  VLFDPRX16_SAMPLE_RATE FDPRX16_pSampleRate[lumesse::fd::kScaleCount] = {};
  bool m_haveScaleTable = false;
  lumesse::fd::Pyramid m_pyramid;
  int m_endScale = lumesse::fd::kScaleCount;
  int m_startScale = 0;
  unsigned char* m_modelBytes = nullptr;  // malloc'd, owned
  size_t m_modelSize = 0;
};

class LUMESSE_EXPORT VLCJUXFDInterface : public VLCFDPRX16_FaceDetectionClass {
 public:
  VLCJUXFDInterface();
  ~VLCJUXFDInterface() override;

  bool Init(int maxFaces, bool b1, bool b2, char* folder, VLJUXFD_BZTARGET target);
  bool Init(int maxFaces, bool* options, char* folder, VLJUXFD_BZTARGET target);
  bool init_common(int maxFaces, bool* options, char* folder);
  int Release();

  int FDRun(unsigned char* plane, int W, int H, int minFace, int maxFace, caFDPyramidRatio ratio);
  int FDRun_Validation(unsigned char* plane, int W, int H, int minFace, int maxFace, caFDPyramidRatio ratio);

  VLFDPRX16_FACE_DETECT_RESULT GetFaceInfo(int i);
  VLFDPRX16_MyRect GetFaceRect(int i);
  int GetFacePose(int i, int* facepose, int* faceroll);
  int DeleteFalseSuspiciousFaces(int W, int H);

  int faceCount() const { return m_count; }

 private:
  bool validIndex(int i) const { return i >= 0 && i < m_count; }

  std::unique_ptr<VLFDPRX16_FACE_DETECT_RESULT[]> m_results;
  int m_count = 0;
  int m_maxFaces = 0;
  std::unique_ptr<int[]> m_removed;
  int m_lastW = -1, m_lastH = -1;
  int m_lastStart = 0, m_lastEnd = lumesse::fd::kScaleCount;
  VLFDPRX16_FACE_DETECT_PARAM m_param = {};
};

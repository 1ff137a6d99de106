// Log tags of the face detector's modules.
#pragma once

#include "platform/log.h"

namespace lumesse::fd {
inline constexpr const char* kFrontEndTag = "KRVFaceEngine_krvGQInterfaceFaceDetect";
inline constexpr const char* kInterfaceTag = "KRVFaceEngine_krvJUXFDInterface_y16v3";
inline constexpr const char* kDetectorTag = "KRVFaceEngine_PRXFaceDetection_16_16";
inline constexpr const char* kEvaluatorTag = "KRVFaceEngine_PRXFaceDetection_16_16_Rot360";
}  // namespace lumesse::fd

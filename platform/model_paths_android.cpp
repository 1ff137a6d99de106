/*
 * Gives constant paths, without reading the environment or checking the folders.
 */
#include "platform/model_paths.h"

namespace lumesse::platform {

std::string faceDetectorModelDir() { return "/system/kelo/beauty/fd/"; }
std::string landmarkModelDir() { return "/system/kelo/beauty/ld/"; }

}  // namespace lumesse::platform

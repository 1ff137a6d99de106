#include <cstdlib>

#include "platform/model_paths.h"

#ifndef LUMESSE_DEFAULT_MODEL_ROOT
#error "LUMESSE_DEFAULT_MODEL_ROOT names the models folder of the build tree"
#endif

namespace lumesse::platform {
namespace {

std::string modelRoot() {
  const char* root = std::getenv("LUMESSE_MODEL_ROOT");
  std::string folder = (root != nullptr && *root != '\0') ? root : LUMESSE_DEFAULT_MODEL_ROOT;
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string faceDetectorModelDir() { return modelRoot() + "fd/"; }
std::string landmarkModelDir() { return modelRoot() + "ld/"; }

}  // namespace lumesse::platform

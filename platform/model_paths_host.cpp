#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "platform/model_paths.h"

#if !defined(LUMESSE_DEFAULT_MODEL_ROOT) || !defined(LUMESSE_INSTALLED_MODEL_ROOT)
#error "LUMESSE_DEFAULT_MODEL_ROOT and LUMESSE_INSTALLED_MODEL_ROOT name the build's and the installed models"
#endif

namespace lumesse::platform {
namespace {

// The installed models beside the binary that holds this code (the shared library, once installed),
// or an empty text when that binary has none there.
std::string installedModelRoot() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&faceDetectorModelDir), &info) == 0 || info.dli_fname == nullptr)
    return {};
  const std::filesystem::path binary(info.dli_fname);
  if (!binary.has_parent_path()) return {};
  const std::filesystem::path root = binary.parent_path() / LUMESSE_INSTALLED_MODEL_ROOT;
  std::error_code error;
  return std::filesystem::is_directory(root / "fd", error) ? root.lexically_normal().string() : std::string();
}

// LUMESSE_MODEL_ROOT when it is set; else the installed share folder; else the source tree's models,
// so that a library works straight after its build.
std::string modelRoot() {
  const char* root = std::getenv("LUMESSE_MODEL_ROOT");
  std::string folder;
  if (root != nullptr && *root != '\0') {
    folder = root;
  } else {
    static const std::string installed = installedModelRoot();
    folder = installed.empty() ? LUMESSE_DEFAULT_MODEL_ROOT : installed;
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string faceDetectorModelDir() { return modelRoot() + "fd/"; }
std::string landmarkModelDir() { return modelRoot() + "ld/"; }

}  // namespace lumesse::platform

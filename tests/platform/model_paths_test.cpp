#include "platform/model_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumesse::platform {
namespace {

TEST(ModelPaths, EnvironmentRootNamesBothFolders) {
  const char* saved = std::getenv("LUMESSE_MODEL_ROOT");
  const std::string restore = saved ? saved : "";
  setenv("LUMESSE_MODEL_ROOT", "/tmp/models", 1);
  EXPECT_EQ(faceDetectorModelDir(), "/tmp/models/fd/");
  EXPECT_EQ(landmarkModelDir(), "/tmp/models/ld/");
  setenv("LUMESSE_MODEL_ROOT", "/tmp/other/", 1);
  EXPECT_EQ(landmarkModelDir(), "/tmp/other/ld/");
  unsetenv("LUMESSE_MODEL_ROOT");
  EXPECT_EQ(faceDetectorModelDir(), std::string(LUMESSE_SOURCE_DIR) + "/models/fd/");
  if (saved) setenv("LUMESSE_MODEL_ROOT", restore.c_str(), 1);
}

}  // namespace
}  // namespace lumesse::platform

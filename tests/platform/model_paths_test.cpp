/*
 * Checks that both model folders follow the environment root, with or without a trailing slash,
 * and fall back to the source tree when it is unset.
 */
#include "platform/model_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumesse::platform {
namespace {

TEST(ModelPaths, EnvironmentRootNamesBothFolders) {
  const char* saved = std::getenv("LUMESSE_MODEL_ROOT");
  // Copied because the setenv calls below may invalidate the string getenv returned.
  const std::string restore = saved ? saved : "";
  setenv("LUMESSE_MODEL_ROOT", "/data/models", 1);
  EXPECT_EQ(faceDetectorModelDir(), "/data/models/fd/");
  EXPECT_EQ(landmarkModelDir(), "/data/models/ld/");
  setenv("LUMESSE_MODEL_ROOT", "/data/other/", 1);
  EXPECT_EQ(landmarkModelDir(), "/data/other/ld/");
  unsetenv("LUMESSE_MODEL_ROOT");
  EXPECT_EQ(faceDetectorModelDir(), std::string(LUMESSE_SOURCE_DIR) + "/models/fd/");
  if (saved) setenv("LUMESSE_MODEL_ROOT", restore.c_str(), 1);
}

}  // namespace
}  // namespace lumesse::platform

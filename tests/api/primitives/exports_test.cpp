// The shared library exports the frame primitives under plain names and their image-library
// twins under decorated names, as distinct functions.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(Exports, PlainAndDecoratedTwinsAreBothVisible) {
  void* lib = dlopen(LUMESSE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const std::pair<const char*, const char*> twins[] = {
      {"Resize_NN", "_Z9Resize_NNPhiiS_ii"},
      {"Resize_NN_Color", "_Z15Resize_NN_ColorPhiiS_ii"},
      {"Resize_NN_YUV420sp", "_Z18Resize_NN_YUV420spPhiiS_ii"},
      {"Resize_BI", "_Z9Resize_BIPhiiS_ii"},
      {"CSC_YUV422_to_BGR24", "_Z19CSC_YUV422_to_BGR24PhiiS_"},
      {"CSC_YUV420SP_to_BGR24", "_Z21CSC_YUV420SP_to_BGR24PhiiS_i"},
  };
  for (const auto& [plain, decorated] : twins) {
    void* a = dlsym(lib, plain);
    void* b = dlsym(lib, decorated);
    EXPECT_NE(a, nullptr) << plain;
    EXPECT_NE(b, nullptr) << decorated;
    EXPECT_NE(a, b) << plain;
  }
  // The image library's class is visible; the plain-named core behind the frame turn is not.
  EXPECT_NE(dlsym(lib, "_ZN19VLCImageRotationLUT8Make_LUTEiii"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN7lumesse11rotatePlaneEPKhiiPhi"), nullptr);
  dlclose(lib);
}

}  // namespace

// The names that a host calls are reachable through the shared library alone: this program links
// liblumesse and nothing else of the project, so a name that lost its export fails the link. Inner
// helpers stay hidden.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "Landmark_Tracker/tracking/face_info.h"
#include "common/orientation.h"

namespace {

TEST(Exports, FrameTurnAndFaceRecordsAreCallableThroughTheLibrary) {
  std::vector<unsigned char> src = {0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<unsigned char> dst(8);
  rotateFrame(src.data(), 4, 2, dst.data(), 2);
  EXPECT_EQ(dst, (std::vector<unsigned char>{3, 7, 2, 6, 1, 5, 0, 4}));

  CGQInterfaceFaceInfo from;
  CGQInterfaceFaceInfo to;
  ASSERT_TRUE(from.Init(2, false, false, false, kLandmarkLevelContour));
  to.InitFromFaceInfo(&from);
  from.getFaceInfo(0)->sFaceROI = {10, 20, 30, 50, 0, 0};
  from.count = 1;
  rotateFaceInfo(&from, &to, 200, 100, 3);
  EXPECT_EQ(to.getFaceROI(0)->left, 179);
  copyFaceInfo(from.getFaceInfo(0), to.getFaceInfo(1));
  EXPECT_EQ(to.getFaceInfo(1)->sFaceROI.bottom, 50);
  EXPECT_EQ(to.getEmptyFacialID(), 0);
}

TEST(Exports, InnerHelpersAreHidden) {
  void* library = dlopen(LUMESSE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_NE(dlsym(library, "rotateFrame"), nullptr);
  for (const char* inner :
       {"_ZN7lumesse11rotatePlaneEPKhiiPhi", "_ZN7lumesse12deliveredBoxERK12strGQFaceROIiii"})
    EXPECT_EQ(dlsym(library, inner), nullptr) << inner;
  dlclose(library);
}

}  // namespace

#include "Landmark_Tracker/tracking/engine_version.h"

#include <gtest/gtest.h>

#include <string>

#include "Landmark_Tracker/landmark/landmark_detect.h"
#include "Landmark_Tracker/tracking/face_tracking.h"

namespace {

// The engine's date and number are the tracker module's, and its date the landmark module's too.
TEST(EngineVersion, AgreesWithTheModuleTexts) {
  EXPECT_EQ(std::string(qel_interface_Landmark_Tracker_Version),
            std::string("LMT : ") + ZEK_GQ_Date + " : " + ZEK_GQ_Version + "\n ");
  const std::string detectorDate = std::string("LMD : ") + ZEK_GQ_Date + " : ";
  EXPECT_EQ(std::string(qel_interface_Landmark_Detector_Version).rfind(detectorDate, 0), 0u);
  EXPECT_NE(std::string(ZEK_GQ_Comment), "");
}

}  // namespace

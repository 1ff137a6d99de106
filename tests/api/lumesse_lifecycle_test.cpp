// The public class's settings, refusals and messages, including missing model files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api/Lumesse.h"
#include "tests/api/log_capture.h"
#include "tests/api/portrait.h"

namespace lumesse::testing {
namespace {

using Lines = std::vector<std::string>;

// One object is walked through its states in order: before initialize(), initialized without a
// preview size, previewing, released, initialized again. Each take() also empties the log, so
// every comparison sees only the lines since the previous one.
TEST(LumesseLifecycle, RefusesWhatItCannotServeAndSaysWhy) {
  LogCapture log;
  Lumesse lumesse;
  nv21::Frame frame = flatFrame(64, 48, 90);
  // Compared near the end, after the refused runs and the accepted ones, so a write to the frame
  // by any of them shows.
  const std::vector<unsigned char> before = frame.bytes;

  EXPECT_EQ(lumesse.getPreviewFaceCount(), -1);
  EXPECT_FALSE(lumesse.runPreview(frame.data()));
  EXPECT_FALSE(lumesse.runCapture(frame.data()));
  EXPECT_TRUE(log.take().empty());  // both refuse silently before initialize()

  struct SizeCase {
    int width, height, orientation;
    const char* message;
  };
  // The last row has two moderate sides but a huge product: 40000 x 40000 pixels at 3/2 bytes each
  // make 2,400,000,000 bytes, more than a 32-bit int can hold.
  const SizeCase refused[] = {
      {640, 480, 4, "Argument is wrong! width:640, height:480, orientation:4"},
      {640, 480, -1, "Argument is wrong! width:640, height:480, orientation:-1"},
      {0, 480, 1, "Argument is wrong! width:0, height:480, orientation:1"},
      {70000, 10, 1, "Argument is wrong! width:70000, height:10, orientation:1"},
      {40000, 40000, 1, "Argument is wrong! width:40000, height:40000, orientation:1"},
  };
  for (const SizeCase& c : refused) {
    EXPECT_FALSE(lumesse.setCapture(c.width, c.height, c.orientation));
    EXPECT_EQ(log.take(), Lines{c.message});
  }
  EXPECT_FALSE(lumesse.setPreview(-1, 480));
  EXPECT_EQ(log.take(), Lines{"Argument is wrong! width:-1, height:480"});
  EXPECT_FALSE(lumesse.setPreview(65536, 2));
  EXPECT_EQ(log.take(), Lines{"Argument is wrong! width:65536, height:2"});

  // Levels are stored as given; a property outside the five reads 0.
  lumesse.setProperty(BEAUTY_FACE_SLIMMING, 9);
  EXPECT_EQ(lumesse.getProperty(BEAUTY_FACE_SLIMMING), 9);
  lumesse.setProperty(static_cast<BeautyProperty>(7), 3);
  EXPECT_EQ(lumesse.getProperty(static_cast<BeautyProperty>(7)), 0);

  ASSERT_TRUE(lumesse.initialize());
  // The second call fails with two lines, the manager's reason first, yet the object stays
  // initialized: the calls below still work on it.
  EXPECT_FALSE(lumesse.initialize());
  EXPECT_EQ(log.take(),
            (Lines{"FaceManager is already initialized!", "FaceManager initialization is failed!"}));

  EXPECT_FALSE(lumesse.runPreview(frame.data()));
  EXPECT_EQ(log.take(), Lines{"Tracker is not set!"});
  // A still without setCapture() holds no face.
  EXPECT_TRUE(lumesse.runCapture(frame.data()));
  ASSERT_TRUE(lumesse.setPreview(64, 48));
  EXPECT_FALSE(lumesse.runPreview(nullptr));
  EXPECT_EQ(log.take(), Lines{"yData is NULL!"});
  EXPECT_TRUE(lumesse.runPreview(frame.data()));
  EXPECT_EQ(lumesse.getPreviewFaceCount(), 0);
  EXPECT_EQ(frame.bytes, before);

  // Release brings back the state before initialize(): the count is -1 again and the stored level
  // 9 reads 0.
  EXPECT_TRUE(lumesse.release());
  EXPECT_EQ(lumesse.getPreviewFaceCount(), -1);
  EXPECT_EQ(lumesse.getProperty(BEAUTY_FACE_SLIMMING), 0);
  EXPECT_FALSE(lumesse.runPreview(frame.data()));
  // After a new initialize() the preview size must be set again.
  ASSERT_TRUE(lumesse.initialize());
  EXPECT_FALSE(lumesse.runPreview(frame.data()));
}

TEST(LumesseLifecycle, MissingModelFilesFailSetUpWithTheirMessages) {
  // The value is copied because setenv() may invalidate the pointer getenv() returned; afterwards
  // the pointer only tells whether the variable was set.
  const char* saved = std::getenv("LUMESSE_MODEL_ROOT");
  const std::string restore = saved != nullptr ? saved : "";
  ::setenv("LUMESSE_MODEL_ROOT", "/nonexistent-model-folder", 1);
  {
    // The block holds only EXPECT checks, so a failed one still reaches the restoring code below,
    // and both objects are gone by then.
    LogCapture log;
    Lumesse lumesse;
    EXPECT_FALSE(lumesse.initialize());
    EXPECT_EQ(log.take(),
              (Lines{"mFaceDetector is not initialized!", "FaceManager initialization is failed!"}));
    // Even after the failed initialize(), setPreview() tries to build its tracker and reports that
    // failure itself.
    EXPECT_FALSE(lumesse.setPreview(640, 480));
    EXPECT_EQ(log.take(), (Lines{"Tracker initialization is failed!", "FaceManager setTracker is failed!"}));
    EXPECT_EQ(lumesse.getPreviewFaceCount(), -1);
  }
  // An unset variable is removed again, since setting it to an empty string would leave later
  // tests a different environment.
  if (saved != nullptr)
    ::setenv("LUMESSE_MODEL_ROOT", restore.c_str(), 1);
  else
    ::unsetenv("LUMESSE_MODEL_ROOT");
}

TEST(LumesseLifecycle, ShapesWithoutWorkingRowsFindNoFace) {
  Lumesse lumesse;
  ASSERT_TRUE(lumesse.initialize());
  // 960 x 4 / 4000 truncates to no row of the working copy.
  nv21::Frame frame = flatFrame(4000, 4, 100);
  ASSERT_TRUE(lumesse.setPreview(frame.width, frame.height));
  lumesse.setProperty(BEAUTY_SKIN_SMOOTHING, 5);
  // Both sides are even and a level is on, so neither the odd-size refusal nor idle effects
  // explain the result.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(lumesse.runPreview(frame.data()));
  EXPECT_EQ(lumesse.getPreviewFaceCount(), 0);
  ASSERT_TRUE(lumesse.setCapture(frame.width, frame.height, 1));
  EXPECT_TRUE(lumesse.runCapture(frame.data()));
}

}  // namespace
}  // namespace lumesse::testing

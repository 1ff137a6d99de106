#include "Landmark_Tracker/tracking/engine_version.h"

const char ZEK_GQ_Comment[] = "Face engine: face detection and tracking, landmarks and head pose";
const char ZEK_GQ_Date[] = "2016.09.22";
const char ZEK_GQ_Version[] = "2.002";

// Version texts of the face engine as a whole (detection, tracking, landmarks and head pose); its two
// modules carry their own (qel_interface_Landmark_Tracker_Version and
// qel_interface_Landmark_Detector_Version), of which the engine takes the tracker's date and number.
#pragma once

#include "common/export.h"

LUMESSE_EXPORT extern const char ZEK_GQ_Comment[];
LUMESSE_EXPORT extern const char ZEK_GQ_Date[];
LUMESSE_EXPORT extern const char ZEK_GQ_Version[];

// The fixed geometry of the pose tracker: the 13-point mean head, the key points each view sees,
// and the turn of the profile views.
#pragma once

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"

namespace lumesse {

// x to the image right, y up, z toward the camera; key-point numbering (left is the image left):
// 0, 1 left eye inner and outer corner; 2, 3 right eye inner and outer; 4 between the eyes; 5 nose
// tip; 6 nose ridge; 7 nose bottom; 8, 9 left and right nose wing; 10, 11 left and right mouth
// corner; 12 upper-lip centre.
inline constexpr VLPRX13PT_KEY_POINT_3D kMeanHead3D[13] = {
    {-0.480398f, 0.827507f, -0.320129f},  {-1.229336f, 0.875213f, -0.447955f},
    {0.480406f, 0.82751f, -0.320129f},    {1.229335f, 0.875212f, -0.447955f},
    {6e-06f, 0.825324f, 0.12076f},        {8e-06f, -0.045678f, 0.753794f},
    {7e-06f, 0.374868f, 0.415958f},       {7e-06f, -0.37411f, 0.299188f},
    {-0.414896f, -0.305268f, 0.002681f},  {0.414906f, -0.30527f, 0.002681f},
    {-0.692012f, -0.950933f, -0.183603f}, {0.692025f, -0.950928f, -0.183603f},
    {8e-06f, -0.70383f, 0.308352f}};

// The key points of each view, in view point order: frontal all 13; the left profile (nose to the
// image left) hides the image-left eye, the right profile the other.
inline constexpr int kPoseViewPointCount[3] = {13, 11, 11};
inline constexpr int kPoseViewSubset[3][13] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                               {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                               {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12}};

// Yaw of the profile views' mean shapes: 50 degrees (negative for the left profile).
inline constexpr float kProfileYaw = 0.87266463f;

}  // namespace lumesse

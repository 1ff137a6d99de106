// The image library's turns and mirrors of grey planes and semi-planar frames, and the maps of
// points and rectangles through them. Angles are in degrees; for an image of width w and height h
// the centre is cx = w >> 1, cy = h >> 1. Planes are tightly packed, row-major; the caller owns
// every buffer, and source and destination must not overlap unless stated. Thread-safe for
// distinct buffers.
#pragma once

#include "Landmark_Tracker/image_process/image_types.h"
#include "common/export.h"

// Turns inside the same w x h frame. 0 copies; 90 and -90 are quarter turns stretched to the
// frame; 45 and -45 use Q10 steps of 724 with a skip over the outside; any other angle uses a
// Q20 rotation about the centre. Positions outside the source give 0.
LUMESSE_EXPORT void Rotate(unsigned char* src, int w, int h, int angle, unsigned char* dst);

// Turns by about 25 degrees (clockwise for direction > 0) inside the same frame.
LUMESSE_EXPORT void Rotate_25(unsigned char* src, int w, int h, int direction, unsigned char* dst);

// Quarter and half turns: 90 counter-clockwise, 180, 270 (clockwise); any other angle writes nothing.
LUMESSE_EXPORT void ipf_RotateImg(unsigned char* src, int w, int h, int angle, unsigned char* dst);

// The same for a semi-planar 4:2:0 frame (chroma pairs turned whole); any other angle copies it.
LUMESSE_EXPORT void ipf_RotateImgYUV420sp(unsigned char* src, int w, int h, int angle, unsigned char* dst);

// Turns (and mirrors) a grey plane by an orientation code, as the frame primitive does.
LUMESSE_EXPORT void rotate_flip_Y(unsigned char* src, unsigned char* dst, int w, int h, int orientation,
                                  int mirror);

// Mirrors left-right; src and dst may be the same buffer.
LUMESSE_EXPORT void FlipX(unsigned char* src, int w, int h, unsigned char* dst);

// Turns the image with Rotate and copies the part of `rect` inside it into dst, which holds
// (right - left) x (bottom - top) bytes; positions outside the image are not written. inColumns
// and extra are accepted for the callers' sake and not needed.
LUMESSE_EXPORT void crop_rotatedrect(unsigned char* src, int w, int h, SMyRect2 rect, unsigned char* dst,
                                     int inColumns, int extra, int angle);

// A square of the rectangle's width around its centre turned about (cx, cy), each way. In these
// rectangle and box maps a side beyond the int range stops at its end.
LUMESSE_EXPORT void InvRotate(SMyRect2 rect, int cx, int cy, int angle, SMyRect2* out);
LUMESSE_EXPORT void RotateRect(SMyRect2 rect, int cx, int cy, int angle, SMyRect2* out);

// Moves a rectangle through a 25-degree turn about (cx, cy), in place.
LUMESSE_EXPORT void Position_25L2Org(SMyRect2* rect, int cx, int cy);
LUMESSE_EXPORT void Position_25R2Org(SMyRect2* rect, int cx, int cy);

// Carries a box back through a turn of 90, 180 or 270 degrees of a w x h image; any other angle
// leaves out untouched.
LUMESSE_EXPORT void ipf_InvRotateROI(caFaceROI roi, caFaceROI* out, int angle, int w, int h);

// Turns a point by 45 degrees about (cx, cy) in Q10; a result beyond the int range stops at its end.
LUMESSE_EXPORT void get_rotatedpoint45degree_IP(int x, int y, int* outX, int* outY, int cx, int cy,
                                                bool clockwise);

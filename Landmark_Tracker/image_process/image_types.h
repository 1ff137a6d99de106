// The plain records of the face engine's image library.
#pragma once

// Rectangle: left, top, right, bottom; right and bottom exclusive.
struct SMyRect2 {
  int left;
  int top;
  int right;
  int bottom;
};

// Box: x, y, width, height.
struct caFaceROI {
  int x;
  int y;
  int width;
  int height;
};

// Two eye centres (left x, left y, right x, right y), or two margins in their first two ints.
struct caEyeROI {
  int lx;
  int ly;
  int rx;
  int ry;
};

struct SMyPoint2 {
  int x;
  int y;
};

// An image: width * height * channels bytes, rows top to bottom, channel bytes interleaved.
struct caByteImage {
  int width;
  int height;
  int channels;
  unsigned char* data;
};

struct caVec2i {
  int v[2];
};

struct caVec4i {
  int v[4];
};

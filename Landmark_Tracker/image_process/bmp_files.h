// Uncompressed 8-bit and 24-bit BMP files of image records: debug dumps of the image library.
// Rows are stored bottom-up and padded to 4 bytes; 24-bit pixels keep the record's byte order
// (blue, green, red for images read here). A loader fills `out` and gives it a new pixel buffer,
// the caller's to free(); a file that is not of the format, or that does not hold all its rows,
// returns 0 and leaves no buffer. Writers write nothing for a size that a BMP cannot hold.
#pragma once

#include "Landmark_Tracker/image_process/image_types.h"
#include "common/export.h"

// Return 1 read, 0 failed. Width and height are clamped to 0..100000 and stored in out, with the
// channel count (3 or 1), before the format is checked.
LUMESSE_EXPORT int LoadBmpFile_rgb_1(char* path, caByteImage* out);
LUMESSE_EXPORT int LoadBmpFile_gray_1(char* path, caByteImage* out);

// Write img as an 8-bit file with a grey palette, or a 24-bit file; nothing for a record of fewer
// channels than the file's pixels have bytes.
LUMESSE_EXPORT void SaveBmpFile_gray_1(caByteImage img, char* path);
LUMESSE_EXPORT void SaveBmpFile_rgb_1(caByteImage img, char* path);

// Writes a raw buffer of 1 or 3 channels; any other count writes nothing.
LUMESSE_EXPORT void saveBMPimg(unsigned char* data, int width, int height, int channels, char* path);

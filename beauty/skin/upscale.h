// Enlargement of one-byte masks by 2, 4 or 8 in each direction.
//
// Every member builds the same half-step grid from the source (floor averages of horizontal, then
// vertical neighbours, the last column and row repeated) and repeats each grid sample as an
// (F/2) x (F/2) block. The destination must be a continuous CV_8UC1 plane of exactly F*rows x
// F*cols; it is written completely and never reallocated, and any other destination is left as it
// is. The vector entry points take the vector path for planes of at least 16 x 4 source pixels and
// otherwise call their plain twins; both give the same bytes. Thread-safe: no state.
#pragma once

#include <opencv2/core.hpp>

#include "common/export.h"

extern "C" {
LUMESSE_EXPORT void upscale_BiNN_x4x1(const cv::Mat& src, cv::Mat& dst);
LUMESSE_EXPORT void upscale_BiNN_x4x4(const cv::Mat& src, cv::Mat& dst);
LUMESSE_EXPORT void upscale_BiNN_x4x16(const cv::Mat& src, cv::Mat& dst);
LUMESSE_EXPORT void upscale_BiNN_x4x1_C(const cv::Mat& src, cv::Mat& dst);
LUMESSE_EXPORT void upscale_BiNN_x4x4_C(const cv::Mat& src, cv::Mat& dst);
LUMESSE_EXPORT void upscale_BiNN_x4x16_C(const cv::Mat& src, cv::Mat& dst);
}

namespace lumesse {

// Up-scales src by factor (2, 4 or 8) into the top-left (factor*rows) x (factor*cols) part of dst
// and fills any remaining columns and rows of dst by repeating the last written column and row.
// For masks whose box is not a multiple of the factor. dst must be at least as large as that part.
void upscaleMaskInto(const cv::Mat& src, int factor, cv::Mat& dst);

}  // namespace lumesse

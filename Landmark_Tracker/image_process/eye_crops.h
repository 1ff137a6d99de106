// Eye-aligned face crops: each function cuts a crop of fixed geometry in which the two eyes lie on
// one row at fixed positions, sampling the source through the similarity transform that implies,
// with bilinear interpolation. The fixed-point family (Q10 positions, Q12 cosine, sine and scale)
// differs in output size, eye positions, pixel format and extra outputs; affine_trans and
// affine_trans_fr_with_mask work in double precision on a 40 x 50 crop.
//
// The left eye lands at output column mx, row my, the right eye at column W - 1 - mx of that row.
// Eyes are (Lx, Ly, Rx, Ry) in source pixels, the right eye to the right of the left one. Outputs
// are tightly packed and owned by the caller. Thread-safe for distinct buffers.
#pragma once

#include "Landmark_Tracker/image_process/image_types.h"
#include "common/export.h"

// W x H crop, 1 channel (channels 1) or 3 (any other count, 3-byte source pixels); mx and my are
// the first two ints of margins. cornerX[k], cornerY[k] receive the sampled source column and row
// pair means at the output corners top-left, top-right, bottom-left, bottom-right. A source
// without pixels gives a crop of 0 and corners at 0.
LUMESSE_EXPORT void nolb_affine_trans(unsigned char* src, int width, int height, int channels,
                                      unsigned char* dst, int W, int H, caEyeROI eyes, caEyeROI margins,
                                      int* cornerX, int* cornerY);

// The same with the eyes as points and margins 11, 15.
LUMESSE_EXPORT void nolb_affine_transAge(unsigned char* src, int width, int height, int channels,
                                         unsigned char* dst, int W, int H, SMyPoint2 L, SMyPoint2 R,
                                         int* cornerX, int* cornerY);

// n x n grey crops with mx = n / 4 and my = n / 5 (fd, fd_ref), n / 3 (JUXFD_Second) or
// (n * 6554) >> 15 (partial_fd, 45degree). When Rx equals Lx the caller's Rx is raised by 1.
// corners receive the source pixel of output (0, 0) (plus 1 in each coordinate) and of output
// (n - 1, n - 1) (plus 1 for fd_ref only); geometry receives n / 4, (n * 6554) >> 15 and twice
// n - 2 * (n / 4) - 1. Each crop is zero-filled first. All return 1.
LUMESSE_EXPORT int compen_geometry_fd(unsigned char* src, int width, int height, int* eyes,
                                      unsigned char* dst, int n);
LUMESSE_EXPORT int compen_geometry_fd_JUXFD_Second(unsigned char* src, int width, int height, int* eyes,
                                                   unsigned char* dst, int n);
LUMESSE_EXPORT int compen_geometry_fd_ref(unsigned char* src, int width, int height, int* eyes,
                                          unsigned char* dst, int n, int* corners);
LUMESSE_EXPORT int compen_geometry_partial_fd(unsigned char* src, int width, int height, int* eyes,
                                              unsigned char* dst, int n, int* corners);
LUMESSE_EXPORT int compen_geometry_45degree(unsigned char* src, int width, int height, int* eyes,
                                            unsigned char* dst, int n, int* corners, int* geometry);

// An I420 crop of n x H, H = 3 n / 4, with mx = n / 7 and my = -((H * 22938) >> 15), from an
// I420 or (420sp) semi-planar source; flag non-zero: the source pairs are V then U. Chroma is
// taken at the even rows and columns, interpolated across only, and fills at most each chroma
// plane. The crop is zero-filled first. Return 1.
LUMESSE_EXPORT int compen_geometry_420p(unsigned char* src, int width, int height, int* eyes,
                                        unsigned char* dst, int n);
LUMESSE_EXPORT int compen_geometry_420sp(unsigned char* src, int width, int height, int* eyes,
                                         unsigned char* dst, int n, int flag);

// Maps a rectangle found in a partial_fd crop back to the source through its corners; a side
// beyond the int range stops at its end.
LUMESSE_EXPORT void recompen_geometry_partial_fd(SMyRect2* rect, int* corners, int n);

// 40 x 50 grey crop in double precision; samples that fail the range test are skipped and the
// unwritten tail stays 0. Eyes with the same x leave the zero-filled crop.
LUMESSE_EXPORT void affine_trans(unsigned char* src, unsigned char* dst, int width, int height, SMyPoint2 L,
                                 SMyPoint2 R);

// The samples of the same geometry whose mask[c * 50 + r] is 1, column by column, packed into
// dst; stops at dstSize bytes.
LUMESSE_EXPORT void affine_trans_fr_with_mask(unsigned char* src, unsigned char* dst, int width, int height,
                                              SMyPoint2 L, SMyPoint2 R, int dstSize, int* mask);

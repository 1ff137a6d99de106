// 5 x 5 gradients of an 8-bit plane. The x kernel weighs columns -2..2 by -a, -b, 0, b, a with
// (a, b) = (2, 1), (3, 2), (4, 3), (3, 2), (2, 1) on rows -2..2; the y kernel is its transpose.
// Positive x means brighter to the right, positive y brighter downwards. The output is zero-filled
// and only pixels two or more away from every edge are computed (none below 5 x 5); |result| <=
// 23 x 255, so 16 bits hold it exactly.
#pragma once

#include <cstdint>

namespace lumesse {

enum class GradientAxis { kX, kY };

void gradient5x5(const uint8_t* src, int width, int height, GradientAxis axis, int16_t* dst);
// Row y (0 <= y < height) of the same output into row[0 .. width - 1].
void gradient5x5Row(const uint8_t* src, int width, int height, int y, GradientAxis axis, int16_t* row);

// The same sums times 0.02174 (the product in double precision), as floats.
void gradient5x5Scaled(const uint8_t* src, int width, int height, GradientAxis axis, float* dst);
inline constexpr double kGradientScale = 0.02174;

namespace detail {
// The plain definition of one output pixel, which the vector rows must equal.
int gradientAt(const uint8_t* src, int width, int x, int y, GradientAxis axis);
}  // namespace detail

}  // namespace lumesse

// The rounded mean of a k x k window over an 8-bit plane: the normalised box blur of the skin effects.
//
// Each output is floor((S + (k*k - 1) / 2) / (k*k)), S the sum of the window centred on its pixel,
// which is the round-to-nearest mean (k is odd, so there are no ties). The window reads the plane
// around the filtered rectangle where the plane has pixels, and mirrors the plane at its edges
// without repeating the edge pixel (-1 reads 1, planeW reads planeW - 2). Thread-safe: no state.
#pragma once

#include <cstdint>
#include <functional>

namespace lumesse {

// The means over the rectangle (x0, y0, w, h) of a width x height plane that holds it, whose rows
// are read through row(y), 0 <= y < height (rows may repeat, or be made for the call), handed to
// sink(y, means) a row at a time, y = 0 .. h - 1 in order; `means` holds the w bytes of output row y
// until the next call. k is odd and at least 1. The rows that row() gives must stay as they are
// until the last call of sink.
using PlaneRow = std::function<const uint8_t*(int y)>;
using MeansSink = std::function<void(int y, const uint8_t* means)>;
void boxMeanRows(const PlaneRow& row, int width, int height, int x0, int y0, int w, int h, int k,
                 const MeansSink& sink);

}  // namespace lumesse

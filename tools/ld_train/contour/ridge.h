// Ridge regression without intercept for the cascade levels: W = (X^T X + lambda I)^-1 X^T Y, with
// the rows of X given as Q10 descriptor differences. Normal sums in double, over threads.
#pragma once

#include <cstdint>
#include <vector>

namespace lumesse::ldtrain {

// x: rows x features int16 values (each read as value x xScale); y: rows x outputs floats.
// Returns features x outputs weights, row-major. Throws std::runtime_error when the system is not
// positive definite.
std::vector<double> ridgeSolve(const int16_t* x, int rows, int features, float xScale, const float* y,
                               int outputs, double lambda, int threads);

}  // namespace lumesse::ldtrain

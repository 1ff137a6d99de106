// The rounding that the library's tables and outputs are defined with: add one half, then truncate
// toward zero. Below -0.5 this is not the nearest integer (-2.7 gives -2), and the stored tables and
// the outputs are made that way, so std::lround would change bytes.
#pragma once

namespace lumesse {

inline int addHalfTruncate(double v) {
  return static_cast<int>(v + 0.5);  // NOLINT(bugprone-incorrect-roundings): the rounding defined here
}

}  // namespace lumesse

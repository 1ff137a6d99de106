// The walk of a row kernel over whole vectors.
#pragma once

namespace lumesse::fd {

// Runs step(i) over whole vectors of `lanes` outputs from `first` up to `end`. When part of a vector
// is left and the row holds a whole one, one more vector ends at `end` and writes some outputs again
// with the same values (so no output may be an input). Returns the first output left for a scalar tail.
template <class Step>
int overRow(int first, int end, int lanes, Step step) {
  int i = first;
  for (; i + lanes <= end; i += lanes) step(i);
  if (i < end && end - first >= lanes) {
    step(end - lanes);
    i = end;
  }
  return i;
}

}  // namespace lumesse::fd

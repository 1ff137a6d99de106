// Digests of computed images and numbers, for the comparison of builds.
//
// A test that produces a picture (or any buffer) through floating-point code prints its digest with
// printDigest(). CI collects the lines "DIGEST <name> <hex>" from the native run and from the arm64
// run under emulation and requires them to be equal, so a result that differs between the two
// architectures by a single byte is caught even where no expected value is written down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace lumesse::testing {

// 64-bit FNV-1a.
inline uint64_t digest(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

// `name` must be unique among all tests and free of blanks.
inline void printDigest(const char* name, const void* data, size_t size) {
  std::printf("DIGEST %s %016llx\n", name, static_cast<unsigned long long>(digest(data, size)));
  std::fflush(stdout);
}

}  // namespace lumesse::testing

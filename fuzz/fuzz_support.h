// What the fuzz targets share: a private scratch folder, files written into it, and quiet logs.
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/log.h"

namespace lumesse::fuzz {

// A folder of this process under the temporary folder, removed at exit. Its name ends with '/'.
inline const std::string& scratchFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() : path(std::filesystem::temp_directory_path() / ("lumesse_fuzz_" + std::to_string(::getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  static const std::string name = folder.path.string() + "/";
  return name;
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) __builtin_trap();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) __builtin_trap();
  std::fclose(f);
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

// Error lines are still formatted, then dropped: a fuzzer makes millions of calls, and refusals are
// what it expects.
inline void silenceLogs() {
  platform::setLogThreshold(platform::kLogError);
  platform::setLogSink([](int, const char*, const char*, void*) {}, nullptr);
}

// With LUMESSE_FUZZ_TRACE set, a target says what it does with an input: for reading a finding.
inline void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void trace(const char* format, ...) {
  static const bool on = std::getenv("LUMESSE_FUZZ_TRACE") != nullptr;
  if (!on) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

// A plane of smooth texture with edges, the same on every run.
inline std::vector<uint8_t> texturePlane(int width, int height) {
  std::vector<uint8_t> plane(static_cast<size_t>(width) * height);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int value = ((x / 7 + y / 5) % 2) * 90 + 60 + static_cast<int>(state >> 28);
      plane[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(value);
    }
  return plane;
}

}  // namespace lumesse::fuzz

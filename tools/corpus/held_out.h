// The held-out part of the training folders: one file in ten, faces and background photographs
// alike, chosen by a hash of the file's name. Trainers asked to leave it out never see it, and the
// reports' validation modes measure on it, so that a recipe is chosen on pictures that no model
// under comparison was trained on; the check folders only measure the result.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumesse::corpus {

// True for the held-out files: 32-bit FNV-1a of the name without its folders, modulo 10, is 0.
inline bool isHeldOut(std::string_view file) {
  const size_t slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t h = 2166136261u;
  for (const char c : file) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h % 10 == 0;
}

}  // namespace lumesse::corpus

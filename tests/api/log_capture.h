// Collects the library's log lines for the duration of a test.
#pragma once

#include <string>
#include <vector>

#include "platform/log.h"

namespace lumesse::testing {

class LogCapture {
 public:
  explicit LogCapture(int threshold = platform::kLogError) : saved_(platform::logThreshold()) {
    platform::setLogThreshold(threshold);
    platform::setLogSink(&LogCapture::collect, this);
  }
  ~LogCapture() {
    platform::setLogSink(nullptr, nullptr);
    platform::setLogThreshold(saved_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The texts logged under `tag`, in order; then forgets every line.
  std::vector<std::string> take(const std::string& tag = "Lumesse") {
    std::vector<std::string> out;
    for (const auto& [t, text] : lines_)
      if (t == tag) out.push_back(text);
    lines_.clear();
    return out;
  }

 private:
  static void collect(int, const char* tag, const char* text, void* user) {
    static_cast<LogCapture*>(user)->lines_.emplace_back(tag, text);
  }
  std::vector<std::pair<std::string, std::string>> lines_;
  int saved_;
};

}  // namespace lumesse::testing

// The library's diagnostics. On Android they go to the system log; elsewhere to a small log of our
// own: lines at or above a threshold go to standard error, or to a sink that a test installs.
#pragma once

#include <atomic>

namespace lumesse::platform {

// Priorities, numbered as the Android log numbers them.
inline constexpr int kLogDebug = 3;
inline constexpr int kLogInfo = 4;
inline constexpr int kLogError = 6;

namespace detail {
extern std::atomic<int> g_logThreshold;
}

// Whether a line of this priority would be written; the check that makes a suppressed line cheap.
inline bool logEnabled(int priority) {
  return priority >= detail::g_logThreshold.load(std::memory_order_relaxed);
}

// Writes one line (no newline needed). Callers go through LUMESSE_LOG, which checks first.
void logWrite(int priority, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Host only (no effect on Android): the lowest priority written. The default is error, or the
// value of the environment variable LUMESSE_LOG ("debug", "info", "error", "none" or a number).
void setLogThreshold(int priority);
int logThreshold();

// Host only: every written line goes to `sink` instead of standard error; nullptr restores it.
using LogSink = void (*)(int priority, const char* tag, const char* text, void* user);
void setLogSink(LogSink sink, void* user);

}  // namespace lumesse::platform

#define LUMESSE_LOG(priority, tag, ...)                              \
  do {                                                               \
    if (::lumesse::platform::logEnabled(priority))                   \
      ::lumesse::platform::logWrite((priority), (tag), __VA_ARGS__); \
  } while (0)

#define LUMESSE_LOGD(tag, ...) LUMESSE_LOG(::lumesse::platform::kLogDebug, tag, __VA_ARGS__)
#define LUMESSE_LOGI(tag, ...) LUMESSE_LOG(::lumesse::platform::kLogInfo, tag, __VA_ARGS__)
#define LUMESSE_LOGE(tag, ...) LUMESSE_LOG(::lumesse::platform::kLogError, tag, __VA_ARGS__)

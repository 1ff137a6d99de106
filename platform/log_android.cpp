#include <cstdarg>

#include "platform/log.h"

// The system log's entry point, declared here rather than taken from the platform's header.
extern "C" int __android_log_vprint(int priority, const char* tag, const char* format, va_list args);

namespace lumesse::platform {

namespace detail {
// The system log does its own filtering; every line is handed to it.
std::atomic<int> g_logThreshold{0};
}  // namespace detail

void setLogThreshold(int) {}
int logThreshold() { return 0; }
void setLogSink(LogSink, void*) {}

void logWrite(int priority, const char* tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  __android_log_vprint(priority, tag, format, args);
  va_end(args);
}

}  // namespace lumesse::platform

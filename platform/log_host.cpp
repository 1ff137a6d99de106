/*
 * Formats each line and hands it to the installed sink, or to standard error when there is none.
 * The threshold starts from the environment and can be replaced at run time; logWrite does not
 * test it, as the logging macro already has. One mutex guards the sink and its user pointer and
 * keeps lines whole.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/log.h"

namespace lumesse::platform {
namespace {

int thresholdFromEnvironment() {
  const char* value = std::getenv("LUMESSE_LOG");
  if (value == nullptr || *value == '\0') return kLogError;
  if (std::strcmp(value, "debug") == 0) return kLogDebug;
  if (std::strcmp(value, "info") == 0) return kLogInfo;
  if (std::strcmp(value, "error") == 0) return kLogError;
  if (std::strcmp(value, "none") == 0) return kLogError + 1;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  // "5" is taken as 5, while "5x" stops at the x and "9" is out of range, so both give the error
  // level.
  return (*end == '\0' && number >= 0 && number <= 8) ? static_cast<int>(number) : kLogError;
}

const char* priorityLetter(int priority) {
  if (priority >= kLogError) return "E";
  if (priority >= kLogInfo) return "I";
  return "D";
}

std::mutex g_sinkMutex;
LogSink g_sink = nullptr;
void* g_sinkUser = nullptr;

}  // namespace

namespace detail {
std::atomic<int> g_logThreshold{thresholdFromEnvironment()};
}

void setLogThreshold(int priority) { detail::g_logThreshold.store(priority, std::memory_order_relaxed); }
int logThreshold() { return detail::g_logThreshold.load(std::memory_order_relaxed); }

void setLogSink(LogSink sink, void* user) {
  const std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink = sink;
  g_sinkUser = user;
}

void logWrite(int priority, const char* tag, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 1023 characters and still ends in a null.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  const std::lock_guard<std::mutex> lock(g_sinkMutex);
  if (g_sink != nullptr) {
    // Called with the mutex held, so a sink must not log or call setLogSink itself.
    g_sink(priority, tag, text, g_sinkUser);
    return;
  }
  // A line, whether or not its text ends in newlines of its own, as the system log shows it.
  int end = static_cast<int>(std::strlen(text));
  while (end > 0 && text[end - 1] == '\n') --end;
  std::fprintf(stderr, "%s/%s: %.*s\n", priorityLetter(priority), tag, end, text);
}

}  // namespace lumesse::platform

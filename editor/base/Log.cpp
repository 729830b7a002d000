/*
 * Passes warnings and errors to one process-wide sink, which starts as the stderr writer and can
 * be swapped at run time.
 */
#include "editor/base/Log.h"

#include <cstdio>
#include <utility>

namespace ridgemere {
namespace {

void writeToStderr(LogLevel level, const std::string& message) {
    const char* prefix = level == LogLevel::Warning ? "warning: " : "error: ";
    std::fprintf(stderr, "%s%s\n", prefix, message.c_str());
    std::fflush(stderr);
}

LogSink& currentSink() {
    // Built on first use, so logging already works during static initialisation.
    static LogSink sink = writeToStderr;
    return sink;
}

}  // namespace

void logWarning(const std::string& message) {
    currentSink()(LogLevel::Warning, message);
}

void logError(const std::string& message) {
    currentSink()(LogLevel::Error, message);
}

LogSink setLogSink(LogSink sink) {
    if (!sink) {
        sink = writeToStderr;
    }
    return std::exchange(currentSink(), std::move(sink));
}

}  // namespace ridgemere

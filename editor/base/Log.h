#pragma once

#include <functional>
#include <string>

namespace ridgemere {

enum class LogLevel { Warning, Error };

// Receives every log line without its "warning: "/"error: " prefix.
using LogSink = std::function<void(LogLevel level, const std::string& message)>;

// The default sink writes "warning: <message>" or "error: <message>" lines to stderr.
void logWarning(const std::string& message);
void logError(const std::string& message);

// Replaces the sink (an empty sink restores the default) and returns the previous one, so
// that tests can capture lines and put the old sink back.
LogSink setLogSink(LogSink sink);

}  // namespace ridgemere

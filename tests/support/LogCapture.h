#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "editor/base/Log.h"

namespace ridgemere::testing {

// Collects log lines ("warning: ..." / "error: ...") while it lives, from any thread.
class LogCapture {
  public:
    LogCapture() {
        previous_ = setLogSink([this](LogLevel level, const std::string& message) {
            std::lock_guard lock(mutex_);
            lines_.push_back((level == LogLevel::Warning ? "warning: " : "error: ") + message);
        });
    }
    ~LogCapture() { setLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // The errors' messages, without their prefix.
    std::vector<std::string> errors() const { return messages("error: ", {}); }
    // The warnings' messages that mention `text` (memory-only stores warn on every change).
    std::vector<std::string> warningsAbout(const std::string& text) const {
        return messages("warning: ", text);
    }

    // Every line, each ending in a line break: for failure messages.
    std::string joined() const {
        std::string all;
        for (const auto& line : lines()) {
            all += line + "\n";
        }
        return all;
    }

  private:
    std::vector<std::string> messages(const std::string& prefix, const std::string& text) const {
        std::vector<std::string> result;
        for (const auto& line : lines()) {
            if (line.rfind(prefix, 0) == 0 && line.find(text, prefix.size()) != std::string::npos) {
                result.push_back(line.substr(prefix.size()));
            }
        }
        return result;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    LogSink previous_;
};

}  // namespace ridgemere::testing

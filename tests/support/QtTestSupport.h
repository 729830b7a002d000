#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "editor/base/Log.h"

namespace ridgemere::testing {

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it holds.
template <class Predicate>
bool waitUntil(Predicate done, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Collects log lines ("warning: ..." / "error: ...") while it lives.
class LogCapture {
  public:
    LogCapture() {
        previous_ = setLogSink([this](LogLevel level, const std::string& message) {
            std::lock_guard lock(mutex_);
            lines_.push_back((level == LogLevel::Warning ? "warning: " : "error: ") + message);
        });
    }
    ~LogCapture() { setLogSink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    LogSink previous_;
};

}  // namespace ridgemere::testing

#pragma once

#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>

namespace ridgemere {

// Start of the one line on standard error that says why the application could not run.
inline constexpr std::string_view kStartupFailurePrefix = "Running the application failed: ";

// The environment that decides where Qt opens its windows.
struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
};

DisplayEnvironment currentDisplayEnvironment();

// Why no window can be opened in `env`, when that is certain before Qt starts: Qt's X11 platform
// ends the process with an abort when it has no display. Nothing when a window may be possible.
std::optional<std::string> missingDisplay(const DisplayEnvironment& env);

// Name, version and desktop identity of the running application; after the QApplication exists.
void applyApplicationIdentity();

// Writes kStartupFailurePrefix and `cause` as one line to standard error; returns the exit code.
int reportStartupFailure(std::string_view cause);

// While it lives, a fatal Qt message (Qt's platform plugin aborts with one when it cannot open
// its display or create a window) is reported with reportStartupFailure and ends the process
// with exit code 1 instead of an abort. Other messages pass through unchanged.
class StartupFailureGuard {
  public:
    StartupFailureGuard();
    ~StartupFailureGuard();
    StartupFailureGuard(const StartupFailureGuard&) = delete;
    StartupFailureGuard& operator=(const StartupFailureGuard&) = delete;

  private:
    QtMessageHandler previous_;
};

}  // namespace ridgemere

#include "host/Startup.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "host/AppInfo.h"

namespace ridgemere {
namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::mutex guardMutex;
QtMessageHandler forwardTo = nullptr;
std::string lastPlatformWarning;

void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    std::unique_lock lock(guardMutex);
    if (type != QtFatalMsg) {
        // The first platform warning names the root cause (say, the display that could not be
        // reached); the fatal message that follows only says that no plugin could start.
        if (lastPlatformWarning.empty() && context.category &&
            std::string_view(context.category).starts_with("qt.qpa")) {
            lastPlatformWarning = trimmed(msg.toStdString());
        }
        const QtMessageHandler next = forwardTo;
        lock.unlock();
        if (next) {
            next(type, context, msg);
        } else {
            std::fputs(qPrintable(qFormatLogMessage(type, context, msg) + QLatin1Char('\n')),
                       stderr);
        }
        return;
    }
    std::string cause = lastPlatformWarning;
    // Its first sentence; the rest is advice to reinstall and a list of plugins.
    std::string fatal = trimmed(msg.section(QLatin1Char('\n'), 0, 0).toStdString());
    fatal = fatal.substr(0, fatal.find(". "));
    if (!fatal.empty()) {
        cause += (cause.empty() ? "" : "; ") + fatal;
    }
    reportStartupFailure(cause.empty() ? "the windowing system reported a fatal error" : cause);
    std::_Exit(1);
}

}  // namespace

DisplayEnvironment currentDisplayEnvironment() {
    return {environmentValue("QT_QPA_PLATFORM"), environmentValue("DISPLAY"),
            environmentValue("WAYLAND_DISPLAY")};
}

std::optional<std::string> missingDisplay(const DisplayEnvironment& env) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(env);
    return std::nullopt;
#else
    if (!env.display.empty()) {
        return std::nullopt;
    }
    if (trimmed(env.qpaPlatform).empty()) {
        // Qt's default here is X11, or Wayland in a Wayland session.
        if (!env.waylandDisplay.empty()) {
            return std::nullopt;
        }
        return "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    }
    // QT_QPA_PLATFORM is a ';'-separated list of fallbacks, each "name[:options]". Only when
    // every one is X11 is the missing DISPLAY certain to stop the start.
    std::istringstream list(env.qpaPlatform);
    for (std::string entry; std::getline(list, entry, ';');) {
        if (trimmed(entry.substr(0, entry.find(':'))) != "xcb") {
            return std::nullopt;
        }
    }
    return "no display to open the window on (DISPLAY is not set)";
#endif
}

void applyApplicationIdentity() {
    QApplication::setApplicationName(QString::fromUtf8(kProductName));
    QApplication::setApplicationVersion(QString::fromUtf8(kVersion));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kAppId));
}

int reportStartupFailure(std::string_view cause) {
    std::string line(kStartupFailurePrefix);
    line.append(cause).push_back('\n');
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return 1;
}

StartupFailureGuard::StartupFailureGuard() {
    std::lock_guard lock(guardMutex);
    lastPlatformWarning.clear();
    previous_ = qInstallMessageHandler(startupMessageHandler);
    forwardTo = previous_;
}

StartupFailureGuard::~StartupFailureGuard() {
    qInstallMessageHandler(previous_);
    std::lock_guard lock(guardMutex);
    forwardTo = nullptr;
}

}  // namespace ridgemere

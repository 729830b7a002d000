#pragma once

#include <chrono>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "tests/support/LogCapture.h"

namespace ridgemere::testing {

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it holds.
template <class Predicate>
bool waitUntil(Predicate done, int timeoutMs = 60000) {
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

}  // namespace ridgemere::testing

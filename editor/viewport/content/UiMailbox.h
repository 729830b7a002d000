#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include <QObject>

namespace ridgemere {

// Hands work from worker threads to the thread that owns the mailbox (the UI thread): posted
// functions run there from the event loop, in posting order, between frames. Destroy the
// mailbox only after every thread that posts to it has stopped; what it still holds then is
// dropped unrun.
class UiMailbox : public QObject {
  public:
    explicit UiMailbox(QObject* parent = nullptr) : QObject(parent) {}

    // Thread-safe.
    void post(std::function<void()> task);

    // Runs every function posted so far; the event loop calls it, tests may too.
    void drain();

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool scheduled_ = false;
};

}  // namespace ridgemere

#pragma once

#include <mutex>

#include <QSet>
#include <QString>

namespace ridgemere {

// The files that may be written in this run: exactly the paths the save dialog returned.
// Starts empty and only grows. Read from writer threads, so it locks.
class WriteScope {
  public:
    void allow(const QString& path);
    bool allows(const QString& path) const;
    qsizetype size() const;

  private:
    static QString key(const QString& path);

    mutable std::mutex mutex_;
    QSet<QString> paths_;
};

}  // namespace ridgemere

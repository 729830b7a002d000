#pragma once

#include <cstddef>
#include <functional>

#include <QString>

namespace ridgemere {

// Writes the files the export produces. Safe from any thread.
class FileWriter {
  public:
    using Sink = std::function<void(const char* data, std::size_t size)>;
    // Hands the file's bytes to the sink front to back; throws to stop.
    using Producer = std::function<void(const Sink& sink)>;

    virtual ~FileWriter() = default;

    // Replaces the file at `path` with what `produce` writes, whole or not at all: a failure at
    // any point, the producer's included, leaves the previous file untouched. Throws
    // std::runtime_error; refuses a path the user has not chosen.
    virtual void write(const QString& path, const Producer& produce) = 0;
};

}  // namespace ridgemere

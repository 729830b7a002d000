#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

class QIODevice;

namespace ridgemere::bridge {

using Json = nlohmann::ordered_json;

// The reserved command that selects the built-in services, and the member naming their group.
inline constexpr const char* kHostCommand = "__host";
inline constexpr const char* kModuleMember = "__module";
inline constexpr const char* kDialogModule = "Dialog";
inline constexpr const char* kFsModule = "Fs";

// Writes a file's whole contents into `out`; throws std::exception on failure. Lets a large
// file stream into its destination instead of being held in memory as one block.
using ContentProducer = std::function<void(QIODevice& out)>;

// File contents that travel beside a call's JSON text instead of inside it.
struct Attachment {
    std::optional<QByteArray> bytes;
    ContentProducer producer;

    bool empty() const { return !bytes && !producer; }
};

// One unsigned 32-bit value from the operating system's cryptographic random source.
std::uint32_t secureRandomId();

// True when any component of the path, with either separator on Windows, is "..".
bool hasParentComponent(const QString& path);

// Absolute, with "." and duplicate separators removed: the form in which paths are compared.
QString normalizedPath(const QString& path);

// Writes all bytes or throws std::runtime_error with the device's error.
void writeAll(QIODevice& out, const char* data, qint64 size);

}  // namespace ridgemere::bridge

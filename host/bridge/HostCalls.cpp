/*
 * Builds the JSON arguments for the host's save-dialog and file-write services, sends them through
 * BridgeClient::callService and turns the replies into callbacks. Member names and value types
 * must match what BridgeHost parses.
 */
#include "host/bridge/HostCalls.h"

namespace ridgemere::bridge {

void requestSavePath(BridgeClient& client, const SaveDialogOptions& options,
                     std::function<void(std::optional<QString>)> onResult,
                     BridgeClient::ErrorHandler onError) {
    Json filters = Json::array();
    for (const FileFilter& f : options.filters) {
        Json extensions = Json::array();
        for (const QString& e : f.extensions) {
            extensions.push_back(e.toStdString());
        }
        // The two key-value pairs make one object, such as {"name":"glTF","extensions":["gltf"]}.
        filters.push_back({{"name", f.name.toStdString()}, {"extensions", std::move(extensions)}});
    }
    Json opts = Json::object();
    opts["filters"] = std::move(filters);
    // An unset title or path is left out, which the host reads as unset; `filters` is sent even
    // when empty.
    if (options.title) {
        opts["title"] = options.title->toStdString();
    }
    if (options.defaultPath) {
        opts["defaultPath"] = options.defaultPath->toStdString();
    }
    client.callService(
        kDialogModule, "saveDialog", Json{{"options", std::move(opts)}},
        [onResult = std::move(onResult), onError](const Json& result) {
            if (result.is_null()) {
                onResult(std::nullopt);
            } else if (result.is_string()) {
                onResult(QString::fromStdString(result.get<std::string>()));
            } else if (onError) {
                onError(QStringLiteral("the save dialog answered with neither a path nor null"));
            }
        },
        std::move(onError));
}

// Only the path goes into the JSON. The reply's value is ignored, since its arrival already means
// success, and an empty `onDone` is allowed.
void requestWriteFile(BridgeClient& client, const QString& path, Attachment contents,
                      std::function<void()> onDone, BridgeClient::ErrorHandler onError) {
    client.callService(
        kFsModule, "writeFile", Json{{"path", path.toStdString()}},
        [onDone = std::move(onDone)](const Json&) {
            if (onDone) {
                onDone();
            }
        },
        std::move(onError), std::move(contents));
}

}  // namespace ridgemere::bridge

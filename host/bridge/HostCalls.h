#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "host/bridge/BridgeClient.h"
#include "host/bridge/SaveDialogService.h"

namespace ridgemere::bridge {

// The editor's calls of the host's built-in services.

// Save dialog: `onResult` gets the chosen path, or nothing when the user cancelled.
void requestSavePath(BridgeClient& client, const SaveDialogOptions& options,
                     std::function<void(std::optional<QString>)> onResult,
                     BridgeClient::ErrorHandler onError);

// File write with the contents beside the message: the bytes, or a producer that streams them
// into the host's atomic write on a host thread.
void requestWriteFile(BridgeClient& client, const QString& path, Attachment contents,
                      std::function<void()> onDone, BridgeClient::ErrorHandler onError);

}  // namespace ridgemere::bridge

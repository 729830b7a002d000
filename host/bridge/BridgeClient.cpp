/*
 * Turns calls into JSON messages for the transport and matches replies to their handlers by random
 * id. One shared record is stored under two ids; a reply is queued to the client's thread, where
 * settling it removes both entries before a handler runs.
 */
#include "host/bridge/BridgeClient.h"

#include "editor/base/JsonText.h"
#include "editor/base/Log.h"

namespace ridgemere::bridge {

BridgeClient::BridgeClient(Transport transport, QObject* parent)
    : QObject(parent), transport_(std::move(transport)) {}

std::uint32_t BridgeClient::freshId() const {
    std::uint32_t id = secureRandomId();
    while (pending_.count(id) != 0) {
        id = secureRandomId();
    }
    return id;
}

void BridgeClient::call(const std::string& cmd, const Json& arguments, ResultHandler onResult,
                        ErrorHandler onError, Attachment attachment) {
    auto pending = std::make_shared<PendingCall>();
    pending->resultId = freshId();
    // Stored before the second id is drawn, so freshId cannot pick the same number again; with
    // equal ids an error reply would reach onResult.
    pending_.emplace(pending->resultId, pending);
    pending->errorId = freshId();
    pending_.emplace(pending->errorId, pending);
    pending->onResult = std::move(onResult);
    pending->onError = std::move(onError);

    Json message = Json::object();
    message["cmd"] = cmd;
    message["callback"] = pending->resultId;
    message["error"] = pending->errorId;
    if (arguments.is_object()) {
        for (const auto& [name, value] : arguments.items()) {
            message[name] = value;
        }
    }
    transport_(toJsonText(message, JsonLayout::Compact), std::move(attachment));
}

void BridgeClient::callService(const std::string& module, const std::string& service,
                               const Json& message, ResultHandler onResult, ErrorHandler onError,
                               Attachment attachment) {
    // The service's message is nested: module "Fs" and service "x" give an outer kHostCommand call
    // whose "message" starts with "cmd": "x".
    Json inner = Json::object();
    inner["cmd"] = service;
    for (const auto& [name, value] : message.items()) {
        inner[name] = value;
    }
    Json arguments = Json::object();
    arguments[kModuleMember] = module;
    arguments["message"] = std::move(inner);
    call(kHostCommand, arguments, std::move(onResult), std::move(onError), std::move(attachment));
}

void BridgeClient::deliverReply(std::uint32_t id, Json argument) {
    // Always queued, also from the client's own thread, so a handler never runs inside call().
    QMetaObject::invokeMethod(
        this, [this, id, argument = std::move(argument)] { settle(id, argument); },
        Qt::QueuedConnection);
}

// Neither handler of a dropped call runs, and a settle already queued finds no entry.
void BridgeClient::dropPending() {
    pending_.clear();
}

void BridgeClient::settle(std::uint32_t id, const Json& argument) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) {
        logWarning("callback id " + std::to_string(id) + " not found");
        return;
    }
    // This copy keeps the record alive once both map entries are gone. Erasing before the handler
    // runs lets it start new calls or drop the pending ones.
    const std::shared_ptr<PendingCall> pending = it->second;
    pending_.erase(pending->resultId);
    pending_.erase(pending->errorId);
    if (id == pending->resultId) {
        if (pending->onResult) {
            pending->onResult(argument);
        }
    } else if (pending->onError) {
        // A string error is passed on without JSON quotes; other values arrive as their JSON text,
        // so 5 becomes "5".
        pending->onError(argument.is_string() ? QString::fromStdString(argument.get<std::string>())
                                              : QString::fromStdString(argument.dump()));
    }
}

}  // namespace ridgemere::bridge

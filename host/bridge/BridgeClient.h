#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <QObject>

#include "host/bridge/BridgeProtocol.h"

namespace ridgemere::bridge {

// The editor end of the bridge. Each call gets two one-shot reply ids, one for the result and
// one for the error; the first reply to either settles the call and removes both, and a reply
// to an id that is no longer pending only logs a warning. Lives on the UI thread; its handlers
// run there too.
class BridgeClient : public QObject {
    Q_OBJECT

  public:
    // Carries one call message (JSON text) and the contents beside it to the host.
    using Transport = std::function<void(std::string messageText, Attachment attachment)>;
    using ResultHandler = std::function<void(const Json& result)>;
    using ErrorHandler = std::function<void(const QString& error)>;

    explicit BridgeClient(Transport transport, QObject* parent = nullptr);

    // Sends {"cmd", "callback", "error", then the members of `arguments` in their order}.
    void call(const std::string& cmd, const Json& arguments, ResultHandler onResult,
              ErrorHandler onError, Attachment attachment = {});

    // Calls the built-in service `service` of `module` ("Dialog", "Fs") with `message`'s
    // members after its "cmd".
    void callService(const std::string& module, const std::string& service, const Json& message,
                     ResultHandler onResult, ErrorHandler onError, Attachment attachment = {});

    // The host calling the page function `id` with `argument`. Safe from any thread: the reply
    // is handled on the client's thread.
    void deliverReply(std::uint32_t id, Json argument);

    // Forgets every pending call, as a reload of the page does: their replies then only warn.
    void dropPending();

    bool isPending(std::uint32_t id) const { return pending_.count(id) != 0; }
    std::size_t pendingIdCount() const { return pending_.size(); }

  private:
    struct PendingCall {
        std::uint32_t resultId = 0;
        std::uint32_t errorId = 0;
        ResultHandler onResult;
        ErrorHandler onError;
    };

    std::uint32_t freshId() const;
    void settle(std::uint32_t id, const Json& argument);

    Transport transport_;
    std::unordered_map<std::uint32_t, std::shared_ptr<PendingCall>> pending_;
};

}  // namespace ridgemere::bridge

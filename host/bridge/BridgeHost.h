#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QThreadPool>

#include "host/bridge/BridgeProtocol.h"
#include "host/bridge/SaveDialogService.h"
#include "host/bridge/WriteScope.h"

namespace ridgemere::bridge {

// "Hello, <name>!" and the sentence that says where it came from.
QString greeting(const QString& name);

// The host end of the bridge: parses each call, dispatches it on "cmd" and answers it exactly
// once through the reply sink, with the result under the call's "callback" id or an error
// text under its "error" id. The file write and `greet` run on the host's own threads; the
// save dialog runs on the UI thread, without blocking it.
class BridgeHost {
  public:
    // Calls the page function `id` with one argument. Called from any thread.
    using ReplySink = std::function<void(std::uint32_t id, Json argument)>;

    BridgeHost(SaveDialogService& dialog, ReplySink sink);
    // Waits for the services still running.
    ~BridgeHost();
    BridgeHost(const BridgeHost&) = delete;
    BridgeHost& operator=(const BridgeHost&) = delete;

    // One call message as JSON text, with file contents beside it when it has any. UI thread.
    void receive(const std::string& messageText, Attachment attachment = {});

    const WriteScope& scope() const;
    // Blocks until every service started so far has finished (its reply is sent).
    void waitForServices();

  private:
    struct Shared;
    class Reply;
    void dispatchBuiltIn(const Json& message, Attachment attachment, const Reply& reply);

    std::shared_ptr<Shared> shared_;
    SaveDialogService& dialog_;
    QThreadPool pool_;
};

}  // namespace ridgemere::bridge

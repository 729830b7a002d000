#pragma once

#include <memory>
#include <mutex>

#include "host/bridge/BridgeClient.h"
#include "host/bridge/BridgeHost.h"
#include "host/bridge/SaveDialogService.h"

namespace ridgemere::bridge {

// Both ends of the bridge in one process: the client's messages go to the host as JSON text,
// the host's replies come back to the client on its thread. A new bridge starts with an empty
// write scope.
class InProcessBridge {
  public:
    explicit InProcessBridge(std::unique_ptr<SaveDialogService> dialog);
    // Waits for running services; replies that arrive later are dropped.
    ~InProcessBridge();
    InProcessBridge(const InProcessBridge&) = delete;
    InProcessBridge& operator=(const InProcessBridge&) = delete;

    BridgeClient& client() { return client_; }
    BridgeHost& host() { return *host_; }
    SaveDialogService& dialog() { return *dialog_; }

  private:
    struct ClientLink {
        std::mutex mutex;
        BridgeClient* client = nullptr;
    };

    std::unique_ptr<SaveDialogService> dialog_;
    std::shared_ptr<ClientLink> link_;
    BridgeClient client_;
    std::unique_ptr<BridgeHost> host_;
};

}  // namespace ridgemere::bridge

#include "host/bridge/InProcessBridge.h"

namespace ridgemere::bridge {

InProcessBridge::InProcessBridge(std::unique_ptr<SaveDialogService> dialog)
    : dialog_(std::move(dialog)),
      link_(std::make_shared<ClientLink>()),
      client_([this](std::string text, Attachment attachment) {
          host_->receive(text, std::move(attachment));
      }) {
    link_->client = &client_;
    // A service may outlive the client (a dialog still open at shutdown): the link tells it.
    host_ = std::make_unique<BridgeHost>(*dialog_, [link = link_](std::uint32_t id, Json arg) {
        std::lock_guard lock(link->mutex);
        if (link->client != nullptr) {
            link->client->deliverReply(id, std::move(arg));
        }
    });
}

InProcessBridge::~InProcessBridge() {
    {
        std::lock_guard lock(link_->mutex);
        link_->client = nullptr;
    }
    host_.reset();
}

}  // namespace ridgemere::bridge

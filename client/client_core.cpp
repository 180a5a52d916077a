#include "client/client_core.h"

#include <utility>

namespace qvr::client {

ClientCore::ClientCore(const Settings& settings, RelayClientOptions options,
                       ipc::SlotBackend& slots)
    : forwarder_(settings, options),
      reader_(std::make_unique<ipc::SlotReader>(kSenderSlotName, false, slots)) {
  reader_->SetMessageHandler([this](ipc::SlotReader& sender, const std::u16string& text) {
    ForwardMessage(sender, text);
  });
}

ClientCore::~ClientCore() {
  Stop();
}

void ClientCore::Stop() {
  std::unique_ptr<ipc::SlotReader> reader = std::move(reader_);
  reader.reset();
  forwarder_.Disconnect();
}

void ClientCore::ForwardMessage(ipc::SlotReader& sender, const std::u16string& text) {
  // The messages queued behind this one go out in the same delivery run, at once: the
  // socket may hold this frame back for them and send all in full segments.
  forwarder_.ForwardMessage(text, sender.HasQueuedMessages());
}

}  // namespace qvr::client

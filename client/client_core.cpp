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
  // The messages queued behind this one come in the same delivery run, at once: they go out
  // together, in one write.
  try {
    forwarder_.ForwardMessage(text, sender.HasQueuedMessages());
  } catch (const ForwardingStopped&) {
    // The program is ending: the message goes the way of those still queued.
  }
}

}  // namespace qvr::client

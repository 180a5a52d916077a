// The client's main window without its face: it owns the slot reader and the relay
// connection and binds one to the other. The tray program and the headless program both
// drive it from their UI thread, which a Dispatcher must serve.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "client/forwarder.h"
#include "client/settings.h"
#include "ipc/slot_channel.h"
#include "ipc/slot_reader.h"

namespace qvr::client {

// The slot into which the presentation program writes its event messages.
inline constexpr std::u16string_view kSenderSlotName = u"Quelvane\\RemoteSender";

class ClientCore {
 public:
  // Makes the reader on the slot, started at once, and binds it to ForwardMessage. Opens no
  // connection: the first message does. The calling thread must be served by a Dispatcher.
  explicit ClientCore(const Settings& settings, RelayClientOptions options = {},
                      ipc::SlotBackend& slots = ipc::SystemSlots());
  // Stops as Stop() does.
  ~ClientCore();
  ClientCore(const ClientCore&) = delete;
  ClientCore& operator=(const ClientCore&) = delete;

  // Takes the reader out and destroys it (queued messages are dropped), then closes the
  // relay connection. Idempotent.
  void Stop();

  // One message from the reader: see Forwarder::ForwardMessage; the messages queued behind
  // it make a run with it. Failures leave as RelayError for the top-level handler of the loop
  // that delivered the message. After InterruptForwarding nothing is sent any more.
  void ForwardMessage(ipc::SlotReader& sender, const std::u16string& text);

  // Any thread, for a stop request: a connection attempt or a write that waits ends at once,
  // quietly, and no message is sent from now on. The program is expected to end.
  void InterruptForwarding() { forwarder_.Interrupt(); }

  // For the settings dialog, after OK has stored its values: when the host differs from
  // `host_before` the relay connection is closed, so the new host applies to the next
  // message. True when the host differed.
  bool ApplyHost(std::u16string_view host_before) { return forwarder_.ApplyHost(host_before); }

  // True while a reader exists and owns its slot.
  bool ReaderOwnsSlot() const { return reader_ && reader_->OwnsSlot(); }

 private:
  Forwarder forwarder_;
  std::unique_ptr<ipc::SlotReader> reader_;
};

}  // namespace qvr::client

// The server without any widget: it owns the writer of the slot Quelvane reads, the relay
// listener and the memo text (the latest relayed message), and sends the test panel's
// commands. A tray layer owns one ServerCore and shows MemoText() in its memo; the headless
// program uses it as it is.
//
// Threads: construct, call every member and destroy on the UI thread, the one whose
// Dispatcher runs the hand-offs from connection threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/dispatcher.h"
#include "ipc/slot_channel.h"
#include "ipc/slot_writer.h"
#include "relay/protocol.h"
#include "server/main_window_rules.h"
#include "server/tcp_server.h"

namespace qvr::server {

class UiHandOff;

// The slot every relayed message and every test command goes to.
inline constexpr std::u16string_view kMessagesSlot = u"Quelvane\\Messages";

struct ServerCoreOptions {
  std::uint16_t port = relay::kPort;  // 0: an ephemeral port, for tests
  ipc::SlotBackend* slots = nullptr;  // nullptr: the platform's slots
  base::Dispatcher* ui = nullptr;     // nullptr: the constructing thread's dispatcher
};

class ServerCore {
 public:
  using MemoChanged = std::function<void(const std::u16string& text)>;

  // Makes the slot writer, which opens nothing, so the server starts whether or not
  // Quelvane runs. Throws std::logic_error when no dispatcher is given and the thread has none.
  explicit ServerCore(ServerCoreOptions options = {});
  // Stops as Stop() does.
  ~ServerCore();
  ServerCore(const ServerCore&) = delete;
  ServerCore& operator=(const ServerCore&) = delete;

  // Starts listening. Throws BindError when the port is taken; the core then runs on
  // without a listener, and its writer and test panel work. Once only.
  void Listen();
  // Stops the listener (closing every connection and joining its thread; hand-offs that
  // arrive meanwhile are dropped), then releases the writer; afterwards messages and commands
  // go nowhere. Idempotent. Begins with RequestStop.
  void Stop();
  // Any thread, any time while the core lives; returns at once. The first half of Stop, for
  // a stop request that comes while the UI thread may be busy: every hand-off waiting or
  // still to come is dropped, the one the UI thread is in stops after its current message,
  // and the writer's wait for room in a full slot ends at once (the messages it could not
  // place are dropped). Stop must follow.
  void RequestStop();

  // The latest relayed message; "Memo1" before the first.
  const std::u16string& MemoText() const { return memo_; }
  // Called after every change of MemoText(), on the UI thread.
  void SetMemoChanged(MemoChanged callback) { memo_changed_ = std::move(callback); }

  // One message from a connection: shows it, then writes it into the slot. The result of
  // the write is not looked at.
  void ShowAndForward(const std::u16string& text);
  // Builds the command document and writes it into the slot. Throws CommandDocumentError for an
  // action the document refuses; nothing is written then.
  void SendCommand(std::u16string_view action, std::u16string_view param1,
                   std::u16string_view param2);
  // True between a successful Listen and Stop.
  bool Listening() const { return server_ && server_->Active(); }
  // The bound port while listening, else 0.
  std::uint16_t ListeningPort() const { return server_ ? server_->Port() : 0; }
  // While listening: whether an IPv6 listener was opened too.
  bool ListensOnIpv6() const { return server_ && server_->ListensOnIpv6(); }
  // Connections whose handler has not ended yet; thread-safe.
  std::size_t OpenConnections() const { return server_ ? server_->ConnectionCount() : 0; }
  // Hand-offs from connections waiting for their turn on the UI thread; thread-safe.
  std::size_t WaitingHandOffs() const;

 private:
  void ServeConnection(TcpConnection& connection);
  // The hand-off's step: one message's code-page bytes.
  void ShowAndForwardBytes(std::string_view bytes);

  ServerCoreOptions options_;
  std::u16string memo_{kMemoInitialText};
  MemoChanged memo_changed_;
  ipc::WaitCancel stop_waits_;  // set by RequestStop; outlives the writer
  std::unique_ptr<ipc::SlotWriter> writer_;
  std::unique_ptr<UiHandOff> hand_off_;
  std::unique_ptr<TcpServer> server_;
};

}  // namespace qvr::server

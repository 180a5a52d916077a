/*
 * Wires the slot writer, the UI hand-off and the TCP listener together. Each connection thread
 * gives its frames to the hand-off, which runs ShowAndForwardBytes on the UI dispatcher; there the
 * code-page bytes become UTF-16 for the memo and are converted back for the writer.
 */
#include "server/server_core.h"

#include <stdexcept>
#include <utility>

#include "base/codepage.h"
#include "command/command_document.h"
#include "server/connection_handler.h"
#include "server/ui_hand_off.h"

namespace qvr::server {

namespace {

// Uses the given dispatcher, else the constructing thread's; with neither it throws, before any
// hand-off is made.
base::Dispatcher& ResolveUi(base::Dispatcher* given) {
  base::Dispatcher* ui = given ? given : base::Dispatcher::Current();
  if (ui == nullptr) throw std::logic_error("ServerCore needs a UI thread with a dispatcher");
  return *ui;
}

}  // namespace

ServerCore::ServerCore(ServerCoreOptions options)
    : options_(options),
      writer_(std::make_unique<ipc::SlotWriter>(
          kMessagesSlot, options.slots ? *options.slots : ipc::SystemSlots(), &stop_waits_)) {
  // The resolved dispatcher replaces the option, so later code never sees a null dispatcher.
  options_.ui = &ResolveUi(options.ui);
  hand_off_ = std::make_unique<UiHandOff>(
      *options_.ui, [this](std::string_view bytes) { ShowAndForwardBytes(bytes); });
}

ServerCore::~ServerCore() {
  Stop();
}

void ServerCore::Listen() {
  server_ = std::make_unique<TcpServer>(
      options_.port, [this](TcpConnection& connection) { ServeConnection(connection); });
  server_->Activate();
}

void ServerCore::Stop() {
  // Hand-offs first: a connection thread waiting for this thread is let go at once.
  RequestStop();
  if (server_) server_->Stop();
  server_.reset();
  // Moving the writer out first leaves writer_ null before the writer is destroyed, so the null
  // checks in ShowAndForward and SendCommand write nothing from then on, and a second Stop finds
  // nothing to release.
  auto writer = std::move(writer_);
  writer.reset();
}

void ServerCore::RequestStop() {
  stop_waits_.Set();
  hand_off_->Close();
}

std::size_t ServerCore::WaitingHandOffs() const {
  return hand_off_->Waiting();
}

void ServerCore::ServeConnection(TcpConnection& connection) {
  ServeRelayConnection(connection,
                       [this](relay::Frames frames) { return hand_off_->Deliver(frames); });
}

void ServerCore::ShowAndForwardBytes(std::string_view bytes) {
  ShowAndForward(base::AnsiToUtf16(bytes));
}

void ServerCore::ShowAndForward(const std::u16string& text) {
  memo_ = text;
  if (memo_changed_) memo_changed_(memo_);
  // After Stop the memo and its callback are still updated, but nothing is written.
  if (writer_) writer_->WriteText(base::Utf16ToAnsi(text));
}

void ServerCore::SendCommand(std::u16string_view action, std::u16string_view param1,
                             std::u16string_view param2) {
  // The document is built before the writer check, so a refused action throws even after Stop.
  const std::string document = command::BuildCommandDocument(action, param1, param2);
  if (writer_) writer_->WriteText(document);
}

}  // namespace qvr::server

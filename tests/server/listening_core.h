// A server core made and listening on the UI thread, as the programs make theirs; it is to
// be destroyed there too. Header only and without GoogleTest, for the tests and the
// benchmarks.
#pragma once

#include <memory>

#include "server/server_core.h"
#include "tests/support/ui_thread.h"

namespace qvr::test {

// `options.port` defaults to an ephemeral one here.
inline std::unique_ptr<server::ServerCore> ListeningCore(UiThread& ui,
                                                         server::ServerCoreOptions options = {
                                                             .port = 0}) {
  return ui.Call([options] {
    auto core = std::make_unique<server::ServerCore>(options);
    core->Listen();
    return core;
  });
}

}  // namespace qvr::test

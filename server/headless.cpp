#include "server/headless.h"

#include <iostream>

#include "base/event_loop.h"
#include "base/stop_signals.h"
#include "server/server_core.h"

namespace qvr::server {

int RunHeadless() {
  base::EventLoop loop;
  ServerCore core;
  try {
    core.Listen();
  } catch (const BindError& e) {
    std::cerr << "QVRemoteServer: " << e.what() << std::endl;
    return 1;
  }
  std::cerr << "QVRemoteServer: ready, listening on port " << core.ListeningPort() << std::endl;
  {
    // The request reaches the UI thread's work in progress before the loop ends.
    base::StopSignalWaiter signals([&] {
      core.RequestStop();
      loop.Quit();
    });
    loop.Run();
  }
  core.Stop();
  return 0;
}

}  // namespace qvr::server

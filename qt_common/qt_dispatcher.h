// The dispatcher of a Qt GUI thread: tasks posted from any thread run on the thread that
// made it, through its Qt event loop, in the order of posting; nested loops (modal
// dialogs, message boxes) deliver them too.
#pragma once

#include <QObject>
#include <memory>

#include "base/dispatcher.h"

namespace qvr::qt_common {

class QtDispatcher final : public base::Dispatcher {
 public:
  // Becomes the dispatcher of the constructing thread, which must run a Qt event loop.
  QtDispatcher();
  // Tasks still pending are dropped.
  ~QtDispatcher() override;
  QtDispatcher(const QtDispatcher&) = delete;
  QtDispatcher& operator=(const QtDispatcher&) = delete;

  // Thread-safe. A task that throws goes to the top-level handler (base/top_level.h).
  void Post(Task task) override;

 private:
  // The receiver of the queued calls; deleting it discards those not yet delivered.
  std::unique_ptr<QObject> context_;
  base::Dispatcher* previous_;
};

}  // namespace qvr::qt_common

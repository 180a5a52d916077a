#include "qt_common/qt_dispatcher.h"

#include <QMetaObject>
#include <utility>

#include "base/top_level.h"

namespace qvr::qt_common {

QtDispatcher::QtDispatcher()
    : context_(std::make_unique<QObject>()), previous_(MakeCurrent(this)) {}

QtDispatcher::~QtDispatcher() {
  if (Current() == this) MakeCurrent(previous_);
}

void QtDispatcher::Post(Task task) {
  // Queued calls to one receiver are delivered in the order they were posted.
  QMetaObject::invokeMethod(
      context_.get(), [task = std::move(task)] { base::RunGuarded(task); }, Qt::QueuedConnection);
}

}  // namespace qvr::qt_common

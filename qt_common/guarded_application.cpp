/*
 * Runs every Qt event delivery through base::RunGuarded; notify returns false when the delivery
 * does not finish.
 */
#include "qt_common/guarded_application.h"

#include "base/top_level.h"

namespace qvr::qt_common {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  bool result = false;
  base::RunGuarded([&] { result = QApplication::notify(receiver, event); });
  return result;
}

}  // namespace qvr::qt_common

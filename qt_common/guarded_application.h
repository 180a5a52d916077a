// The Qt application object of both tray programs: Qt lets no exception pass through its
// event loop, so its event delivery hands what a handler throws to the top-level handler
// (base/top_level.h).
#pragma once

#include <QApplication>

namespace qvr::qt_common {

class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qvr::qt_common

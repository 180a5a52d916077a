// Entry of the Qt test programs: one application object for all tests, on the offscreen
// platform, so the tests need no display and never put a window on one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "qt_common/guarded_application.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // No session bus, so no desktop's StatusNotifier host: the tray icon behaves as in an
  // XEmbed tray on every machine (a single click opens nothing).
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qvremote-test-bus", 1);
  qvr::qt_common::GuardedApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

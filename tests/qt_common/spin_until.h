// Runs the Qt loop until a condition holds, for the tests of the Qt layer. The limit is
// generous; the work itself takes milliseconds.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace qvr::test {

inline bool SpinUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

}  // namespace qvr::test

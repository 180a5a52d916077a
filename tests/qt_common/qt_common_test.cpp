/*
 * Tests two parts of the Qt layer. An exception thrown in a Qt event handler, whether the event
 * was sent or posted, must reach the top-level handler rather than unwind through the loop.
 * MessageBox can be given prepared answers that are used in order and recorded, and with none
 * prepared it shows a real box. Collected installs a handler that records each exception's message
 * and restores the previous handler when destroyed.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/top_level.h"
#include "qt_common/message_box.h"

namespace qvr::qt_common {
namespace {

class Thrower : public QObject {
 public:
  // Throws only for QEvent::User, so all other events get the default handling.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("thrown in a handler");
    return QObject::event(event);
  }
};

class Collected {
 public:
  Collected()
      : previous_(base::SetTopLevelHandler([this](std::exception_ptr error) {
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            messages.push_back(e.what());
          }
        })) {}
  ~Collected() { base::SetTopLevelHandler(previous_); }
  std::vector<std::string> messages;

 private:
  base::ExceptionHandler previous_;
};

TEST(TopLevelTest, ExceptionInAnEventHandlerGoesToTheHandlerNotThroughTheLoop) {
  Collected collected;
  Thrower thrower;
  QEvent sent(QEvent::User);
  // A sent event is delivered at once and a posted one during processEvents. Both exceptions must
  // be recorded, and neither may escape into the test.
  QCoreApplication::sendEvent(&thrower, &sent);
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  EXPECT_EQ(collected.messages,
            (std::vector<std::string>{"thrown in a handler", "thrown in a handler"}));
}

class MessageBoxTest : public testing::Test {
 protected:
  // MessageBox state is shared by all tests. Resetting in both places keeps prepared answers and
  // recorded questions from carrying over to the next test.
  MessageBoxTest() { MessageBox::Reset(); }
  ~MessageBoxTest() override { MessageBox::Reset(); }
};

// Answers are used first in, first out, across Show and Choose alike. AskedSoFar records each call
// in order, so index 1 is the Choose call.
TEST_F(MessageBoxTest, PreparedAnswersAreUsedInOrderWithoutShowingABox) {
  MessageBox::SetNextAnswer(QMessageBox::No);
  MessageBox::SetNextAnswer(QMessageBox::Yes);
  MessageBox::SetNextChoice(2);
  EXPECT_EQ(MessageBox::PendingAnswers(), 3u);
  EXPECT_EQ(MessageBox::Show(nullptr, QMessageBox::Question, "T1", "first",
                             QMessageBox::Yes | QMessageBox::No),
            QMessageBox::No);
  EXPECT_EQ(MessageBox::Choose(nullptr, QMessageBox::Critical, "T2", "second", {"a", "b", "c"}), 2);
  EXPECT_EQ(MessageBox::Show(nullptr, QMessageBox::Question, "T3", "third",
                             QMessageBox::Yes | QMessageBox::No),
            QMessageBox::Yes);
  EXPECT_EQ(MessageBox::PendingAnswers(), 0u);
  ASSERT_EQ(MessageBox::AskedSoFar().size(), 3u);
  EXPECT_EQ(MessageBox::AskedSoFar()[1].title, "T2");
  EXPECT_EQ(MessageBox::AskedSoFar()[1].text, "second");
}

TEST_F(MessageBoxTest, UnpreparedChooseShowsTheButtonsAndReturnsTheOnePressed) {
  QStringList captions;
  // Runs inside the box's modal loop. It reads the button captions and clicks "second", which is
  // index 1 of the choices.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    for (QAbstractButton* button : box->buttons()) captions << button->text();
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == "second") button->click();
    }
  });
  QTimer safety_net;  // so that a failure cannot hang the run
  safety_net.setSingleShot(true);
  QObject::connect(&safety_net, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  // Closes whatever modal widget is still open after 10 s, so a box left open ends the test.
  safety_net.start(10000);
  EXPECT_EQ(MessageBox::Choose(nullptr, QMessageBox::Critical, "Title", "Text",
                               {"first", "second", "third"}),
            1);
  // Sorted because the test does not rely on the order in which the box lists its buttons.
  captions.sort();
  EXPECT_EQ(captions, (QStringList{"first", "second", "third"}));
}

}  // namespace
}  // namespace qvr::qt_common

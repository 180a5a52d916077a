#include "client/qt/error_box.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <string>

#include "client/error_text.h"
#include "qt_common/message_box.h"
#include "qt_common/text.h"

namespace qvr::client::qt {

namespace {

// Turns every message box made over the owner into one that blocks only the owner's window.
// A box is polished before it is shown, so the modality is in place when it opens.
class WindowModalBoxes : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished) {
      auto* box = qobject_cast<QMessageBox*>(static_cast<QChildEvent*>(event)->child());
      if (box) box->setWindowModality(Qt::WindowModal);
    }
    return QObject::eventFilter(watched, event);
  }
};

QPointer<QWidget>& Owner() {
  static QPointer<QWidget> owner;
  return owner;
}

}  // namespace

void SetErrorBoxOwner(QWidget* owner) {
  Owner() = owner;
  if (owner) owner->installEventFilter(new WindowModalBoxes(owner));
}

namespace {

std::string ExecutablePath() {
  return QCoreApplication::applicationFilePath().toStdString();
}

void Show(const client::ErrorBox& box) {
  qt_common::MessageBox::Show(Owner().data(), QMessageBox::Critical, qt_common::FromUtf8(box.title),
                              qt_common::FromUtf8(box.text), QMessageBox::Ok);
}

}  // namespace

void ShowErrorText(std::string_view message) {
  Show(client::MakeErrorBox(ExecutablePath(), message));
}

void ShowErrorBox(std::exception_ptr error) {
  Show(client::MakeErrorBox(ExecutablePath(), error));
}

}  // namespace qvr::client::qt

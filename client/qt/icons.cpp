/*
 * Builds each client icon from four resource PNGs, named like :/client/icons/sender-16.png, so Qt
 * can pick the size nearest each use.
 */
#include "client/qt/icons.h"

#include <QString>

namespace qvr::client::qt {

namespace {

QIcon Sizes(const QString& name) {
  QIcon icon;
  for (int size : {16, 24, 32, 48}) {
    icon.addFile(QStringLiteral(":/client/icons/%1-%2.png").arg(name).arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace

QIcon SenderIcon() {
  return Sizes(QStringLiteral("sender"));
}

QIcon SettingsIcon() {
  return Sizes(QStringLiteral("settings"));
}

}  // namespace qvr::client::qt

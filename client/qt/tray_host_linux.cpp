// On a Linux desktop Qt shows the icon as a StatusNotifierItem when the session bus has a
// StatusNotifierWatcher that reports a registered host (KDE Plasma, Xfce's status tray,
// GNOME's AppIndicator extension), and as an XEmbed icon otherwise. The same question, asked
// the same way.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>

#include "client/qt/tray_host.h"

namespace qvr::client::qt {

namespace {

// A bus that does not answer within this leaves the icon where Qt puts it without one.
constexpr int kReplyTimeoutMs = 2000;

}  // namespace

client::TrayHost CurrentTrayHost() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return client::TrayHost::kReportsDoubleClicks;
  const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
  QDBusMessage get = QDBusMessage::createMethodCall(
      watcher, QStringLiteral("/StatusNotifierWatcher"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, kReplyTimeoutMs);
  const bool host_registered =
      reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
      qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
  return host_registered ? client::TrayHost::kStatusNotifier
                         : client::TrayHost::kReportsDoubleClicks;
}

}  // namespace qvr::client::qt

/*
 * Ties the title panel's two buttons to the start-page file work. One click checks the typed
 * address, makes sure the first-start backup is there and writes the direct-IP page; the other
 * restores the backed-up pages. Both hand their file work to Guarded along with the dialogs, and
 * an address that fails the check is turned away before that point.
 */
#include "directip/direct_ip_buttons.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <QtGlobal>

#include "app/dialogs.h"
#include "app/qt_text.h"
#include "directip/start_pages.h"

namespace vosk::directip {

DirectIpButtons::DirectIpButtons(QWidget* mainWindow, const Installation& installation,
                                 Dialogs& dialogs, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), installation_(installation), dialogs_(dialogs) {
  iptxt_ = mainWindow_->findChild<QLineEdit*>(QStringLiteral("iptxt"));
  auto* directIp = mainWindow_->findChild<QPushButton*>(QStringLiteral("Command7"));
  auto* restore = mainWindow_->findChild<QPushButton*>(QStringLiteral("Command9"));
  if (!iptxt_ || !directIp || !restore) {
    qWarning("DirectIpButtons: the title panel lacks Command7, Command9 or iptxt");
  }
  // With this object as the connection's context, Qt drops the connection when it is destroyed, so
  // the lambda cannot run on a dead object.
  if (directIp) connect(directIp, &QPushButton::clicked, this, [this] { DirectIp(); });
  if (restore) connect(restore, &QPushButton::clicked, this, [this] { RestoreDefault(); });
}

void DirectIpButtons::DirectIp() {
  // Without the address box the text is empty, which IsValidAddress rejects, so the click ends in
  // the message.
  const std::string address = iptxt_ ? ToBytes(iptxt_->text()) : std::string();
  if (!IsValidAddress(address)) {
    // The window stays out of the way while the box is open.
    mainWindow_->hide();
    dialogs_.ShowMessage(QString::fromLatin1(kInvalidAddress));
    mainWindow_->show();
    return;
  }
  Guarded(dialogs_, [&] {
    // A backup that failed at start-up is made now, before the shipped page is replaced.
    FirstStartBackup(installation_, RequireGameFolder(installation_));
    WriteDirectIpPage(installation_, address);
  });
}

void DirectIpButtons::RestoreDefault() {
  Guarded(dialogs_, [&] { RestoreStartPages(installation_); });
}

}  // namespace vosk::directip

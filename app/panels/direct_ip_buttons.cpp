#include "app/panels/direct_ip_buttons.h"

#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs.h"
#include "app/qt_text.h"
#include "app/save_lock.h"
#include "session/session.h"

namespace vosk {

DirectIpButtons::DirectIpButtons(const DirectIpControls& controls, session::Session& session,
                                 Dialogs& dialogs, QObject* parent)
    : QObject(parent),
      controls_(controls),
      session_(session),
      dialogs_(dialogs),
      saveLock_(new SaveLock(session, dialogs, this)) {
  connect(controls_.directIp, &QPushButton::clicked, this, [this] { DirectIp(); });
  connect(controls_.restore, &QPushButton::clicked, this, [this] { RestoreDefault(); });
}

void DirectIpButtons::DirectIp() {
  saveLock_->Run([this, address = ToBytes(controls_.address->text(), session_.codec())](
                     const session::OutsideChangeQuestion&) {
    Guarded(dialogs_, [&] {
      // Warnings (a second page whose backup failed) did not stop the page being written; a
      // flag that could not be written is not told, as at start-up.
      for (const std::string& warning : session_.DirectIp(address).backupWarnings) {
        dialogs_.ShowMessage(QString::fromUtf8(warning));
      }
    });
  });
}

void DirectIpButtons::RestoreDefault() {
  // No backup to restore: nothing is said.
  saveLock_->Run([this](const session::OutsideChangeQuestion&) {
    Guarded(dialogs_, [&] { session_.RestoreDefault(); });
  });
}

}  // namespace vosk

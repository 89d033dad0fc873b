#include "app/panels/direct_ip_buttons.h"

#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs.h"
#include "app/qt_text.h"
#include "session/session.h"

namespace vosk {

DirectIpButtons::DirectIpButtons(const DirectIpControls& controls, session::Session& session,
                                 Dialogs& dialogs, QObject* parent)
    : QObject(parent), controls_(controls), session_(session), dialogs_(dialogs) {
  connect(controls_.directIp, &QPushButton::clicked, this, [this] { DirectIp(); });
  connect(controls_.restore, &QPushButton::clicked, this, [this] { RestoreDefault(); });
}

void DirectIpButtons::DirectIp() {
  Guarded(dialogs_, [&] {
    // Warnings (a second page whose backup failed) did not stop the page being written.
    for (const std::string& warning :
         session_.DirectIp(ToBytes(controls_.address->text(), session_.codec()))) {
      dialogs_.ShowMessage(QString::fromLocal8Bit(warning));
    }
  });
}

void DirectIpButtons::RestoreDefault() {
  Guarded(dialogs_, [&] { session_.RestoreDefault(); });
}

}  // namespace vosk

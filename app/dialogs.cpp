#include "app/dialogs.h"

#include <exception>

#include "gamefolder/file_error.h"

namespace vosk {

bool Guarded(Dialogs& dialogs, const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const FileError& error) {
    dialogs.ShowMessage(QString::fromLocal8Bit(error.what()));
  } catch (const Refusal& refusal) {
    dialogs.ShowMessage(QString::fromLocal8Bit(refusal.what()));
  } catch (const std::exception& error) {
    dialogs.ShowMessage(QStringLiteral("Unexpected failure: ") +
                        QString::fromLocal8Bit(error.what()));
  }
  return false;
}

bool MayOverwriteConfig(Dialogs& dialogs, const Installation& installation,
                        const servercfg::ConfigDocument& document) {
  if (!document.loaded || !servercfg::ConfigChangedOnDisk(installation, document)) return true;
  const QString question = QString::fromLocal8Bit(installation.HostPath(document.configPath)) +
                           QStringLiteral(
                               " was changed by another program since the editor read it.\r\n"
                               "Overwrite it with the editor's settings?");
  return dialogs.Confirm(question, QStringLiteral("Overwrite"), QStringLiteral("Cancel"));
}

}  // namespace vosk

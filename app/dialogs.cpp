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

}  // namespace vosk

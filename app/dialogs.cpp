/*
 * Connects commands and the editing session to the modal dialogs. Commands run inside a bracket
 * that turns exceptions into message boxes, a save's question is translated from a button index
 * into the session's answer, and the session's history note is shown as a sentence.
 */
#include "app/dialogs.h"

#include <exception>

#include "gamefolder/file_error.h"

namespace vosk {
namespace {

// Pairs the two calls through construction and destruction, so the end is reported on each way out
// of Guarded. Not copyable, since a copy would report a second end.
class CommandScope {
 public:
  explicit CommandScope(Dialogs& dialogs) : dialogs_(dialogs) { dialogs_.CommandStarted(); }
  ~CommandScope() { dialogs_.CommandEnded(); }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  Dialogs& dialogs_;
};

}  // namespace

bool Guarded(Dialogs& dialogs, const std::function<void()>& command) {
  // Declared outside the try block so that it outlives the handlers: a failure's message is shown
  // before CommandEnded.
  const CommandScope scope(dialogs);
  try {
    command();
    return true;
  } catch (const FileError& error) {
    dialogs.ShowMessage(QString::fromUtf8(error.what()));
  } catch (const Refusal& refusal) {
    dialogs.ShowMessage(QString::fromUtf8(refusal.what()));
  } catch (const std::exception& error) {
    dialogs.ShowMessage(QStringLiteral("Unexpected failure: ") +
                        QString::fromUtf8(error.what()));
  }
  return false;
}

session::OutsideChangeQuestion AskOutsideChange(Dialogs& dialogs) {
  // Holds a reference, so the dialogs must outlive the returned question.
  return [&dialogs](const std::string& hostPath) {
    const QString text =
        QString::fromUtf8(hostPath) +
        QStringLiteral(
            " was changed by another program since the editor read it.\r\n"
            "Overwrite: replace it with the editor's settings.\r\n"
            "Reload: read it again into the panel; the panel's unsaved values are replaced.\r\n"
            "Cancel: leave it as it is; nothing is saved.");
    // The cases are positions in the label list; reordering the labels means changing them too.
    switch (dialogs.Choose(text, {kOverwriteButton, kReloadButton, kCancelButton})) {
      case 0:
        return session::OutsideChange::kOverwrite;
      case 1:
        return session::OutsideChange::kReload;
      default:
        return session::OutsideChange::kCancel;
    }
  };
}

void ShowHistoryNotice(Dialogs& dialogs, const session::Session& session) {
  QString notice = QString::fromUtf8(session.HistoryNotice());
  // Also guards the access to the first character below.
  if (notice.isEmpty()) return;
  notice[0] = notice[0].toUpper();
  dialogs.ShowMessage(notice + QStringLiteral("."));
}

}  // namespace vosk

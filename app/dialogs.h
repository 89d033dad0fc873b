// The editor's modal dialogs behind one small interface, so tests can answer them; the one
// error boundary of the GUI; and the question asked before vosk.cfg is written over another
// program's change.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "gamefolder/discovery.h"
#include "session/session.h"

namespace vosk {

inline const QString kProgramTitle = QStringLiteral("VOSK Editor v.3 by kelzo");

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal box with the text (lines joined by CR LF show as lines), one OK button, no icon.
  virtual void ShowMessage(const QString& text) = 0;
  // A modal one-line prompt with OK and Cancel. Returns the entered text, or an empty text
  // when cancelled; `cancelled` (when given) tells the two apart.
  virtual QString AskText(const QString& prompt, bool masked, bool* cancelled = nullptr) = 0;
  // A modal question with one button per label, in that order. The last button is the
  // default and what Escape or closing the box chooses. Returns the chosen button's index.
  virtual int Choose(const QString& text, const QStringList& buttons) = 0;
  // A modal list of the installations found, launcher, prefix and game folder side by side,
  // with OK and Cancel. Returns the row chosen, or nullopt when cancelled.
  virtual std::optional<int> ChooseInstall(const std::vector<FoundInstall>& found) = 0;
  // A modal folder chooser. Returns the folder chosen, or nullopt when cancelled.
  virtual std::optional<QString> ChooseFolder(const QString& caption) = 0;

  // Guarded brackets each command with these (commands may nest), so that the dialogs of one
  // command can be treated as one group.
  virtual void CommandStarted() {}
  virtual void CommandEnded() {}
};

// Runs one command of the window (a button, a menu item, a start-up step). A FileError, a
// Refusal or any other failure is shown in a message box and the program keeps running.
// Returns false when the command failed. The failure's message belongs to the command.
bool Guarded(Dialogs& dialogs, const std::function<void()>& command);

// The buttons of the outside-change question, in the order shown.
inline const QString kOverwriteButton = QStringLiteral("Overwrite");
inline const QString kReloadButton = QStringLiteral("Reload");
inline const QString kCancelButton = QStringLiteral("Cancel");

// What a save asks when vosk.cfg was changed by another program since the editor read it:
// overwrite it, read it again into the panel (the panel's unsaved values are replaced), or
// leave it. The session decides when to ask.
session::OutsideChangeQuestion AskOutsideChange(Dialogs& dialogs);

// After a save that wrote: the session's note about the history (an earlier file it could not
// keep), shown when there is one.
void ShowHistoryNotice(Dialogs& dialogs, const session::Session& session);

}  // namespace vosk

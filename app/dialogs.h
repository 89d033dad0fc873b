// The editor's two modal dialogs behind one small interface, so tests can answer them, and
// the one error boundary of the GUI.
#pragma once

#include <QString>
#include <functional>

#include "gamefolder/installation.h"
#include "servercfg/config_file.h"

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
  // A modal question with two buttons; true when the user chose `acceptLabel`.
  virtual bool Confirm(const QString& text, const QString& acceptLabel,
                       const QString& rejectLabel) = 0;
};

// Runs one command of the window (a button, a menu item, a start-up step). A FileError, a
// Refusal or any other failure is shown in a message box and the program keeps running.
// Returns false when the command failed.
bool Guarded(Dialogs& dialogs, const std::function<void()>& command);

// Before vosk.cfg is written: when another program changed it since ConfigText was read, asks
// whether to overwrite it ("Overwrite" / "Cancel"). True when the write may go ahead; an
// unread ConfigText is let through, for the write itself refuses it.
bool MayOverwriteConfig(Dialogs& dialogs, const Installation& installation,
                        const servercfg::ConfigDocument& document);

}  // namespace vosk

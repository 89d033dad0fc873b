// The dialogs as the user sees them: Qt's message box and input prompt under the program's
// title.
#pragma once

#include "app/dialogs.h"

namespace vosk {

class QtDialogs : public Dialogs {
 public:
  void ShowMessage(const QString& text) override;
  QString AskText(const QString& prompt, bool masked, bool* cancelled = nullptr) override;
  bool Confirm(const QString& text, const QString& acceptLabel,
               const QString& rejectLabel) override;
};

}  // namespace vosk

// The dialogs as the user sees them: Qt's message box and input prompt under the program's
// title.
#pragma once

#include "app/dialogs.h"

namespace vosk {

class QtDialogs : public Dialogs {
 public:
  void ShowMessage(const QString& text) override;
  QString AskText(const QString& prompt, bool masked, bool* cancelled = nullptr) override;
  int Choose(const QString& text, const QStringList& buttons) override;
};

}  // namespace vosk

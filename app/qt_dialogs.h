// The dialogs as the user sees them under the program's title: Qt's message box, input prompt
// and folder chooser, and a list of the installations found.
#pragma once

#include "app/dialogs.h"

namespace vosk {

class QtDialogs : public Dialogs {
 public:
  void ShowMessage(const QString& text) override;
  QString AskText(const QString& prompt, bool masked, bool* cancelled = nullptr) override;
  int Choose(const QString& text, const QStringList& buttons) override;
  std::optional<int> ChooseInstall(const std::vector<FoundInstall>& found) override;
  std::optional<QString> ChooseFolder(const QString& caption) override;
};

}  // namespace vosk

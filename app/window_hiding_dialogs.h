// Every dialog a command opens is shown with the main window hidden. This wraps the dialogs
// the user sees: the window is hidden before a dialog and shown again once the command that
// opened it has ended (at once for a dialog outside any command), however it ends. So a
// command's dialogs come one after the other without the window flashing between them. A
// window that was not visible stays as it is.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/dialogs.h"

namespace vosk {

class WindowHidingDialogs : public Dialogs {
 public:
  WindowHidingDialogs(Dialogs& shown, QWidget* window);

  void ShowMessage(const QString& text) override;
  QString AskText(const QString& prompt, bool masked, bool* cancelled = nullptr) override;
  int Choose(const QString& text, const QStringList& buttons) override;
  std::optional<int> ChooseInstall(const std::vector<FoundInstall>& found) override;
  std::optional<QString> ChooseFolder(const QString& caption) override;
  void CommandStarted() override;
  void CommandEnded() override;

  // Whether dialogs hide the window: PlatformPlacesWindows() unless set.
  void SetHidesWindow(bool hides) { hidesWindow_ = hides; }
  bool hidesWindow() const { return hidesWindow_; }

 private:
  class DialogScope;
  void Hide();
  void ShowAgain();

  Dialogs& shown_;
  QPointer<QWidget> window_;
  int commands_ = 0;         // commands running, nested
  bool hiddenByUs_ = false;  // the window was visible before the first dialog
  bool hidesWindow_;
};

}  // namespace vosk

/*
 * Passes each dialog call on to the wrapped dialogs while a DialogScope on the stack keeps the
 * window hidden. The calls share two fields: commands_ counts the open commands, and hiddenByUs_
 * records that the window is ours to show again. CommandStarted and CommandEnded must come in
 * pairs, or the window stays hidden after a command's dialog.
 */
#include "app/window_hiding_dialogs.h"

#include "app/window_platform.h"

namespace vosk {

// The window hidden for one dialog; shown again when it ends outside any command.
class WindowHidingDialogs::DialogScope {
 public:
  explicit DialogScope(WindowHidingDialogs& owner) : owner_(owner) { owner_.Hide(); }
  ~DialogScope() {
    // Inside a command the window stays hidden for the next dialog, whose Hide() then returns at
    // once.
    if (owner_.commands_ == 0) owner_.ShowAgain();
  }
  DialogScope(const DialogScope&) = delete;
  DialogScope& operator=(const DialogScope&) = delete;

 private:
  WindowHidingDialogs& owner_;
};

WindowHidingDialogs::WindowHidingDialogs(Dialogs& shown, QWidget* window)
    : shown_(shown), window_(window), hidesWindow_(PlatformPlacesWindows()) {}

void WindowHidingDialogs::Hide() {
  if (!hidesWindow_ || hiddenByUs_ || !window_ || !window_->isVisible()) return;
  hiddenByUs_ = true;
  window_->hide();
}

void WindowHidingDialogs::ShowAgain() {
  // hidesWindow_ is not asked here, so a window hidden before that setting changed still comes
  // back.
  if (!hiddenByUs_) return;
  hiddenByUs_ = false;
  if (window_) window_->show();
}

void WindowHidingDialogs::ShowMessage(const QString& text) {
  const DialogScope scope(*this);
  shown_.ShowMessage(text);
}

QString WindowHidingDialogs::AskText(const QString& prompt, bool masked, bool* cancelled) {
  const DialogScope scope(*this);
  return shown_.AskText(prompt, masked, cancelled);
}

int WindowHidingDialogs::Choose(const QString& text, const QStringList& buttons) {
  const DialogScope scope(*this);
  return shown_.Choose(text, buttons);
}

std::optional<int> WindowHidingDialogs::ChooseInstall(const std::vector<FoundInstall>& found) {
  const DialogScope scope(*this);
  return shown_.ChooseInstall(found);
}

std::optional<QString> WindowHidingDialogs::ChooseFolder(const QString& caption) {
  const DialogScope scope(*this);
  return shown_.ChooseFolder(caption);
}

void WindowHidingDialogs::CommandStarted() {
  ++commands_;
  shown_.CommandStarted();
}

void WindowHidingDialogs::CommandEnded() {
  shown_.CommandEnded();
  // With two nested commands the count goes 2, 1, 0 and the window is shown at 0; an end without a
  // start leaves the count at 0.
  if (commands_ > 0 && --commands_ == 0) ShowAgain();
}

}  // namespace vosk

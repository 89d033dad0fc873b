// Dialogs answered by the test: every message shown is recorded, every prompt takes the
// next scripted answer (nullopt stands for Cancel). Also records whether the main window
// was visible while each dialog was open.
#pragma once

#include <QString>
#include <QWidget>
#include <deque>
#include <optional>
#include <vector>

#include "app/dialogs.h"

namespace vosk::testing {

class ScriptedDialogs : public Dialogs {
 public:
  struct Shown {
    QString text;
    bool masked = false;
    bool windowVisible = false;
  };

  // The window whose visibility is recorded while a dialog is open (optional).
  QWidget* watchedWindow = nullptr;
  std::deque<std::optional<QString>> answers;
  std::vector<Shown> messages;
  std::vector<Shown> prompts;
  std::deque<bool> confirmations;  // answers to Confirm; true when empty
  std::vector<Shown> questions;

  void ShowMessage(const QString& text) override {
    messages.push_back({text, false, watchedWindow && watchedWindow->isVisible()});
  }

  QString AskText(const QString& prompt, bool masked, bool* cancelled = nullptr) override {
    prompts.push_back({prompt, masked, watchedWindow && watchedWindow->isVisible()});
    std::optional<QString> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    if (cancelled) *cancelled = !answer.has_value();
    return answer.value_or(QString());
  }

  bool Confirm(const QString& text, const QString&, const QString&) override {
    questions.push_back({text, false, watchedWindow && watchedWindow->isVisible()});
    if (confirmations.empty()) return true;
    const bool answer = confirmations.front();
    confirmations.pop_front();
    return answer;
  }
};

}  // namespace vosk::testing

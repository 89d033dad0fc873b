// Dialogs answered by the test: every message shown is recorded, every prompt takes the
// next scripted answer (nullopt stands for Cancel), every question the next scripted button,
// every list of installations and every folder chooser the next scripted pick (Cancel when
// none is left). Also records whether the main window was visible while each dialog was open.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <algorithm>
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
    QStringList buttons;  // a question's
  };

  // The window whose visibility is recorded while a dialog is open (optional).
  QWidget* watchedWindow = nullptr;
  std::deque<std::optional<QString>> answers;
  std::vector<Shown> messages;
  std::vector<Shown> prompts;
  // Answers to Choose, by button label; the first button when empty (or not offered).
  std::deque<QString> choices;
  std::vector<Shown> questions;
  // Rows to pick in the lists of installations, and the lists shown.
  std::deque<std::optional<int>> installPicks;
  std::vector<std::vector<FoundInstall>> installLists;
  // Folders to pick in the folder choosers, and their captions.
  std::deque<std::optional<QString>> folders;
  std::vector<Shown> folderChoosers;

  void ShowMessage(const QString& text) override {
    messages.push_back({text, false, WindowVisible(), {}});
  }

  QString AskText(const QString& prompt, bool masked, bool* cancelled = nullptr) override {
    prompts.push_back({prompt, masked, WindowVisible(), {}});
    std::optional<QString> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    if (cancelled) *cancelled = !answer.has_value();
    return answer.value_or(QString());
  }

  int Choose(const QString& text, const QStringList& buttons) override {
    questions.push_back({text, false, WindowVisible(), buttons});
    if (choices.empty()) return 0;
    const QString choice = choices.front();
    choices.pop_front();
    return static_cast<int>(std::max<qsizetype>(0, buttons.indexOf(choice)));
  }

  std::optional<int> ChooseInstall(const std::vector<FoundInstall>& found) override {
    installLists.push_back(found);
    return Next(installPicks);
  }

  std::optional<QString> ChooseFolder(const QString& caption) override {
    folderChoosers.push_back({caption, false, WindowVisible(), {}});
    return Next(folders);
  }

 private:
  template <typename T>
  static std::optional<T> Next(std::deque<std::optional<T>>& scripted) {
    if (scripted.empty()) return std::nullopt;
    const bool given = scripted.front().has_value();
    T value = given ? *scripted.front() : T();
    scripted.pop_front();
    if (!given) return std::nullopt;
    return value;
  }
  bool WindowVisible() const { return watchedWindow && watchedWindow->isVisible(); }
};

}  // namespace vosk::testing

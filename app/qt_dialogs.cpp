#include "app/qt_dialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

namespace vosk {
namespace {

QString Lines(const QString& text) {
  return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

void QtDialogs::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kProgramTitle, Lines(text), QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

QString QtDialogs::AskText(const QString& prompt, bool masked, bool* cancelled) {
  QInputDialog dialog;
  dialog.setWindowTitle(kProgramTitle);
  dialog.setLabelText(prompt);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (cancelled) *cancelled = !accepted;
  return accepted ? dialog.textValue() : QString();
}

int QtDialogs::Choose(const QString& text, const QStringList& buttons) {
  if (buttons.isEmpty()) return -1;
  QMessageBox box(QMessageBox::Question, kProgramTitle, Lines(text));
  QList<QPushButton*> made;
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    // The last one answers Escape and the box's close button too.
    const bool last = i + 1 == buttons.size();
    made << box.addButton(buttons[i], last ? QMessageBox::RejectRole : QMessageBox::ActionRole);
  }
  box.setDefaultButton(made.last());
  box.setEscapeButton(made.last());
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
  const auto chosen = made.indexOf(static_cast<QPushButton*>(box.clickedButton()));
  return chosen < 0 ? static_cast<int>(made.size() - 1) : static_cast<int>(chosen);
}

}  // namespace vosk

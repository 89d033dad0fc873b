#include "app/qt_dialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace vosk {

void QtDialogs::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kProgramTitle, QString(text).replace("\r\n", "\n"),
                  QMessageBox::Ok);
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

bool QtDialogs::Confirm(const QString& text, const QString& acceptLabel,
                        const QString& rejectLabel) {
  QMessageBox box(QMessageBox::Question, kProgramTitle, text);
  QPushButton* accept = box.addButton(acceptLabel, QMessageBox::AcceptRole);
  QPushButton* reject = box.addButton(rejectLabel, QMessageBox::RejectRole);
  box.setDefaultButton(reject);
  box.setEscapeButton(reject);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
  return box.clickedButton() == accept;
}

}  // namespace vosk

/*
 * Shows dialogs modally and turns their outcome into plain values, read only after the dialog has
 * ended. The boxes built here live on the stack and own their child widgets, so nothing outlives a
 * call and no state carries over to the next. Cancelling takes a different form in each: a flag
 * for text, the last button for a choice, an empty optional for installations and folders.
 */
#include "app/qt_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/qt_text.h"

namespace vosk {
namespace {

// Texts may be joined by CR LF, as StartupNotice does; FitLongLines splits at LF alone, so a CR
// left in would be measured as part of its line.
QString Lines(const QString& text) {
  return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Qt's box wraps at a width of its own; a question listing folders is easier to read with one
// folder a line, so the box is let grow to its longest line, within the screen.
void FitLongLines(QMessageBox& box, const QString& text) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!label) return;
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n')))
    widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
  const QScreen* screen = box.screen();
  const int room = screen ? screen->availableGeometry().width() * 4 / 5 : 800;
  // With 1920 pixels available the room is 1536: a longest line of 900 gives a minimum width of
  // 902, while one of 2000 gives 1536 and wraps.
  label->setMinimumWidth(std::min(widest + 2, room));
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
  // An accepted empty text and a cancelled prompt both return an empty string; only this flag
  // tells them apart.
  if (cancelled) *cancelled = !accepted;
  return accepted ? dialog.textValue() : QString();
}

int QtDialogs::Choose(const QString& text, const QStringList& buttons) {
  if (buttons.isEmpty()) return -1;
  QMessageBox box(QMessageBox::Question, kProgramTitle, Lines(text));
  FitLongLines(box, Lines(text));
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
  // The answer is looked up by pointer, since the platform may lay the buttons out in another
  // order than the one given. With three buttons, a clicked button that is not in the list gives
  // -1 here and the last index, 2, below.
  const auto chosen = made.indexOf(static_cast<QPushButton*>(box.clickedButton()));
  return chosen < 0 ? static_cast<int>(made.size() - 1) : static_cast<int>(chosen);
}

std::optional<int> QtDialogs::ChooseInstall(const std::vector<FoundInstall>& found) {
  if (found.empty()) return std::nullopt;
  QDialog dialog;
  dialog.setWindowTitle(kProgramTitle);
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel(
      QStringLiteral("Iron Marsh was found in several places. Choose the one to edit; the choice "
                     "is remembered.\nTo change it later, start: voskedit --choose"),
      &dialog);
  text->setWordWrap(true);
  layout->addWidget(text);

  auto* list = new QTreeWidget(&dialog);
  list->setObjectName(QStringLiteral("installs"));
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setHeaderLabels(
      {QStringLiteral("Launcher"), QStringLiteral("Wine prefix"), QStringLiteral("Game folder")});
  list->setAccessibleName(QStringLiteral("Installations found"));
  text->setBuddy(list);
  for (const FoundInstall& install : found) {
    // The prefix and the host folder are host file names, while the game folder is text in the
    // default code page, so they are decoded differently. Rows are added in the order of `found`
    // and not sorted, which lets the row number returned below serve as an index into it.
    auto* item = new QTreeWidgetItem(
        list, {QString::fromStdString(install.launcher), QFile::decodeName(install.prefix.c_str()),
               ToQString(install.gameFolder, RequireCodec(kDefaultCodePage))});
    item->setToolTip(2, QFile::decodeName(install.hostFolder.c_str()));
  }
  list->setCurrentItem(list->topLevelItem(0));
  for (int column = 0; column < list->columnCount(); ++column) list->resizeColumnToContents(column);
  // Measured after the columns are fitted: a header 700 wide gives 724, and one of 1200 is held at
  // 1000.
  list->setMinimumWidth(std::min(1000, list->header()->length() + 24));
  layout->addWidget(list);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QTreeWidget::itemActivated, &dialog, &QDialog::accept);

  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const int row = list->indexOfTopLevelItem(list->currentItem());
  if (row < 0) return std::nullopt;
  return row;
}

std::optional<QString> QtDialogs::ChooseFolder(const QString& caption) {
  const QString folder = QFileDialog::getExistingDirectory(
      nullptr, caption, QDir::homePath(),
      QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  // The chooser returns an empty string when it is cancelled.
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

}  // namespace vosk

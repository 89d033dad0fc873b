// The list of installations as the user sees it, answered through its own widgets.
#include "app/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace vosk {
namespace {

// Runs `answer` on the modal dialog once it is up.
void WhenShown(std::function<void(QDialog&)> answer) {
  QTimer::singleShot(0, [answer] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answer(*dialog);
  });
}

const std::vector<FoundInstall> kFound = {
    {"Wine", "/home/u/.wine", "C:\\Games\\Iron Marsh", "/home/u/.wine/drive_c/Games/Iron Marsh"},
    {"Steam", "/home/u/.steam/steam/steamapps/compatdata/228980/pfx", "C:\\Games\\Iron \xC9 Marsh",
     "/home/u/.steam/steam/steamapps/compatdata/228980/pfx/drive_c/Games/Iron \xC3\x89 Marsh"},
};

TEST(QtDialogs, TheInstallListShowsEachSideBySideAndGivesThePickedRow) {
  QtDialogs dialogs;
  WhenShown([](QDialog& dialog) {
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("installs"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));  // OK alone takes the first
    const QTreeWidgetItem* steam = list->topLevelItem(1);
    EXPECT_EQ(steam->text(0), "Steam");
    EXPECT_EQ(steam->text(1), "/home/u/.steam/steam/steamapps/compatdata/228980/pfx");
    EXPECT_EQ(steam->text(2), QStringLiteral("C:\\Games\\Iron \u00C9 Marsh"));  // code page
    list->setCurrentItem(list->topLevelItem(1));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(dialogs.ChooseInstall(kFound), 1);

  WhenShown([](QDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(dialogs.ChooseInstall(kFound), std::nullopt);
}

}  // namespace
}  // namespace vosk

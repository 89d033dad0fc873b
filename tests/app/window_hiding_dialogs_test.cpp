// Every dialog is shown with the window hidden; a command's dialogs keep it hidden from the
// first to the command's end, and it comes back however the command ends.
#include "app/window_hiding_dialogs.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <stdexcept>

#include "app/window_platform.h"
#include "gamefolder/file_error.h"
#include "tests/support/scripted_dialogs.h"

namespace vosk {
namespace {

using testing::ScriptedDialogs;

// Records, for each dialog, how often the window was shown before it.
class CountingWindow : public QWidget {
 public:
  int shows = 0;

 protected:
  void showEvent(QShowEvent*) override { ++shows; }
};

struct Fixture {
  CountingWindow window;
  ScriptedDialogs dialogs;
  WindowHidingDialogs hiding{dialogs, &window};
  Fixture() {
    dialogs.watchedWindow = &window;
    hiding.SetHidesWindow(true);  // as on X11 and Windows, whatever the test runs on
    window.show();
  }
};

TEST(WindowHidingDialogs, EachKindOfDialogIsShownWithTheWindowHidden) {
  Fixture f;
  f.hiding.ShowMessage("message");
  EXPECT_TRUE(f.window.isVisible());
  f.hiding.AskText("prompt", false);
  EXPECT_TRUE(f.window.isVisible());
  EXPECT_EQ(f.hiding.Choose("question", {"Overwrite", "Reload", "Cancel"}), 0);
  EXPECT_TRUE(f.window.isVisible());
  ASSERT_EQ(f.dialogs.messages.size(), 1u);
  EXPECT_FALSE(f.dialogs.messages[0].windowVisible);
  EXPECT_FALSE(f.dialogs.prompts.at(0).windowVisible);
  EXPECT_FALSE(f.dialogs.questions.at(0).windowVisible);
}

TEST(WindowHidingDialogs, ACommandsDialogsComeOneAfterTheOtherWithTheWindowHidden) {
  Fixture f;
  const int shownBefore = f.window.shows;
  Guarded(f.hiding, [&] {
    f.hiding.AskText("first", false);
    f.hiding.AskText("second", false);
    throw Refusal("refused");  // its message belongs to the command too
  });
  ASSERT_EQ(f.dialogs.prompts.size(), 2u);
  ASSERT_EQ(f.dialogs.messages.size(), 1u);
  EXPECT_FALSE(f.dialogs.prompts[1].windowVisible);
  EXPECT_FALSE(f.dialogs.messages[0].windowVisible);
  EXPECT_TRUE(f.window.isVisible());
  EXPECT_EQ(f.window.shows, shownBefore + 1);  // shown once, at the end
}

TEST(WindowHidingDialogs, AHiddenWindowStaysHiddenAndAFailingDialogStillShowsItAgain) {
  Fixture f;
  f.window.hide();
  Guarded(f.hiding, [&] { f.hiding.ShowMessage("notice"); });
  EXPECT_FALSE(f.window.isVisible());

  f.window.show();
  struct Failing : Dialogs {
    void ShowMessage(const QString&) override { throw std::runtime_error("no display"); }
    QString AskText(const QString&, bool, bool*) override { return {}; }
    int Choose(const QString&, const QStringList&) override { return 0; }
    std::optional<int> ChooseInstall(const std::vector<FoundInstall>&) override { return {}; }
    std::optional<QString> ChooseFolder(const QString&) override { return {}; }
  } failing;
  WindowHidingDialogs hiding(failing, &f.window);
  EXPECT_THROW(hiding.ShowMessage("boom"), std::runtime_error);
  EXPECT_TRUE(f.window.isVisible());
}

TEST(WindowHidingDialogs, WhereThePlatformCannotPlaceWindowsTheWindowStaysUnderItsDialogs) {
  for (const char* name : {"wayland", "wayland-egl"}) EXPECT_FALSE(PlatformPlacesWindows(name));
  for (const char* name : {"xcb", "windows", "offscreen"}) EXPECT_TRUE(PlatformPlacesWindows(name));

  Fixture f;
  f.hiding.SetHidesWindow(false);
  const int shownBefore = f.window.shows;
  Guarded(f.hiding, [&] {
    f.hiding.AskText("prompt", false);
    f.hiding.ShowMessage("message");
  });
  EXPECT_TRUE(f.dialogs.prompts.at(0).windowVisible);
  EXPECT_TRUE(f.dialogs.messages.at(0).windowVisible);
  EXPECT_EQ(f.window.shows, shownBefore);  // never unmapped, so never placed again
}

}  // namespace
}  // namespace vosk

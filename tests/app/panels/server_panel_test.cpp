// The real panel on Qt's offscreen platform: type into its controls, press Save, read the file.
#include "app/panels/server_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <cerrno>

#include "app/look.h"
#include "app/window_hiding_dialogs.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "session/session.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/text_edit.h"

namespace vosk {
namespace {

using servercfg::ServerState;

using testing::WithLine;

using testing::GameFixture;
using testing::ScriptedDialogs;

// Several values are chosen for their edge cases: 0 kills is shown as a default, replay 9 has no
// list entry, and mp_NoScopeDrift 2 is neither on nor off. There is no mp_NoCharAbilities line, so
// its box has nothing to read.
const std::string kConfig =
    "game_name        = \"Fort\"\r\n"
    "game_password    = \"join\"\r\n"
    "login_password   = \"admin\"\r\n"
    "squad_password   = \"sq\"\r\n"
    "time_limit       = 30\r\n"
    "max_kills        = 0\r\n"
    "mp_numteams      = 4\r\n"
    "mp_gametype      = 3\r\n"
    "replay           = 9\r\n"
    "mp_NoWeaponRecoil= 1\r\n"
    "mp_NoScopeDrift  = 2\r\n"
    "destroybuild     = 0\r\n"
    "crosshairs_color = 1\r\n";

class ServerPanelTest : public ::testing::Test {
 protected:
  // The panel is already built when this body runs, as it is a member. Its controls stand on two
  // parents: most on picture3, and the crosshair list on picture2.
  ServerPanelTest() {
    picture2->setGeometry(172, 0, 348, 113);
    picture3->setGeometry(0, 112, 172, 345);
    dialogs.watchedWindow = &window;
  }
  // Runs even after a failed ASSERT, so a file fault set by one test cannot reach the next.
  void TearDown() override { SetFileFaultForTesting({}); }

  // The file must exist before the session loads it, and the panel can show the settings only
  // after that load. Kept out of the constructor so that a test can look at the untouched controls
  // or bring its own file.
  void Start(const std::string& file = kConfig) {
    game.Write("vosk.cfg", file);
    session.Open();
    session.LoadServerSettings();
    panel.ShowSession();
    window.show();
  }

  const ServerState& state() const { return session.serverState(); }

  template <typename T>
  T* Find(const char* name, QWidget* on = nullptr) {
    // Looks on picture3 unless told otherwise; Combo1 is on picture2 and has to be asked for
    // there. A missing control is recorded as a failure, but the null is still returned.
    T* control = (on ? on : picture3)->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // Sends key events instead of calling setText, so the box's length limit works as it does for a
  // user and the change counts as an edit. An empty text just clears the box, because the old text
  // is selected and deleted first.
  void Type(const char* box, const QString& text) {
    QLineEdit* edit = Find<QLineEdit>(box);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }

  // A click on the box's indicator.
  void Tick(const char* name) {
    // Without a point the click would land in the middle of the widget, which can be past the end
    // of a short caption, where a check box does not react.
    QTest::mouseClick(Find<QCheckBox>(name), Qt::LeftButton, {}, QPoint(6, 8));
  }

  void ClickSave() { QTest::mouseClick(Find<QPushButton>("Command8"), Qt::LeftButton); }

  std::string File() const { return game.Read("vosk.cfg"); }

  GameFixture game;
  QWidget window;
  QWidget* picture2 = new QWidget(&window);
  QWidget* picture3 = new QWidget(&window);
  session::Session session{MakeFolderInstallation(game.hostFolder())};
  ScriptedDialogs dialogs;
  WindowHidingDialogs hiding{dialogs, &window};
  // Last, because it is given the widgets, the session and the dialogs above. It is therefore also
  // destroyed before them.
  ServerPanel panel{picture3, picture2, session, hiding};
};

TEST_F(ServerPanelTest, ControlsStandAtTheirPlaces) {
  struct Place {
    const char* name;
    QRect pixels;
  };
  // These rectangles are already in pixels, relative to picture3.
  const Place places[] = {
      {"newname", {56, 8, 105, 19}},   {"newviolet", {56, 88, 105, 19}},
      {"newtime", {56, 104, 105, 19}}, {"newspawn", {56, 168, 105, 19}},
      {"newnum", {56, 184, 105, 21}},  {"Combo3", {56, 232, 105, 21}},
      {"recl", {8, 248, 153, 17}},     {"sd", {8, 264, 153, 17}},
      {"plble", {8, 280, 153, 17}},    {"destb", {8, 296, 153, 17}},
      {"Command8", {8, 320, 153, 17}},
  };
  for (const Place& place : places) {
    QWidget* control = Find<QWidget>(place.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), place.pixels) << place.name;
  }
  EXPECT_EQ(Find<QComboBox>("Combo1", picture2)->geometry(), QRect(184, 8, 81, 21));
  // The list must be on one parent alone, or a lookup by name on picture3 would find a second one.
  EXPECT_EQ(picture3->findChild<QComboBox*>("Combo1"), nullptr);
  EXPECT_EQ(Find<QPushButton>("Command8")->toolTip(), "Saves you changes.");
  EXPECT_EQ(Find<QCheckBox>("destb")->text(), "Destroyable Buildings");

  // The game password and the four team passwords are masked, while the game's name stays
  // readable.
  for (const char* name : {"newgame", "newblue", "newred", "newyello", "newviolet"}) {
    EXPECT_EQ(Find<QLineEdit>(name)->echoMode(), QLineEdit::Password) << name;
  }
  EXPECT_EQ(Find<QLineEdit>("newname")->echoMode(), QLineEdit::Normal);
  // Five digits are typed and two are kept, and for newkill three: the limit drops what comes
  // after it and keeps the start.
  Type("newzone", "12345");
  EXPECT_EQ(Find<QLineEdit>("newzone")->text(), "12");
  Type("newkill", "12345");
  EXPECT_EQ(Find<QLineEdit>("newkill")->text(), "123");

  // Before any load: the lists' own texts.
  EXPECT_EQ(Find<QComboBox>("newplay")->currentText(), "# of Players");
  // Nothing has been loaded, so this is the number of entries the list is built with.
  EXPECT_EQ(Find<QComboBox>("newplay")->count(), 15);
  EXPECT_EQ(Find<QComboBox>("Combo2")->currentText(), "Game Type");
  EXPECT_EQ(Find<QComboBox>("Combo2")->itemText(8), "Flag Ball");
  EXPECT_TRUE(Find<QComboBox>("Combo1", picture2)->isEditable());
}

TEST_F(ServerPanelTest, LoadShowsTheFile) {
  Start();
  EXPECT_EQ(Find<QLineEdit>("newname")->text(), "Fort");
  // A stored 0 is shown as 100. That is display only: the save tests check that the 0 stays in the
  // file until the user types something.
  EXPECT_EQ(Find<QLineEdit>("newkill")->text(), "100");  // stored 0
  // The stored 4 is the entry at index 2, so for this list the index is not the number in the
  // file. For Combo2 and Combo1 it is, as TypedValuesReachTheFile shows.
  EXPECT_EQ(Find<QComboBox>("newnum")->currentIndex(), 2);
  EXPECT_EQ(Find<QComboBox>("Combo2")->currentText(), "KOTH");
  EXPECT_EQ(Find<QComboBox>("Combo3")->currentText(), "9");  // no such entry: shown as stored
  // With no entry selected the text alone carries the stored 9, so it can be shown without being
  // turned into a valid choice.
  EXPECT_EQ(Find<QComboBox>("Combo3")->currentIndex(), -1);
  EXPECT_EQ(Find<QComboBox>("Combo1", picture2)->currentText(), "black");
  // The setting is a "No" switch and the box is its opposite: a stored 1 leaves it clear. The same
  // holds for sd, but destb follows its setting directly.
  EXPECT_EQ(Find<QCheckBox>("recl")->checkState(), Qt::Unchecked);
  // The third state stands for a value the box cannot express. It lets a save leave the 2 alone
  // until the user clicks.
  EXPECT_EQ(Find<QCheckBox>("sd")->checkState(), Qt::PartiallyChecked);  // stored 2
  EXPECT_EQ(Find<QCheckBox>("destb")->checkState(), Qt::Unchecked);
}

TEST_F(ServerPanelTest, ABoxWithNothingReadKeepsItsState) {
  Start();  // no mp_NoCharAbilities line
  QCheckBox* abilities = Find<QCheckBox>("plble");
  EXPECT_EQ(abilities->checkState(), Qt::Unchecked);
  // The third state is for a strange stored value, not for a missing one.
  EXPECT_FALSE(abilities->isTristate());
  ClickSave();
  // Saving must not add a line for a setting the file never had.
  EXPECT_EQ(File(), kConfig);

  // Gives the box a state that came from the user, to see whether the reload below resets it.
  Tick("plble");
  const std::string outside = WithLine(kConfig, "time_limit       = 30", "time_limit       = 40");
  game.Write("vosk.cfg", outside);
  dialogs.choices = {"Reload"};
  ClickSave();
  // Shows that the reload took place, so the unchanged tick below is not just a reload that did
  // nothing.
  EXPECT_EQ(Find<QLineEdit>("newtime")->text(), "40");
  EXPECT_EQ(abilities->checkState(), Qt::Checked);  // still nothing read for it
  EXPECT_EQ(File(), outside);
}

TEST_F(ServerPanelTest, SaveStraightAfterLoadChangesNothing) {
  Start();
  ClickSave();
  // kConfig has values that are shown differently from how they are stored, 0 kills as 100 for
  // one. A save that wrote back what the controls show would change the file here.
  EXPECT_EQ(File(), kConfig);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(ServerPanelTest, TypedValuesReachTheFile) {
  Start();
  Type("newname", "New Fort");
  Type("newtime", "");  // empty: the default, here what it held
  Type("newkill", "25");
  // For the game type the index is the stored number, so entry 5 becomes mp_gametype 5; the
  // crosshair entry 8 below works the same way.
  Find<QComboBox>("Combo2")->setCurrentIndex(5);
  Find<QComboBox>("Combo1", picture2)->setCurrentIndex(8);
  // recl goes from clear to ticked, which turns mp_NoWeaponRecoil from 1 to 0.
  Tick("recl");
  Tick("destb");
  // One click leads from the third state to ticked, and as this setting is also a "No" switch, the
  // stored 2 becomes 0.
  Tick("sd");  // from "as stored" to a state
  ASSERT_EQ(Find<QCheckBox>("sd")->checkState(), Qt::Checked);
  ClickSave();

  // The expected file is built from the old one, a line at a time, so replay and the other
  // settings not touched here must come out as they were.
  std::string expected = WithLine(kConfig, "\"Fort\"", "\"New Fort\"");
  expected = WithLine(expected, "max_kills        = 0", "max_kills        = 25");
  expected = WithLine(expected, "mp_gametype      = 3", "mp_gametype      = 5");
  expected = WithLine(expected, "crosshairs_color = 1", "crosshairs_color = 8");
  expected = WithLine(expected, "mp_NoWeaponRecoil= 1", "mp_NoWeaponRecoil= 0");
  expected = WithLine(expected, "destroybuild     = 0", "destroybuild     = 1");
  expected = WithLine(expected, "mp_NoScopeDrift  = 2", "mp_NoScopeDrift  = 0");
  EXPECT_EQ(File(), expected);
  // The panel shows what the file now holds.
  EXPECT_EQ(Find<QLineEdit>("newtime")->text(), "30");
  EXPECT_EQ(Find<QLineEdit>("newkill")->text(), "25");
  EXPECT_EQ(Find<QCheckBox>("recl")->checkState(), Qt::Checked);
  // Once a real state is stored the third one is no longer offered, so further clicks just switch
  // between on and off.
  EXPECT_FALSE(Find<QCheckBox>("sd")->isTristate());
}

TEST_F(ServerPanelTest, LongStoredValueIsShownWholeButTypingStaysWithinTheBox) {
  // The name has 19 characters and the box takes 15, so loading must be able to go past the limit
  // that holds for typing.
  const std::string file = "game_name        = \"Twenty characters!!\"\r\n";
  Start(file);
  QLineEdit* name = Find<QLineEdit>("newname");
  EXPECT_EQ(name->text(), "Twenty characters!!");
  // Moves the cursor to the end without selecting, so that the x would be added and not replace
  // the text. It is refused because the text is already over the limit.
  name->end(false);
  QTest::keyClicks(name, "x");
  EXPECT_EQ(name->text(), "Twenty characters!!");
  ClickSave();
  // The long name has to come back whole: a save that used the box's limit would cut it to 15.
  EXPECT_EQ(File(), file);

  Type("newname", "0123456789abcdefgh");
  // After the box is cleared the limit holds again: of 18 characters typed the first 15 stay.
  EXPECT_EQ(name->text(), "0123456789abcde");
}

TEST_F(ServerPanelTest, KillsShownAsDefaultOverStoredZero) {
  Start();
  // The box already showed 100 for the stored 0, so its text is the same before and after. The
  // save has to know that it was edited, not just compare what is shown.
  Type("newkill", "100");  // typed, so it goes over the 0
  ClickSave();
  EXPECT_EQ(File(), WithLine(kConfig, "max_kills        = 0", "max_kills        = 100"));
}

TEST_F(ServerPanelTest, OutsideChangeAsksBeforeOverwriting) {
  Start();
  // Adds a line at the end, so it can be seen later whether the foreign text was kept or dropped.
  const std::string outside = kConfig + "// edited by hand\r\n";
  game.Write("vosk.cfg", outside);
  Type("newtime", "45");

  dialogs.choices = {"Cancel"};
  ClickSave();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(
      dialogs.questions[0].text.contains(QString::fromStdString(game.HostFile("vosk.cfg"))));
  EXPECT_EQ(File(), outside);
  // Cancelling loses nothing on either side: the foreign file stays on disk and the typed value
  // stays in the box for another try.
  EXPECT_EQ(Find<QLineEdit>("newtime")->text(), "45");

  dialogs.choices = {"Overwrite"};
  ClickSave();
  EXPECT_EQ(dialogs.questions.size(), 2u);
  // The result is built from kConfig and not from the outside text, so the line added by hand is
  // gone. Overwriting does not merge.
  EXPECT_EQ(File(), WithLine(kConfig, "time_limit       = 30", "time_limit       = 45"));
}

TEST_F(ServerPanelTest, ReloadShowsTheOtherProgramsFileAndWritesNothing) {
  Start();
  const std::string outside = WithLine(kConfig, "time_limit       = 30", "time_limit       = 50");
  game.Write("vosk.cfg", outside);
  Type("newtime", "45");
  // A second edit, to a setting the other program did not change. Reloading must drop this one as
  // well, not just the value that conflicts.
  Type("newname", "Mine");

  dialogs.choices = {"Reload"};
  ClickSave();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].buttons, (QStringList{"Overwrite", "Reload", "Cancel"}));
  EXPECT_TRUE(dialogs.questions[0].text.contains("unsaved values are replaced"))
      << dialogs.questions[0].text.toStdString();
  EXPECT_FALSE(dialogs.questions[0].windowVisible);
  // The window is hidden while the question is shown and has to be back once it is answered.
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(File(), outside);
  EXPECT_EQ(Find<QLineEdit>("newtime")->text(), "50");
  EXPECT_EQ(Find<QLineEdit>("newname")->text(), "Fort");

  // What was reloaded is what the next save starts from: no question, one line changed.
  Type("newtime", "45");
  ClickSave();
  EXPECT_EQ(dialogs.questions.size(), 1u);
  // Built from the outside text: the reloaded file is now the base, and just the time goes from 50
  // to 45.
  EXPECT_EQ(File(), WithLine(outside, "time_limit       = 50", "time_limit       = 45"));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ServerPanelTest, FailedSaveShowsFileAndReasonAndKeepsValues) {
  Start();
  Type("newtime", "45");
  // The file has no value for this box, so the save can only put in a default. It appears as 0
  // below although the write fails.
  Type("newdelay", "");
  // The game's folder is read-only; the editor's own state folder is not.
  SetFileFaultForTesting([this](const FileCallInfo& call) {
    // rfind with position 0 can match only at the start, so this tests whether the path begins
    // with the game's folder.
    return call.writing && call.file.rfind(game.hostFolder(), 0) == 0 ? EROFS : 0;
  });
  ClickSave();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_FALSE(dialogs.messages[0].windowVisible);
  const QString message = dialogs.messages[0].text;
  EXPECT_TRUE(message.contains(QString::fromStdString(game.HostFile("vosk.cfg"))))
      << message.toStdString();
  EXPECT_TRUE(message.contains(QString::fromStdString(SystemReason(EROFS))))
      << message.toStdString();
  EXPECT_EQ(File(), kConfig);
  // The typed value must outlive the failure, because the second save below takes it from the box.
  EXPECT_EQ(Find<QLineEdit>("newtime")->text(), "45");
  EXPECT_EQ(Find<QLineEdit>("newdelay")->text(), "0");

  SetFileFaultForTesting({});
  ClickSave();
  // The delay's 0 was filled in by the panel and not typed, so no line is added for it; the time
  // is the one change.
  EXPECT_EQ(File(), WithLine(kConfig, "time_limit       = 30", "time_limit       = 45"));
}

TEST_F(ServerPanelTest, PasswordShortcutsHideTheWindowAndChangeConfigTextOnly) {
  Start();
  // One answer for each call below: a new password, a cancelled prompt, and OK on an empty entry.
  // The last two must be kept apart, since an empty password is a valid choice.
  dialogs.answers = {QString("xyz"), std::nullopt, QString("")};
  panel.ChangeGamePassword();
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(dialogs.prompts[0].text, "Enter new Game Password.");
  EXPECT_TRUE(dialogs.prompts[0].masked);
  EXPECT_FALSE(dialogs.prompts[0].windowVisible);
  EXPECT_TRUE(window.isVisible());
  // The shortcut changes the session's text and leaves the file alone; the write comes with the
  // next save.
  EXPECT_EQ(File(), kConfig);
  const std::string withXyz = WithLine(kConfig, "\"admin\"", "\"xyz\"");
  EXPECT_EQ(state().config.text, withXyz);

  panel.ChangeSquadPassword();  // cancelled: the squad password stays
  EXPECT_EQ(dialogs.prompts[1].text, "Enter new Squad Password.");
  EXPECT_EQ(state().config.text, withXyz);
  panel.ChangeSquadPassword();  // OK on an empty entry: an empty password
  const std::string expected = WithLine(withXyz, "\"sq\"", "\"\"");
  EXPECT_EQ(state().config.text, expected);

  // One save writes both passwords: "xyz" for login_password and the empty one for squad_password.
  ClickSave();
  EXPECT_EQ(File(), expected);
}

// A character the code page has no byte for is refused before anything is written, naming the
// setting, the character and its position; a password's message names the position alone.
TEST_F(ServerPanelTest, ACharacterTheCodePageLacksIsRefusedBeforeAnyWrite) {
  // The message gives the name of the setting in vosk.cfg, not the name of the box, so each case
  // lists the two side by side.
  const struct {
    const char* box;
    QString text;
    const char* message;
  } cases[] = {
      {"newname", QString::fromUtf8("\xCE\xA9"),
       "game_name: '\xCE\xA9' (U+03A9) at position 1 cannot be written in code page 1252 "
       "(Western European)"},
      {"newname", QString::fromUtf8("Z\xE4\xB8\xAD"),
       "game_name: '\xE4\xB8\xAD' (U+4E2D) at position 2 cannot be written in code page 1252 "
       "(Western European)"},
      // Counted in characters: the emoji before it is two UTF-16 units but one character.
      {"newviolet", QString::fromUtf8("\xF0\x9F\x98\x80x"),
       "violet_password: a character at position 1 cannot be written in code page 1252 "
       "(Western European)"},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    dialogs.messages.clear();
    QLineEdit* box = Find<QLineEdit>(c.box);
    const QString before = box->text();
    // A valid change made along with the bad one: the save must refuse both, not write the part
    // that would fit.
    Type("newtime", "45");
    box->setText(c.text);
    ClickSave();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text.toStdString(), c.message);
    EXPECT_EQ(File(), kConfig);
    EXPECT_EQ(box->text(), c.text);  // the user's text stays
    // Puts the box right again, so that the next case is refused for its own text and not for this
    // one.
    box->setText(before);
  }
}

TEST_F(ServerPanelTest, APasswordShortcutRefusesACharacterTheCodePageLacks) {
  Start();
  // The first two letters can be written, so the message has to name position 3.
  dialogs.answers = {QString::fromUtf8("ab\xCE\xA9")};
  panel.ChangeSquadPassword();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text.toStdString(),
            "squad_password: a character at position 3 cannot be written in code page 1252 "
            "(Western European)");
  // The refusal comes before the session's text is changed, so a later save cannot write part of
  // the new password.
  EXPECT_EQ(state().config.text, kConfig);
}

// The captions of the check boxes are the button face on black; under a dark palette that
// face is nearly black, so a fixed light text stands in.
TEST(ServerPanelLook, CheckBoxCaptionsReadOnBlackUnderAnyPalette) {
  // The palette belongs to the whole application, so it is kept here and put back for the tests
  // that follow.
  const QPalette system = QApplication::palette();
  QPalette dark = system;
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
  // The light case needs just the button colour, because the captions are expected to take exactly
  // that one.
  QPalette light = system;
  light.setColor(QPalette::Button, QColor(0xd4, 0xd0, 0xc8));
  const struct {
    const char* name;
    QPalette palette;
    QColor captions;
  } cases[] = {{"dark", dark, kFixedLightText}, {"light", light, QColor(0xd4, 0xd0, 0xc8)}};
  GameFixture game;
  session::Session session{MakeFolderInstallation(game.hostFolder())};
  ScriptedDialogs dialogs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the panel is built, because the colours to be checked are chosen at construction.
    QApplication::setPalette(c.palette);
    QWidget picture2;
    QWidget picture3;
    ServerPanel panel(&picture3, &picture2, session, dialogs);
    // Put back before the checks, so the captions must hold colours of their own and not simply
    // follow the application.
    QApplication::setPalette(system);
    for (const char* box : {"recl", "sd", "plble", "destb"}) {
      const QPalette look = picture3.findChild<QCheckBox*>(box)->palette();
      EXPECT_EQ(look.color(QPalette::WindowText), c.captions) << box;
      EXPECT_EQ(look.color(QPalette::Window), QColor(Qt::black)) << box;
    }
  }
}

// The frame of a box, drawn as the user sees it, stands out from the black behind it (3 : 1 by
// relative luminance) whether the desktop is dark or light, ticked or not.
TEST(ServerPanelLook, CheckBoxFramesStandOutOnBlackUnderAnyPalette) {
  const QPalette system = QApplication::palette();
  QPalette dark = system;
  // One dark grey for window, button and box, so a frame taken from these colours would hardly
  // differ from the black behind it.
  for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base}) {
    dark.setColor(role, QColor(0x20, 0x20, 0x20));
  }
  dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
  dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
  QPalette black = dark;  // a theme whose boxes are filled with the panel's own black
  black.setColor(QPalette::Base, Qt::black);
  black.setColor(QPalette::Button, Qt::black);
  QPalette light = system;
  light.setColor(QPalette::Base, Qt::white);
  light.setColor(QPalette::Button, QColor(0xd4, 0xd0, 0xc8));
  const struct {
    const char* name;
    QPalette palette;
  } cases[] = {{"dark", dark}, {"black", black}, {"light", light}};
  GameFixture game;
  session::Session session{MakeFolderInstallation(game.hostFolder())};
  ScriptedDialogs dialogs;
  for (const auto& c : cases) {
    // Unlike in the caption test, this palette stays in force while the box is drawn, so the frame
    // is measured as the desktop would show it. It is put back once, after the last case.
    QApplication::setPalette(c.palette);
    QWidget picture2;
    QWidget picture3;
    ServerPanel panel(&picture3, &picture2, session, dialogs);
    for (const bool ticked : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ticked ? ", ticked" : ", not ticked"));
      QCheckBox* box = picture3.findChild<QCheckBox*>("recl");
      // Set before the grab, because the tick may change how the style draws the frame.
      box->setChecked(ticked);
      QStyleOptionButton option;
      // Copies the box's size, state and palette into the option, from which the style works out
      // where its indicator stands.
      option.initFrom(box);
      const QRect indicator =
          box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
      // Draws the widget into a picture even though it was never shown. The indicator's rectangle
      // is in the box's own coordinates, which match the picture's pixels at a device pixel ratio
      // of 1.
      const QImage shown = box->grab().toImage();
      // Between the box and its caption.
      const QColor behind = shown.pixelColor(indicator.right() + 2, indicator.top());
      EXPECT_EQ(behind, QColor(Qt::black));
      // The middle of each side, because a style may round the corners and leave the background
      // showing there.
      const QPoint edges[] = {{indicator.left(), indicator.center().y()},
                              {indicator.right(), indicator.center().y()},
                              {indicator.center().x(), indicator.top()},
                              {indicator.center().x(), indicator.bottom()}};
      for (const QPoint& edge : edges) {
        const QColor frame = shown.pixelColor(edge);
        // Compared with the colour found next to the box in the same picture, so both sides of the
        // ratio are what was really drawn.
        EXPECT_GE(ContrastRatio(frame, behind), 3.0)
            << frame.name().toStdString() << " at " << edge.x() << "," << edge.y();
      }
    }
  }
  QApplication::setPalette(system);
}

// Each control is named for a screen reader by its caption, and each caption is its box's buddy.
TEST_F(ServerPanelTest, ControlsAreNamedByTheirCaptions) {
  int captions = 0;
  for (QLabel* label : picture3->findChildren<QLabel*>()) {
    QWidget* buddy = label->buddy();
    // Stops here, since the lines below would use the null pointer.
    ASSERT_NE(buddy, nullptr) << label->text().toStdString();
    EXPECT_EQ(buddy->accessibleName(), label->text()) << label->text().toStdString();
    ++captions;
  }
  // A loop over no labels would pass, so the number of captions is checked too.
  EXPECT_EQ(captions, 15);
  // These controls carry their caption themselves and have no label, so the name is compared with
  // their own text.
  for (const char* name : {"recl", "sd", "plble", "destb", "Command8"}) {
    EXPECT_EQ(Find<QWidget>(name)->accessibleName(), Find<QAbstractButton>(name)->text());
  }
  // This list stands on picture2, outside the labels searched above, so its name is checked by
  // itself.
  EXPECT_EQ(Find<QComboBox>("Combo1", picture2)->accessibleName(), "Crosshair color");
}

}  // namespace
}  // namespace vosk

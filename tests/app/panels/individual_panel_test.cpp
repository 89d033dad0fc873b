// The individual settings panel on the offscreen platform: its controls, the slot load on an
// option click, "Save Changes" and "Transfer Settings".
#include "app/panels/individual_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cerrno>

#include "app/qt_text.h"
#include "app/window_hiding_dialogs.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "session/session.h"
#include "tests/players/profile_builder.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace vosk {
namespace {

using players::MacroPosition;
using players::NamePosition;

using testing::BlockRange;
using testing::ExpectSameOutside;
using testing::Field;
using testing::GameFixture;
using testing::PatternBytes;
using testing::ScriptedDialogs;

constexpr const char* kProfile = "voskplyr.sav";
// These are the exact bytes that a save without a password change puts back, so tests compare the
// file with this text as a whole.
constexpr const char* kConfig =
    "//vosk.cfg\r\n"
    "login_password   = \"secret\"\r\n"
    "squad_password   = \"sq\"\r\n";

// Slot n holds "Pn" and macros "n.1" to "n.10"; slot 4's macro 5 holds bytes with no letter.
std::string Profile() {
  // The bytes outside the name and macro fields come from PatternBytes, so comparing the whole
  // file also shows a write that strays out of its field.
  std::string bytes = PatternBytes(10400);
  for (int n = 1; n <= 5; ++n) {
    // Positions count from 1 and string offsets from 0, hence the - 1. Slot 1's name is at
    // position 13, which is the offset 12 that later tests read with substr(12, 15).
    bytes.replace(NamePosition(n) - 1, 15, Field("P" + std::to_string(n), 15));
    for (int i = 1; i <= 10; ++i) {
      bytes.replace(MacroPosition(n, i) - 1, 39,
                    Field(std::to_string(n) + "." + std::to_string(i), 39));
    }
  }
  // Player4EditedAndSavedWritesExactlyItsFields loads and saves this macro without touching it, so
  // these five bytes must survive the way to text and back.
  bytes.replace(MacroPosition(4, 5) - 1, 39, Field("\x81\x8D\xE9\xFF\x80", 39));
  return bytes;
}

class IndividualPanelTest : public ::testing::Test {
 protected:
  // The order matters: the files exist before the session opens and reads them, and the panel is
  // built on a session that already holds the server settings. No slot is loaded here; a test that
  // needs a slot's texts loads it itself.
  IndividualPanelTest() {
    game.Write(kProfile, Profile());
    game.Write("vosk.cfg", kConfig);
    // Sizes are written in units of fifteen to the pixel: 5220 / 15 = 348 wide and 1695 / 15 = 113
    // high.
    picture2->setGeometry(0, 0, 5220 / 15, 1695 / 15);
    dialogs.watchedWindow = &window;
    session.Open();
    session.LoadServerSettings();
    panel = std::make_unique<IndividualPanel>(picture2, session, hiding);
    window.show();
  }
  // Some tests end with a fault still set, and a failed ASSERT can leave others early. Clearing it
  // here keeps it out of the next test.
  ~IndividualPanelTest() override { SetFileFaultForTesting({}); }

  template <typename T>
  T* Find(const char* name) {
    // Gives null when picture2 has no such child of that type, and reports nothing itself. Tests
    // use this to check that a control is absent, so a caller that needs the control must check
    // for null first.
    return picture2->findChild<T*>(QString::fromLatin1(name));
  }
  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }

  // The members are built from top to bottom: the session needs the game's folder, and the hiding
  // dialogs need both the scripted ones and the window.
  GameFixture game;
  QWidget window;
  QWidget* picture2 = new QWidget(&window);
  session::Session session{MakeFolderInstallation(game.hostFolder())};
  ScriptedDialogs dialogs;
  WindowHidingDialogs hiding{dialogs, &window};
  // A pointer, because the panel can be built only after the constructor has loaded the session.
  // Being last it is destroyed first, while the widgets, session and dialogs it was given still
  // exist.
  std::unique_ptr<IndividualPanel> panel;
};

TEST_F(IndividualPanelTest, PutsItsControlsOnPicture2AtTheirPlaces) {
  struct Control {
    const char* name;
    int x, y, width, height;
  };
  // In units of fifteen to the pixel, as in the fixture: plyr's 720, 120, 1335, 285 becomes 48, 8,
  // 89, 19. For the macros and options the table takes the ends of the rows, not the boxes between
  // them.
  const Control controls[] = {
      {"Label17", 120, 120, 615, 255},   {"plyr", 720, 120, 1335, 285},
      {"Label18", 2040, 120, 735, 255},  {"mac1", 120, 360, 1935, 285},
      {"mac5", 120, 1320, 1935, 285},    {"mac6", 2040, 360, 1935, 285},
      {"mac10", 2040, 1320, 1935, 285},  {"Option1", 4080, 120, 975, 255},
      {"Option5", 4080, 1080, 975, 255},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* widget = Find<QWidget>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(c.x / 15, c.y / 15, c.width / 15, c.height / 15));
  }
  EXPECT_EQ(Find<QLabel>("Label17")->text(), "Name");
  // The buddy ties the caption to its box, and the accessible name repeats it for a screen reader.
  EXPECT_EQ(Find<QLabel>("Label17")->buddy(), Edit("plyr"));
  EXPECT_EQ(Edit("plyr")->accessibleName(), "Name");
  EXPECT_EQ(Edit("mac7")->accessibleName(), "Macro 7");
  EXPECT_EQ(Find<QLabel>("Label18")->text(), QString::fromUtf8("-\xC2\xA6- Color"));
  EXPECT_EQ(Edit("plyr")->maxLength(), 15);
  for (int n = 1; n <= 5; ++n) {
    // The temporary QByteArray lives until the end of the full expression, so the pointer from
    // constData() is still good while Find uses it.
    auto* option = Find<QRadioButton>(QStringLiteral("Option%1").arg(n).toLatin1().constData());
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->text(), QStringLiteral("Player %1").arg(n));
    // Option1 is checked before a slot has been loaded, which is why tests that save without
    // choosing an option look for the result in slot 1.
    EXPECT_EQ(option->isChecked(), n == 1);
  }
  for (int i = 1; i <= 10; ++i) {
    QLineEdit* macro = Edit(QStringLiteral("mac%1").arg(i).toLatin1().constData());
    ASSERT_NE(macro, nullptr);
    // QLineEdit cuts text set by code to its maximum length too, so 45 letters leave 39, the size
    // of a macro's field in the profile.
    macro->setText(QString(45, QLatin1Char('m')));
    EXPECT_EQ(macro->text().size(), 39);
  }
  // Those belong to the server panel and the window.
  EXPECT_EQ(Find<QWidget>("Combo1"), nullptr);
  EXPECT_EQ(Find<QWidget>("Command1"), nullptr);
}

// The first character that `box` shows at its left edge.
int FirstShown(QLineEdit* box) {
  // Asks the box which cursor position lies one pixel from its left edge, at half its height. 0
  // means that the text is not scrolled; a higher number is how many characters have gone out of
  // view.
  return box->cursorPositionAt(QPoint(1, box->height() / 2));
}

TEST_F(IndividualPanelTest, TheNameBoxShowsFifteenAverageCharactersFromTheStartOfTheName) {
  QLineEdit* plyr = Edit("plyr");
  EXPECT_GE(plyr->font().pointSizeF(), 8.0);
  // Fifteen average characters fit: typed to the end, the first is still shown.
  const QFontMetricsF metrics(plyr->font());
  // Widths depend on the font the platform picks, so the sample is made from that font's own
  // metrics. The letters found are repeated and cut at 15, giving a text no wider than fifteen
  // average characters.
  const QString average = [&] {
    QString narrow;  // the letters no wider than the average, repeated
    for (char c = 'a'; c <= 'z'; ++c) {
      if (metrics.horizontalAdvance(QLatin1Char(c)) <= metrics.averageCharWidth())
        narrow += QLatin1Char(c);
    }
    return narrow.repeated(15).left(15);
  }();
  // Checks the sample itself before the box is judged by it: the width of a whole string need not
  // be the exact sum of its letters.
  ASSERT_LE(metrics.horizontalAdvance(average), 15 * metrics.averageCharWidth());
  plyr->setText(average);
  // With the cursor at the end, a box too narrow for the text would scroll and push the first
  // character out of view.
  plyr->setCursorPosition(15);
  EXPECT_EQ(FirstShown(plyr), 0) << plyr->font().family().toStdString();

  // A name too wide for the box is shown from its start when a slot is loaded.
  std::string bytes = Profile();
  // Fifteen letters fill the name field to its last byte, and the 39 below do the same for the
  // macro, so the widest texts the fields can hold are shown.
  bytes.replace(NamePosition(3) - 1, 15, std::string(15, 'W'));
  bytes.replace(MacroPosition(3, 1) - 1, 39, std::string(39, 'M'));
  // The panel already exists, so the load below has to read the changed file again for the new
  // name to appear.
  game.Write(kProfile, bytes);
  panel->LoadPlayerSlot(3);
  ASSERT_EQ(plyr->text(), QString(15, QLatin1Char('W')));
  for (QLineEdit* box : {plyr, Edit("mac1")}) {
    // QLineEdit leaves the cursor at the end after setText, which would show the tail of a long
    // text. The load has to move it back to the start.
    EXPECT_EQ(box->cursorPosition(), 0);
    EXPECT_EQ(FirstShown(box), 0);
  }
}

TEST_F(IndividualPanelTest, Player4EditedAndSavedWritesExactlyItsFields) {
  panel->LoadPlayerSlot(1);
  EXPECT_EQ(Edit("plyr")->text(), "P1");
  EXPECT_EQ(Edit("mac10")->text(), "1.10");

  // The click alone has to load slot 4; the test makes no call to LoadPlayerSlot for it.
  Find<QRadioButton>("Option4")->click();
  EXPECT_EQ(Edit("plyr")->text(), "P4");
  EXPECT_EQ(Edit("mac1")->text(), "4.1");
  // Bytes without a letter must still become some text that converts back to the same bytes. The
  // expected text is made with the same codec, so the test does not fix which characters stand in.
  EXPECT_EQ(Edit("mac5")->text(), ToQString("\x81\x8D\xE9\xFF\x80", RequireCodec(1252)));
  // The session keeps the loaded texts as well, not just the boxes.
  EXPECT_EQ(session.slotTexts().name, "P4");

  // Two bytes of UTF-8 here, but one byte, E9, in the code page of the profile, as the expected
  // field below shows.
  Edit("plyr")->setText(QString::fromUtf8("Ren\xC3\xA9"));
  Edit("mac7")->setText("hold the bridge");
  // This changes the settings held by the session. The file follows with the next save, so one
  // namesave_Click has to write both voskplyr.sav and vosk.cfg.
  session.ChangePassword(session::PasswordShortcut::kGame, "newpass");  // "Game Pass"
  panel->namesave_Click();
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();

  // Starts from the whole old file and changes two fields, so the comparison also covers slot 4's
  // other macros and the other four slots.
  std::string expected = Profile();
  expected.replace(NamePosition(4) - 1, 15, Field("Ren\xE9", 15));
  expected.replace(MacroPosition(4, 7) - 1, 39, Field("hold the bridge", 39));
  EXPECT_EQ(game.Read(kProfile), expected);
  EXPECT_EQ(game.Read("vosk.cfg"),
            "//vosk.cfg\r\nlogin_password   = \"newpass\"\r\nsquad_password   = \"sq\"\r\n");
  EXPECT_TRUE(Find<QRadioButton>("Option4")->isChecked());
}

TEST_F(IndividualPanelTest, ANameOrMacroTheCodePageCannotHoldIsRefusedBeforeAnyWrite) {
  const struct {
    const char* box;
    const char* message;
  } cases[] = {
      {"plyr",
       "name: '\xE4\xB8\xAD' (U+4E2D) at position 2 cannot be written in code page 1252 "
       "(Western European)"},
      {"mac10",
       "macro10: '\xE4\xB8\xAD' (U+4E2D) at position 2 cannot be written in code page "
       "1252 (Western European)"},
  };
  panel->LoadPlayerSlot(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    dialogs.messages.clear();
    // Puts the slot's own texts back, so that the refused name of the first case is gone before
    // the macro is tried.
    panel->LoadPlayerSlot(2);
    // The position in the message counts from 1: the letter Z is 1 and the character that cannot
    // be written is 2.
    Edit(c.box)->setText(QString::fromUtf8("Z\xE4\xB8\xAD"));
    // Leaves a change waiting for vosk.cfg, so a save that went on to that file in spite of the
    // refusal would show there.
    session.ChangePassword(session::PasswordShortcut::kGame, "newpass");
    panel->namesave_Click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text.toStdString(), c.message);
    EXPECT_EQ(game.Read(kProfile), Profile());
    EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
  }
}

TEST_F(IndividualPanelTest, AConfigChangedOnDiskIsOverwrittenOnlyWhenTheUserSaysSo) {
  const std::string external = "//changed by the server admin\r\n";
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "Overwrite" : "Cancel");
    // The same foreign text is written in both rounds. Cancelling does not accept it as read, so
    // the second save finds a difference and asks again.
    game.Write("vosk.cfg", external);
    dialogs.choices = {overwrite ? "Overwrite" : "Cancel"};
    Edit("plyr")->setText(overwrite ? "Second" : "First");
    panel->namesave_Click();
    // The questions are not cleared between the rounds: one after Cancel, two after Overwrite.
    EXPECT_EQ(dialogs.questions.size(), overwrite ? 2u : 1u);
    EXPECT_FALSE(dialogs.questions.back().windowVisible);
    // Asked before anything is written: a cancelled save leaves the profile too.
    EXPECT_EQ(game.Read(kProfile).substr(12, 15),
              overwrite ? Field("Second", 15) : Profile().substr(12, 15));
    // Overwriting puts back the session's whole text, so the foreign line is lost rather than
    // merged.
    EXPECT_EQ(game.Read("vosk.cfg"), overwrite ? std::string(kConfig) : external);
  }
}

TEST_F(IndividualPanelTest, ReloadWritesNothingAndHandsTheReloadedSettingsOn) {
  const std::string external = "//changed by the server admin\r\n";
  game.Write("vosk.cfg", external);
  int reloads = 0;
  // Counts the signal: one after Reload, and still one after the second save, which has nothing to
  // reload.
  QObject::connect(panel.get(), &IndividualPanel::serverSettingsReloaded, [&] { ++reloads; });
  dialogs.choices = {"Reload"};
  Edit("plyr")->setText("Fourth");
  panel->namesave_Click();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].buttons, (QStringList{"Overwrite", "Reload", "Cancel"}));
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(game.Read(kProfile), Profile());
  EXPECT_EQ(game.Read("vosk.cfg"), external);
  // The reloaded text is now what the session compares the file with, which is why the second save
  // below finds no outside change.
  EXPECT_EQ(session.serverState().config.text, external);
  EXPECT_EQ(Edit("plyr")->text(), "Fourth");  // the slot's texts are not vosk.cfg's

  // Read again: the next save asks nothing.
  panel->namesave_Click();
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(reloads, 1);
  // Offset 12 is slot 1's name: no option was clicked, so Option1 decides where the text goes.
  EXPECT_EQ(game.Read(kProfile).substr(12, 15), Field("Fourth", 15));
}

TEST_F(IndividualPanelTest, AConfigThatWasNeverReadIsNotOfferedForOverwriting) {
  // As start-up leaves it when vosk.cfg could not be read.
  const std::string config = game.HostFile("vosk.cfg");
  // Fails reads of vosk.cfg alone. The condition before the ? is the whole && expression, so
  // writes and other files get 0.
  SetFileFaultForTesting([config](const FileCallInfo& call) {
    return !call.writing && call.file == config ? EACCES : 0;
  });
  EXPECT_THROW(session.LoadServerSettings(), FileError);
  // Cleared before the save, so the refusal below has to come from what the session knows and not
  // from another failing call.
  SetFileFaultForTesting({});
  Edit("plyr")->setText("Third");
  panel->namesave_Click();
  // Overwriting would need settings that were once read, and here there are none, so the user gets
  // a message and no question.
  EXPECT_TRUE(dialogs.questions.empty()) << dialogs.questions.front().text.toStdString();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromStdString(game.HostFile("vosk.cfg")) +
                                                " was not written"))
      << dialogs.messages[0].text.toStdString();
  // Refused before anything is written: the profile too stays as it was.
  EXPECT_EQ(game.Read(kProfile), Profile());
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}

TEST_F(IndividualPanelTest, ASaveThatFailsSaysWhichFileAndWritesNoConfig) {
  // Differs from the session's text, so a write to vosk.cfg after the failed profile would be seen
  // at the end.
  game.Write("vosk.cfg", "//untouched\r\n");
  const std::string host = game.HostFile(kProfile);
  SetFileFaultForTesting(
      [&](const FileCallInfo& call) { return call.writing && call.file == host ? ENOSPC : 0; });
  panel->namesave_Click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromStdString(host)));
  EXPECT_EQ(game.Read(kProfile), Profile());
  EXPECT_EQ(game.Read("vosk.cfg"), "//untouched\r\n");
}

TEST_F(IndividualPanelTest, ALoadThatFailsKeepsTheOptionOfTheTextsShown) {
  panel->LoadPlayerSlot(2);
  // Makes reads fail for whichever file is asked for, while writes would still pass.
  SetFileFaultForTesting([](const FileCallInfo& call) { return !call.writing ? EACCES : 0; });
  Find<QRadioButton>("Option3")->click();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  // The click had already moved the mark to Option3. It must go back, or the option would name
  // slot 3 while the boxes still show the texts of slot 2.
  EXPECT_TRUE(Find<QRadioButton>("Option2")->isChecked());
  EXPECT_EQ(Edit("plyr")->text(), "P2");
}

TEST_F(IndividualPanelTest, TransferRefusesAnythingButOneToFive) {
  // An empty optional stands for a cancelled prompt. A prompts value of 1 means that the first
  // answer was refused and the second question not asked; 2 means that the first passed and the
  // second was refused.
  struct Case {
    std::optional<QString> first, second;
    std::size_t prompts;
  };
  // The answer must be exactly one digit from 1 to 5: blanks around it and a leading zero are
  // refused, not trimmed or converted. Cancelling gives the same message as a wrong answer.
  const Case cases[] = {
      {" 1", "2", 1}, {"1 ", "2", 1},  {"01", "2", 1},         {"0", "2", 1},
      {"6", "2", 1},  {"two", "2", 1}, {"", "2", 1},           {std::nullopt, "2", 1},
      {"1", "9", 2},  {"1", "", 2},    {"1", std::nullopt, 2}, {"3", "05", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.value_or("<Cancel>").toStdString() + " / " +
                 c.second.value_or("<Cancel>").toStdString());
    // Set afresh for each case, because a refused first answer leaves the second one unused in the
    // list.
    dialogs.answers = {c.first, c.second};
    dialogs.prompts.clear();
    dialogs.messages.clear();
    panel->TransferSettings();
    ASSERT_EQ(dialogs.prompts.size(), c.prompts);
    EXPECT_EQ(dialogs.prompts[0].text, "Player's settings to transfer");
    if (c.prompts == 2) {
      EXPECT_EQ(dialogs.prompts[1].text, "Player to transfer settings to");
    }
    for (const auto& prompt : dialogs.prompts) {
      EXPECT_FALSE(prompt.masked);
      EXPECT_FALSE(prompt.windowVisible);
    }
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Invalid Player Number");
    EXPECT_FALSE(dialogs.messages[0].windowVisible);
    EXPECT_TRUE(window.isVisible());
  }
  // Checked once after the twelve cases, since none of them may write.
  EXPECT_EQ(game.Read(kProfile), Profile());
}

TEST_F(IndividualPanelTest, TransferCopiesTheBlockAndLeavesThePanelAsItWas) {
  // The panel shows the slot that is about to be the target, so a reload or a change of option by
  // the transfer would be seen.
  Find<QRadioButton>("Option5")->click();
  dialogs.answers = {QStringLiteral("2"), QStringLiteral("5")};
  panel->TransferSettings();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(window.isVisible());
  const std::string after = game.Read(kProfile);
  // Slot 2's block starts at offset 2707 and slot 5's at 8899, three slots of 2064 bytes further
  // on. The 1432 bytes of the one must now stand in the other.
  EXPECT_EQ(after.substr(8899, 1432), Profile().substr(2707, 1432));
  ExpectSameOutside(Profile(), after, {BlockRange(5)});
  EXPECT_TRUE(Find<QRadioButton>("Option5")->isChecked());
  // The name is not part of the copied block: with the same spacing slot 5's name is at 12 + 4 *
  // 2064 = 8268, before the block at 8899.
  EXPECT_EQ(Edit("plyr")->text(), "P5");

  // A source past the end of the file: told, nothing written, window back.
  game.Write(kProfile, Profile().substr(0, 5000));
  dialogs.answers = {QStringLiteral("3"), QStringLiteral("1")};
  panel->TransferSettings();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Player 3 has no settings to transfer");
  EXPECT_FALSE(dialogs.messages[0].windowVisible);
  EXPECT_EQ(game.Read(kProfile), Profile().substr(0, 5000));
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace vosk

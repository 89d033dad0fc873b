// Which game the window opens: the choice rules through the editor's start, on fixture home
// folders holding the game in one or more Wine prefixes, or in none.
#include <gtest/gtest.h>

#include <string>

#include "app/editor.h"
#include "app/install_choice.h"
#include "app/startup.h"
#include "gamefolder/discovery.h"
#include "gamefolder/remembered_choice.h"
#include "session/session.h"
#include "tests/support/demo_install.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace vosk {
namespace {

using testing::ScriptedDialogs;

// A home folder for discovery: prefixes with the game are added where launchers keep them.
class HomeTree {
 public:
  // The temp directory is the home folder, so discovery works on the prefixes a test adds and not
  // on those of the user running it.
  DiscoveryEnvironment environment() const { return {dir_.path(), "", ""}; }
  std::string steamPrefix() const {
    return dir_.File(".steam/steam/steamapps/compatdata/228980/pfx");
  }
  std::string winePrefix() const { return dir_.File(".wine"); }
  std::string File(const std::string& relative) const { return dir_.File(relative); }

  void AddSteamGame() const { testing::MakeDemoInstallation(steamPrefix()); }
  void AddWineGame() const { testing::MakeDemoInstallation(winePrefix()); }

  // Uses the editor's own path function on the same environment, so a test reads the file that the
  // editor writes.
  std::string rememberedPath() const { return RememberedChoicePath(environment().ConfigHome()); }
  std::optional<RememberedChoice> remembered() const {
    return ReadRememberedChoice(rememberedPath());
  }

 private:
  testing::TempDir dir_;
};

// The prefix the editor's session reads the game from.
bool OpensIn(Editor& editor, const std::string& prefix) {
  // The added slash makes the match end at a folder name: "/h/.wine" must not match a config under
  // "/h/.wine2".
  return editor.session().ConfigHostPath().starts_with(prefix + "/");
}

TEST(InstallChoice, TheOnlyInstallFoundIsUsedWithoutAQuestion) {
  HomeTree home;
  home.AddSteamGame();
  ScriptedDialogs dialogs;
  Editor editor(ExplicitOptions{}, home.environment(), dialogs);

  ASSERT_TRUE(editor.Start());
  EXPECT_TRUE(OpensIn(editor, home.steamPrefix())) << editor.session().ConfigHostPath();
  // The demo game has this same folder in whichever prefix it is made, so gameFolder() cannot tell
  // two prefixes apart. That is why OpensIn looks at the config's host path.
  EXPECT_EQ(editor.session().gameFolder(), testing::kDemoGameFolder);
  EXPECT_TRUE(dialogs.installLists.empty());
  EXPECT_TRUE(dialogs.questions.empty());
  ASSERT_EQ(dialogs.messages.size(), 1u) << dialogs.messages[0].text.toStdString();
  EXPECT_EQ(dialogs.messages[0].text, StartupNotice());
  EXPECT_EQ(home.remembered(), std::nullopt);  // nothing was chosen
}

TEST(InstallChoice, SeveralFoundAreAskedOnceAndThePickIsRemembered) {
  HomeTree home;
  home.AddWineGame();
  home.AddSteamGame();
  {
    // Each block is a run of the program with its own dialogs and editor. The home folder is what
    // they share, so a choice carries over through the remembered file alone.
    ScriptedDialogs dialogs;
    // Picks are zero-based positions in the list shown: 1 is the Steam entry, checked below.
    dialogs.installPicks = {1};
    Editor editor(ExplicitOptions{}, home.environment(), dialogs);
    ASSERT_TRUE(editor.Start());
    ASSERT_EQ(dialogs.installLists.size(), 1u);
    const std::vector<FoundInstall>& listed = dialogs.installLists[0];
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].launcher, "Wine");
    EXPECT_EQ(listed[0].prefix, home.winePrefix());
    EXPECT_EQ(listed[1].launcher, "Steam");
    EXPECT_EQ(listed[1].prefix, home.steamPrefix());
    EXPECT_EQ(listed[1].gameFolder, testing::kDemoGameFolder);
    EXPECT_TRUE(OpensIn(editor, home.steamPrefix()));
    EXPECT_EQ(home.remembered(),
              (RememberedChoice{RememberedChoice::Kind::kPrefix, home.steamPrefix()}));
  }
  {
    // The next start takes the remembered one without asking.
    ScriptedDialogs dialogs;
    // No pick is queued, since the remembered Steam prefix should settle it although two games are
    // still there.
    Editor editor(ExplicitOptions{}, home.environment(), dialogs);
    ASSERT_TRUE(editor.Start());
    EXPECT_TRUE(dialogs.installLists.empty());
    EXPECT_TRUE(OpensIn(editor, home.steamPrefix()));
  }
  {
    // --choose asks again, and the new pick replaces the old.
    ScriptedDialogs dialogs;
    // Picks Wine, the one not remembered, so that a start which ignored --choose would open the
    // Steam game and fail below.
    dialogs.installPicks = {0};
    Editor editor(ExplicitOptions{.choose = true}, home.environment(), dialogs);
    ASSERT_TRUE(editor.Start());
    EXPECT_EQ(dialogs.installLists.size(), 1u);
    EXPECT_TRUE(OpensIn(editor, home.winePrefix()));
    EXPECT_EQ(home.remembered(),
              (RememberedChoice{RememberedChoice::Kind::kPrefix, home.winePrefix()}));
  }
  {
    // Cancel ends the program and forgets nothing.
    ScriptedDialogs dialogs;
    // An empty pick is Cancel in the list.
    dialogs.installPicks = {std::nullopt};
    Editor editor(ExplicitOptions{.choose = true}, home.environment(), dialogs);
    EXPECT_FALSE(editor.Start());
    EXPECT_EQ(dialogs.installLists.size(), 1u);
    // Cancelling is the user's own doing, so no message explains it, and start-up ends before its
    // notice.
    EXPECT_TRUE(dialogs.messages.empty());
    // Still the Wine prefix picked in the block before.
    EXPECT_EQ(home.remembered(),
              (RememberedChoice{RememberedChoice::Kind::kPrefix, home.winePrefix()}));
  }
}

TEST(InstallChoice, WhenNoneIsFoundTheChosenFolderIsUsedAndRemembered) {
  HomeTree home;
  // A complete game, but in a prefix outside the places searched, so discovery comes back with
  // nothing.
  testing::MakeDemoInstallation(home.File("elsewhere"));
  const std::string folder = home.File("elsewhere/drive_c/Games/Iron Marsh");
  {
    ScriptedDialogs dialogs;
    // Two answers are used up in turn: the button on the question, then the path from the folder
    // chooser.
    dialogs.choices = {kChooseFolderButton};
    dialogs.folders = {QString::fromStdString(folder)};
    Editor editor(ExplicitOptions{}, home.environment(), dialogs);
    ASSERT_TRUE(editor.Start());
    // The question says where we looked and offers the folder.
    ASSERT_EQ(dialogs.questions.size(), 1u);
    const QString& asked = dialogs.questions[0].text;
    EXPECT_TRUE(asked.startsWith("Iron Marsh was not found in any Wine prefix. Looked in:\r\n"))
        << asked.toStdString();
    // One place a line, below the home folder as "~".
    EXPECT_TRUE(asked.contains("\r\n  Wine: ~/.wine\r\n")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("\r\n  Steam: ~/.steam/steam/steamapps/compatdata/*/pfx\r\n"));
    EXPECT_FALSE(asked.contains(QString::fromStdString(home.File(""))));
    EXPECT_EQ(dialogs.questions[0].buttons, QStringList({kChooseFolderButton, kCancelButton}));
    EXPECT_EQ(dialogs.folderChoosers.size(), 1u);
    EXPECT_EQ(editor.session().gameFolder(), folder);
    // The folder lies inside a prefix's drive_c, yet it is remembered as a game folder, because
    // that is what the user pointed at.
    EXPECT_EQ(home.remembered(), (RememberedChoice{RememberedChoice::Kind::kGameFolder, folder}));
  }
  {
    ScriptedDialogs dialogs;
    // Discovery would still find nothing here, so opening without a question shows that the
    // remembered folder was used.
    Editor editor(ExplicitOptions{}, home.environment(), dialogs);
    ASSERT_TRUE(editor.Start());
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_EQ(editor.session().gameFolder(), folder);
  }
}

TEST(InstallChoice, AFolderWithoutTheGameIsQuestionedBeforeItIsUsed) {
  HomeTree home;
  testing::MakeDemoInstallation(home.File("elsewhere"));
  const std::string game = home.File("elsewhere/drive_c/Games/Iron Marsh");
  // The parent of the game's folder, one level too high. The game lies right below it, but the
  // editor should ask and not search downwards.
  const std::string slip = home.File("elsewhere/drive_c/Games");
  ScriptedDialogs dialogs;
  // The first question leads to the chooser, which returns the parent folder. That raises the
  // second question, "choose another" opens the chooser again, and the real folder is taken with
  // no third question.
  dialogs.choices = {kChooseFolderButton, kChooseAnotherButton};
  dialogs.folders = {QString::fromStdString(slip), QString::fromStdString(game)};
  Editor editor(ExplicitOptions{}, home.environment(), dialogs);
  ASSERT_TRUE(editor.Start());
  ASSERT_EQ(dialogs.questions.size(), 2u);
  EXPECT_TRUE(dialogs.questions[1].text.startsWith(QString::fromStdString(slip) +
                                                   " holds neither vosk.exe nor vosk.cfg"));
  EXPECT_EQ(editor.session().gameFolder(), game);
  // Turning the folder down must leave nothing of the game's behind in it.
  EXPECT_FALSE(testing::Exists(slip + "/vosk.cfg"));
  EXPECT_EQ(home.remembered(), (RememberedChoice{RememberedChoice::Kind::kGameFolder, game}));
}

TEST(InstallChoice, EachCancelOfTheNotFoundStepsEndsWithNothingRemembered) {
  HomeTree home;
  const std::string empty = home.File("empty");
  // The note makes this an existing folder with something in it, so it is questioned for lacking
  // the game and not for being absent.
  testing::WriteBytes(empty + "/note.txt", "not the game");
  struct Case {
    const char* name;
    std::deque<QString> choices;
    std::deque<std::optional<QString>> folders;
    // Shows how far the steps went: 0 when the first question is cancelled, 1 once the chooser has
    // been opened.
    std::size_t foldersAsked;
  };
  const Case cases[] = {
      {"the question", {kCancelButton}, {}, 0},
      {"the folder chooser", {kChooseFolderButton}, {std::nullopt}, 1},
      {"the folder's question",
       {kChooseFolderButton, kCancelButton},
       {QString::fromStdString(empty)},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs dialogs;
    // Copied from the table, because the dialogs consume their answers and the cases are const.
    dialogs.choices = c.choices;
    dialogs.folders = c.folders;
    Editor editor(ExplicitOptions{}, home.environment(), dialogs);
    EXPECT_FALSE(editor.Start());
    EXPECT_EQ(dialogs.folderChoosers.size(), c.foldersAsked);
    EXPECT_TRUE(dialogs.messages.empty());
    // The cases share one home folder, so a choice stored by an earlier case would also fail the
    // later ones.
    EXPECT_EQ(home.remembered(), std::nullopt);
    EXPECT_FALSE(testing::Exists(empty + "/vosk.cfg"));
  }
}

TEST(InstallChoice, AnExplicitChoiceIsUsedAloneAndRemembersNothing) {
  HomeTree home;
  home.AddWineGame();
  home.AddSteamGame();
  // Remembers Wine up front while the two starts below ask for a game outside the home folder and
  // for Steam. Whichever source the editor follows can then be told from where it opens.
  WriteRememberedChoice(home.rememberedPath(),
                        {RememberedChoice::Kind::kPrefix, home.winePrefix()});
  testing::GameFixture game;
  game.Write("vosk.cfg", testing::DemoConfigText());
  {
    ScriptedDialogs dialogs;
    // With a folder given, --choose has nothing left to ask: the folder wins and the list of
    // installs stays closed.
    Editor editor(ExplicitOptions{.gameFolder = game.hostFolder(), .choose = true},
                  home.environment(), dialogs);
    ASSERT_TRUE(editor.Start());
    EXPECT_EQ(editor.session().gameFolder(), game.hostFolder());
    EXPECT_TRUE(dialogs.installLists.empty());
  }
  {
    ScriptedDialogs dialogs;
    Editor editor(ExplicitOptions{.prefix = home.steamPrefix()}, home.environment(), dialogs);
    ASSERT_TRUE(editor.Start());
    EXPECT_TRUE(OpensIn(editor, home.steamPrefix()));
    EXPECT_TRUE(dialogs.installLists.empty());
  }
  // Neither start may replace the stored choice: an explicit option holds for that run alone.
  EXPECT_EQ(home.remembered(),
            (RememberedChoice{RememberedChoice::Kind::kPrefix, home.winePrefix()}));
}

// Ends told why, with no question and no fallback to the prefixes found.
TEST(InstallChoice, AnExplicitChoiceThatCannotBeUsedEndsTheProgram) {
  HomeTree home;
  // Gives a fallback something to find: an editor that went on to discovery would open this game,
  // and Start() would return true.
  home.AddSteamGame();
  const std::string bare = home.File("bare-prefix");
  // The registry file makes the folder look like a real Wine prefix, so what it lacks is the game.
  testing::WriteBytes(bare + "/system.reg", "WINE REGISTRY Version 2\n");
  struct Case {
    const char* name;
    ExplicitOptions options;
    std::string told;
  };
  // A relative WINEPREFIX is turned down as it was written, so the message is expected to quote
  // it. The other two must name the prefix's full path, whether it came from --prefix or from
  // WINEPREFIX.
  const Case cases[] = {
      {"relative WINEPREFIX", {.winePrefix = "games/pfx"}, "\"games/pfx\""},
      {"prefix without the game", {.prefix = bare}, bare},
      {"WINEPREFIX without the game", {.winePrefix = bare}, bare},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs dialogs;
    Editor editor(c.options, home.environment(), dialogs);
    EXPECT_FALSE(editor.Start());
    // The one message is the reason; the start-up notice must not follow it.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromStdString(c.told)))
        << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs.installLists.empty());
    EXPECT_TRUE(dialogs.questions.empty());
  }
}

}  // namespace
}  // namespace vosk

// The window's command line, read with no application object and no display.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QDir>

namespace vosk {
namespace {

using Action = CommandLine::Action;

// Takes the list by value and puts the program name in front, as argv has it. The tests can then
// list options alone, without the first of them standing where the name belongs.
CommandLine Parse(QStringList arguments) {
  arguments.prepend(QStringLiteral("voskedit"));
  return ParseCommandLine(arguments);
}

TEST(CommandLine, HelpAndVersion) {
  const CommandLine help = Parse({"--help"});
  ASSERT_EQ(help.action, Action::kHelp);
  // Pins the synopsis and the start of the description; the wording after that may change without
  // failing here.
  EXPECT_TRUE(
      help.text.startsWith("Usage: voskedit [--prefix DIR | --game-folder DIR] [--code-page N] "
                           "[--choose]\n"
                           "Edits the server settings"))
      << help.text.toStdString();
  for (const char* option : {"--prefix <DIR>", "--game-folder <DIR>", "--code-page <N>", "--choose",
                             "-h, --help", "-V, --version"}) {
    EXPECT_TRUE(help.text.contains(QLatin1String(option))) << option;
  }
  // Qt's stock help option brings a --help-all entry with it, which must not show up in this text.
  EXPECT_FALSE(help.text.contains("help-all"));
  EXPECT_TRUE(help.text.endsWith("\n"));
  EXPECT_EQ(Parse({"-h"}).text, help.text);

  for (const char* version : {"--version", "-V"}) {
    const CommandLine line = Parse({version});
    EXPECT_EQ(line.action, Action::kVersion);
    EXPECT_EQ(line.text, "voskedit 3.1.0\n");
  }
  // A new version number has to be changed both here and in the --version text above.
  EXPECT_EQ(ProgramVersion(), "3.1.0");
}

TEST(CommandLine, CodePageIsOneOfTheThreeKnown) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps its own code page";
#endif
  EXPECT_EQ(Parse({}).options.codePage, std::nullopt);
  EXPECT_EQ(Parse({"--code-page", "1251"}).options.codePage, 1251);
  EXPECT_EQ(Parse({"--code-page=1250", "--game-folder", "/g"}).options.codePage, 1250);
  // 932 is a plain number outside the three, while "1252x" begins with a good one: a parser that
  // stopped at the first non-digit would let it through as 1252.
  for (const char* bad : {"932", "", "1252x", "cp1252"}) {
    const CommandLine line = Parse({"--code-page", bad});
    EXPECT_EQ(line.action, Action::kUsageError) << bad;
    EXPECT_TRUE(line.text.contains("--code-page takes 1250, 1251 or 1252")) << bad;
  }
}

TEST(CommandLine, OptionsToStartWith) {
  const CommandLine none = Parse({});
  ASSERT_EQ(none.action, Action::kStart);
  EXPECT_EQ(none.options.prefix, std::nullopt);
  EXPECT_EQ(none.options.gameFolder, std::nullopt);
  EXPECT_FALSE(none.options.choose);
  EXPECT_EQ(none.options.winePrefix, std::nullopt);

  struct Case {
    QStringList arguments;
    std::optional<std::string> prefix;
    std::optional<std::string> gameFolder;
    bool choose;
  };
  // Relative folders are expected back as absolute, cleaned paths, so the expected values are
  // built from the current directory. "./a/../Iron Marsh" becomes here + "/Iron Marsh" although
  // the test creates no folder "a".
  const std::string here = QDir::currentPath().toStdString();
  const Case cases[] = {
#ifndef _WIN32  // Windows refuses --prefix (below)
      {{"--prefix", "/games/pfx"}, "/games/pfx", std::nullopt, false},
      {{"--prefix=/games/pfx/", "--choose"}, "/games/pfx", std::nullopt, true},
#endif
      {{"--game-folder", "Iron Marsh"}, std::nullopt, here + "/Iron Marsh", false},
      {{"--game-folder=./a/../Iron Marsh"}, std::nullopt, here + "/Iron Marsh", false},
      {{"--choose"}, std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandLine line = Parse(c.arguments);
    ASSERT_EQ(line.action, Action::kStart) << line.text.toStdString();
    EXPECT_EQ(line.options.prefix, c.prefix);
    EXPECT_EQ(line.options.gameFolder, c.gameFolder);
    EXPECT_EQ(line.options.choose, c.choose);
  }
}

TEST(CommandLine, UsageErrorsSayWhatAndWhereToLook) {
  struct Case {
    QStringList arguments;
    const char* message;
  };
  // An option with no value at all and one with an empty value ("--prefix=") have different
  // messages. These cases run on Windows too, so a malformed or conflicting --prefix is expected
  // to be reported as such there, ahead of the refusal that a well-formed one gets.
  const Case cases[] = {
      {{"--bogus"}, "voskedit: Unknown option 'bogus'."},
      {{"--prefix"}, "voskedit: Missing value after '--prefix'."},
      {{"--prefix="}, "voskedit: --prefix needs a folder"},
      {{"--prefix", "/a", "--game-folder", "/b"},
       "voskedit: give at most one of --prefix and --game-folder"},
      {{"--game-folder", "/a", "--game-folder", "/b"},
       "voskedit: --game-folder is given more than once"},
      {{"/games/pfx"}, "voskedit: unexpected argument '/games/pfx'"},
#ifdef _WIN32
      {{"--prefix", "C:/pfx"}, "voskedit: --prefix is for Wine; on Windows the registry is used"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandLine line = Parse(c.arguments);
    EXPECT_EQ(line.action, Action::kUsageError);
    // Compares the whole text, so a second message or a missing final line end fails as well.
    EXPECT_EQ(line.text, QString::fromLatin1(c.message) + "\nTry 'voskedit --help'.\n");
  }
}

}  // namespace
}  // namespace vosk

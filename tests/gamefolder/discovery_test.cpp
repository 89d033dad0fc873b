/*
 * Exercises the search for a Windows game installed in Wine prefixes, from reading launcher files
 * to making an installation. The parser tests work on text alone. Most of the discovery tests lay
 * out real folders, links and registry files under a temporary home, pass its DiscoveryEnvironment
 * to the search and compare the prefixes and reasons that come back. The ChooseInstall tests feed
 * hand-made search results into the rules of choice, and the last test runs search, remembered
 * choice and installation together on one tree. Fixture trees are built on systems other than
 * Windows, as they need a link named "c:".
 */
#include "gamefolder/discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/remembered_choice.h"
#include "tests/support/file_fault.h"
#include "tests/support/temp_dir.h"

namespace vosk {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteBytes;

// --- The launchers' files -------------------------------------------------------------------

TEST(SteamLibraryPaths, TakesPathEntriesAndPassesOverTheRest) {
  // Keys match whatever their case, and backslash escapes in values are undone, so \"Two\" in the
  // file comes out as "Two". A number as key names a library in the older form, yet the "228980"
  // "123" pair nested under "apps" has the same shape and must give no path. Text that ends inside
  // a value still yields what was read, here /cut.
  const struct {
    const char* text;
    // Compared as a whole vector, so the order of the paths in the text counts as well as their
    // values.
    std::vector<std::string> paths;
  } cases[] = {
      {"\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/u/.local/share/Steam\"\n"
       "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"123\"\n\t\t}\n\t}\n"
       "\t\"1\"\n\t{\n\t\t\"PATH\"\t\t\"/mnt/Games \\\"Two\\\"\"\n\t}\n}\n",
       {"/home/u/.local/share/Steam", "/mnt/Games \"Two\""}},
      // The older form: a number names the library.
      {"\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1700000000\"\n"
       "\t\"1\"\t\"/mnt/lib\"\n\t\"2\"\t\"/mnt/other\" [$LINUX]\n}\n",
       {"/mnt/lib", "/mnt/other"}},
      {"// a comment \"path\" \"/no\"\n\"path\" \"C:\\\\Steam\"\n", {"C:\\Steam"}},
      // Cut off in the middle, empty values, braces only.
      {"\"libraryfolders\" { \"0\" { \"path\" \"\" } \"1\" { \"path\" \"/cut", {"/cut"}},
      {"}}}{{", {}},
      {"", {}},
  };
  // The rows have no names, so the parsed text itself is printed to tell which one failed.
  for (const auto& c : cases) EXPECT_EQ(ParseSteamLibraryPaths(c.text), c.paths) << c.text;
}

// The key must be exactly "prefix": wine_prefix and prefixes give nothing. A # begins a comment
// after a space but belongs to the value inside a word, so "/x#y # the comment" gives /x#y. Within
// single quotes a doubled quote stands for one. A leading ~ is left as it is here; the search
// replaces it with the home folder later.
TEST(LutrisPrefixes, TakesPrefixLinesWithQuotesAndCommentsRemoved) {
  const struct {
    const char* text;
    std::vector<std::string> prefixes;
  } cases[] = {
      {"game:\n  exe: /p/drive_c/vosk.exe\n  prefix: /home/u/Games/iron-marsh\nwine:\n"
       "  version: lutris-8\n",
       {"/home/u/Games/iron-marsh"}},
      {"game:\r\n  prefix: \"/a b/c\"  # quoted\r\n", {"/a b/c"}},
      {"game:\n  prefix: '/it''s here'\n", {"/it's here"}},
      {"game:\n  prefix: /x#y # the comment\n", {"/x#y"}},
      {"- prefix: ~/Games/im\n", {"~/Games/im"}},
      {"game:\n  prefix:\n  wine_prefix: /no\n  prefixes: /no\n  prefix: # none\n", {}},
      {"prefix: /one\nprefix: /two", {"/one", "/two"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLutrisPrefixes(c.text), c.prefixes) << c.text;
}

TEST(HeroicWinePrefixes, TakesTheStringValuesOfWinePrefix) {
  const struct {
    const char* text;
    std::vector<std::string> prefixes;
  } cases[] = {
      {R"({"IronMarsh": {"autoInstallDxvk": true, "winePrefix": "/home/u/Games/Heroic/Prefixes/)"
       R"(default/Iron Marsh", "wineVersion": {"bin": "/usr/bin/wine"}}, "version": "v0"})",
       {"/home/u/Games/Heroic/Prefixes/default/Iron Marsh"}},
      {R"({"a": {"winePrefix" : "C:\\x\/y \"q\" caf\u00e9 \ud83d\ude00"}})",
       {"C:\\x/y \"q\" caf\xC3\xA9 \xF0\x9F\x98\x80"}},
      // Only a member named winePrefix with a string value counts.
      {R"({"note": "\"winePrefix\": \"/no\"", "winePrefix": null, "x": ["winePrefix", "/no"],)"
       R"( "winePrefixes": "/no", "b": {"winePrefix": "/yes"}})",
       {"/yes"}},
      {R"({"winePrefix": "/cut)", {"/cut"}},
      {"not json at all", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHeroicWinePrefixes(c.text), c.prefixes) << c.text;
}

#ifndef _WIN32

// --- Fixture trees --------------------------------------------------------------------------

constexpr const char* kGame = "C:\\Games\\Iron Marsh";

// How complete a prefix MakePrefix builds. Each value after the first leaves out one thing the
// search needs, and so leads to its own reason: the game folder, the registry entry that names it,
// or the registry file itself.
enum class Holds { kGame, kEntryOnly, kNoEntry, kNoSystemReg };

// A Wine prefix at `dir`: system.reg (with or without the game's entry), dosdevices/c: and,
// for kGame, the game folder itself.
void MakePrefix(const std::string& dir, Holds holds = Holds::kGame) {
  // Missing parents are created too, so a test can ask for a deep path in an empty home. The
  // dosdevices folder has to exist before the link is put in it.
  fs::create_directories(dir + "/drive_c");
  fs::create_directories(dir + "/dosdevices");
  // The target is relative to the folder holding the link, so it leads to this prefix's own
  // drive_c wherever the prefix lies. Making the link throws if it already exists, so call
  // MakePrefix once for each folder.
  fs::create_directory_symlink("../drive_c", dir + "/dosdevices/c:");
  // The folders are already in place at this point, so the search reports "no system.reg" and not
  // "no such folder".
  if (holds == Holds::kNoSystemReg) return;
  // Registry text doubles its backslashes, and the C++ literals double them again. The file
  // therefore holds C:\\Games\\Iron Marsh, which the search has to turn back into the value of
  // kGame.
  std::string reg =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1703001234\n"
      "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n\n";
  // True for kEntryOnly as well: its registry names the game folder, but the folder is not created
  // below.
  if (holds != Holds::kNoEntry) {
    reg +=
        "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
        "Paths\\\\vosk.exe] 1703001234\n\"Path\"=\"C:\\\\Games\\\\Iron Marsh\"\n";
  }
  WriteBytes(dir + "/system.reg", reg);
  if (holds == Holds::kGame) fs::create_directories(dir + "/drive_c/Games/Iron Marsh");
}

// The host path expected for kGame. It goes through the dosdevices link and keeps "c:" in the path
// instead of resolving it to drive_c: for /h/.wine it is /h/.wine/dosdevices/c:/Games/Iron Marsh.
std::string GameHostFolder(const std::string& prefix) {
  return prefix + "/dosdevices/c:/Games/Iron Marsh";
}

// A temporary folder standing in for the user's home, with an environment that points at it, so
// that a test does not depend on the launchers of the machine it runs on.
class Home {
 public:
  Home() : env_{dir_.path(), "", ""} {}
  // Builds a path as a string; the tests create what should exist there. Since / binds tighter
  // than +, "prefix: " + h / "gone" + "\n" joins the finished path to the text around it. A name
  // put together with + needs parentheses of its own.
  std::string operator/(std::string_view relative) const { return dir_.File(relative); }
  // Returned by reference, so a test can change fields such as xdgDataHome before it starts the
  // search.
  DiscoveryEnvironment& env() { return env_; }

 private:
  // Must stay declared before env_: members are initialised in this order, and env_ takes the path
  // from dir_.
  TempDir dir_;
  DiscoveryEnvironment env_;
};

// Each row puts the game in one place and expects exactly one found install and one candidate.
// Anything else the row creates, such as a second link to a root or an empty sibling folder, must
// add no candidate of its own.
TEST(Discovery, FindsTheGameWhereEachLauncherKeepsIt) {
  const struct {
    const char* launcher;
    const char* prefix;  // below HOME
    // Run on a fresh Home, because the files a launcher would write contain absolute paths that
    // are not known until the temporary folder exists.
    std::function<void(Home&)> setUp;
  } cases[] = {
      {"Wine", ".wine", [](Home& h) { MakePrefix(h / ".wine"); }},
      // ~/.steam/steam is a link to the root in ~/.local/share: one root, seen first by its link.
      {"Steam", ".steam/steam/steamapps/compatdata/228980/pfx",
       [](Home& h) {
         MakePrefix(h / ".local/share/Steam/steamapps/compatdata/228980/pfx");
         // Making a link does not create its parent folder, and MakePrefix has created the
         // target's side alone.
         fs::create_directories(h / ".steam");
         fs::create_directory_symlink(h / ".local/share/Steam", h / ".steam/steam");
       }},
      {"Steam", "data/Steam/steamapps/compatdata/7/pfx",
       [](Home& h) {
         // With this set, Steam's root is looked for in data/Steam instead of .local/share/Steam.
         // The prefix folder is called 7 here and 228980 elsewhere, so the search cannot rely on
         // one app number.
         h.env().xdgDataHome = h / "data";
         MakePrefix(h / "data/Steam/steamapps/compatdata/7/pfx");
       }},
      {"Steam (Flatpak)",
       ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/7/pfx",
       [](Home& h) {
         MakePrefix(
             h / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/7/pfx");
       }},
      {"Steam (Snap)", "snap/steam/common/.local/share/Steam/steamapps/compatdata/7/pfx",
       [](Home& h) {
         MakePrefix(h / "snap/steam/common/.local/share/Steam/steamapps/compatdata/7/pfx");
       }},
      // An extra library named in libraryfolders.vdf; the root is listed there too.
      {"Steam", "disk2/SteamLibrary/steamapps/compatdata/228980/pfx",
       [](Home& h) {
         // Entry "0" repeats the root that is searched anyway, while entry "1" leads to the
         // library holding the game. The prefix must be reported under the library's path.
         WriteBytes(h / ".local/share/Steam/steamapps/libraryfolders.vdf",
                    "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                        h / ".local/share/Steam" + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                        h / "disk2/SteamLibrary" + "\"\n\t}\n}\n");
         // The root's own compatdata is there but empty, so it contributes no candidate.
         fs::create_directories(h / ".local/share/Steam/steamapps/compatdata");
         MakePrefix(h / "disk2/SteamLibrary/steamapps/compatdata/228980/pfx");
       }},
      {"Lutris", "Wine Prefixes/iron marsh",
       [](Home& h) {
         // The path contains a space and has no quotes, so the value has to run to the end of the
         // line.
         WriteBytes(h / ".config/lutris/games/iron-marsh-1700000000.yml",
                    "game:\n  exe: drive_c/Games/Iron Marsh/vosk.exe\n  prefix: " +
                        h / "Wine Prefixes/iron marsh" + "\nwine:\n  version: lutris-8\n");
         MakePrefix(h / "Wine Prefixes/iron marsh");
       }},
      {"Lutris", "lutris-prefixes/im",
       [](Home& h) {
         // The ~ must become the home of the DiscoveryEnvironment, as the expected prefix lies
         // below the temporary folder.
         WriteBytes(h / ".local/share/lutris/games/im.yml",
                    "game:\n  prefix: ~/lutris-prefixes/im\n");
         MakePrefix(h / "lutris-prefixes/im");
       }},
      {"Lutris (Flatpak)", "fp1",
       [](Home& h) {
         WriteBytes(h / ".var/app/net.lutris.Lutris/config/lutris/games/im.yml",
                    "game:\n  prefix: '" + h / "fp1" + "'\n");
         MakePrefix(h / "fp1");
       }},
      {"Lutris (Flatpak)", "fp2",
       [](Home& h) {
         // Same launcher as the row above, but in its data folder, with the .yaml ending and
         // double quotes; all three variations have to be accepted.
         WriteBytes(h / ".var/app/net.lutris.Lutris/data/lutris/games/im.yaml",
                    "game:\n  prefix: \"" + h / "fp2" + "\"\n");
         MakePrefix(h / "fp2");
       }},
      {"Lutris", "Games/iron-marsh",
       [](Home& h) {
         // A listed folder that does not look like a prefix is left out without a reason. A
         // missing folder that a launcher file names is reported, as the next test shows.
         fs::create_directories(h / "Games/not-a-prefix");
         MakePrefix(h / "Games/iron-marsh");
       }},
      {"Bottles", ".local/share/bottles/bottles/Iron-Marsh",
       [](Home& h) { MakePrefix(h / ".local/share/bottles/bottles/Iron-Marsh"); }},
      {"Bottles (Flatpak)", ".var/app/com.usebottles.bottles/data/bottles/bottles/Games",
       [](Home& h) {
         MakePrefix(h / ".var/app/com.usebottles.bottles/data/bottles/bottles/Games");
       }},
      {"Heroic", "Games/Heroic/Prefixes/Iron Marsh",
       [](Home& h) { MakePrefix(h / "Games/Heroic/Prefixes/Iron Marsh"); }},
      {"Heroic", "Games/Heroic/Prefixes/default/Iron Marsh",
       [](Home& h) { MakePrefix(h / "Games/Heroic/Prefixes/default/Iron Marsh"); }},
      {"Heroic", "hp/Iron Marsh",
       [](Home& h) {
         WriteBytes(h / ".config/heroic/GamesConfig/abc123.json",
                    "{\n  \"abc123\": {\n    \"winePrefix\": \"" + h / "hp/Iron Marsh" +
                        "\",\n    \"wineVersion\": {}\n  },\n  \"version\": \"v0\"\n}\n");
         MakePrefix(h / "hp/Iron Marsh");
       }},
      // Proton through Heroic: the named folder holds the prefix in pfx/.
      {"Heroic (Flatpak)", "proton/Iron Marsh/pfx",
       [](Home& h) {
         // The file names the folder above pfx, written with ~. Both the found install and the
         // candidate must give the inner pfx path.
         WriteBytes(h / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/x.json",
                    "{\"x\":{\"winePrefix\":\"~/proton/Iron Marsh\"}}");
         MakePrefix(h / "proton/Iron Marsh/pfx");
       }},
      {"PlayOnLinux", ".PlayOnLinux/wineprefix/IronMarsh",
       [](Home& h) { MakePrefix(h / ".PlayOnLinux/wineprefix/IronMarsh"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    Home home;
    c.setUp(home);
    const DiscoveryResult result = DiscoverInstalls(home.env());
    const std::string prefix = home / c.prefix;
    // An assertion, not an expectation, because found[0] below must not be read from an empty
    // vector. When it fails, the remaining rows do not run.
    ASSERT_EQ(result.found.size(), 1u);
    EXPECT_EQ(result.found[0], (FoundInstall{c.launcher, prefix, kGame, GameHostFolder(prefix)}));
    // An empty reason marks a candidate that counted as an install.
    EXPECT_EQ(result.candidates, (std::vector<Candidate>{{c.launcher, prefix, ""}}));
  }
}

TEST(Discovery, SaysWhyEachPrefixDoesNotCount) {
  Home home;
  MakePrefix(home / ".wine", Holds::kNoSystemReg);
  MakePrefix(home / ".steam/steam/steamapps/compatdata/10/pfx", Holds::kNoEntry);
  MakePrefix(home / ".steam/steam/steamapps/compatdata/20/pfx", Holds::kEntryOnly);
  fs::create_directories(home / ".steam/steam/steamapps/compatdata/30");  // no pfx yet
  // Nothing creates this folder. Because a launcher file names it, it still becomes a candidate,
  // with the reason "no such folder".
  WriteBytes(home / ".config/lutris/games/gone.yml", "game:\n  prefix: " + home / "gone" + "\n");

  const DiscoveryResult result = DiscoverInstalls(home.env());
  EXPECT_TRUE(result.found.empty());
  const std::string pfx20 = home / ".steam/steam/steamapps/compatdata/20/pfx";
  // The order matters: Wine, Steam, then Lutris, and compatdata/10 before 20. Folder 30 has no pfx
  // and must not appear.
  const std::vector<Candidate> expected = {
      {"Wine", home / ".wine", "no system.reg"},
      {"Steam", home / ".steam/steam/steamapps/compatdata/10/pfx",
       "system.reg holds no entry for the game"},
      {"Steam", pfx20,
       "the game folder \"C:\\Games\\Iron Marsh\" named in system.reg is missing (looked for " +
           GameHostFolder(pfx20) + ")"},
      {"Lutris", home / "gone", "no such folder"},
  };
  EXPECT_EQ(result.candidates, expected);

  const std::string message = DescribeNotFound(result);
  EXPECT_TRUE(message.starts_with("Iron Marsh was not found in any Wine prefix. Looked in:\n"))
      << message;
  // The places searched are listed as patterns, even where nothing exists on disk. Looking for the
  // pattern with a newline after it makes sure that the line ends there.
  for (const std::string& place :
       {home / ".wine", home / ".steam/steam/steamapps/compatdata/*/pfx",
        home / ".local/share/Steam/steamapps/compatdata/*/pfx",
        home / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/*/pfx",
        home / "snap/steam/common/.local/share/Steam/steamapps/compatdata/*/pfx",
        home / ".config/lutris/games/*.yml", home / ".local/share/lutris/games/*.yml",
        home / ".var/app/net.lutris.Lutris/config/lutris/games/*.yml", home / "Games/*",
        home / ".local/share/bottles/bottles/*",
        home / ".var/app/com.usebottles.bottles/data/bottles/bottles/*",
        home / "Games/Heroic/Prefixes/*", home / ".config/heroic/GamesConfig/*.json",
        home / ".PlayOnLinux/wineprefix/*"}) {
    EXPECT_NE(message.find(place + "\n"), std::string::npos) << place << "\n" << message;
  }
  for (const Candidate& candidate : expected) {
    // The leading newline and two spaces tie the match to the start of an indented line. No
    // newline is expected at the end, because the last line of the message has none.
    const std::string line =
        "\n  " + candidate.prefix + " (" + candidate.launcher + "): " + candidate.reason;
    EXPECT_NE(message.find(line), std::string::npos) << line << "\n" << message;
  }
  EXPECT_FALSE(message.ends_with("\n"));
}

TEST(Discovery, LooksAtAPrefixOnceHoweverItIsReached) {
  Home home;
  MakePrefix(home / "Games/iron-marsh");
  MakePrefix(home / "Games/Heroic/Prefixes/Other", Holds::kNoEntry);
  // Named by Lutris and listed in ~/Games; named by Heroic in another spelling.
  WriteBytes(home / ".config/lutris/games/im.yml", "game:\n  prefix: ~/Games/iron-marsh/\n");
  // The "./" makes this differ as text from the path found by listing Games/Heroic/Prefixes,
  // though both lead to the same folder.
  WriteBytes(home / ".config/heroic/GamesConfig/o.json",
             "{\"o\":{\"winePrefix\":\"" + home / "Games/./Heroic/Prefixes/Other" + "\"}}");
  // A Steam root reached through two links, and a library listed by both.
  MakePrefix(home / "steam-root/steamapps/compatdata/1/pfx");
  fs::create_directories(home / ".steam");
  fs::create_directories(home / ".local/share");
  fs::create_directory_symlink(home / "steam-root", home / ".steam/steam");
  fs::create_directory_symlink(home / "steam-root", home / ".local/share/Steam");
  WriteBytes(home / "steam-root/steamapps/libraryfolders.vdf",
             "\"libraryfolders\" { \"0\" { \"path\" \"" + home / ".local/share/Steam" + "\" } }");

  const DiscoveryResult result = DiscoverInstalls(home.env());
  // A prefix is reported under the path by which it was first reached, here the .steam/steam link,
  // and not under steam-root.
  const std::string steam = home / ".steam/steam/steamapps/compatdata/1/pfx";
  const std::string lutris = home / "Games/iron-marsh";
  EXPECT_EQ(result.found,
            (std::vector<FoundInstall>{{"Steam", steam, kGame, GameHostFolder(steam)},
                                       {"Lutris", lutris, kGame, GameHostFolder(lutris)}}));
  // One candidate each for the Steam, Lutris and Heroic prefixes. A second route to any of them
  // that was not recognised would raise the count.
  ASSERT_EQ(result.candidates.size(), 3u);
  EXPECT_EQ(result.candidates[2].prefix, home / "Games/Heroic/Prefixes/Other");
}

TEST(Discovery, AnUnreadableLauncherFileIsPassedOver) {
  Home home;
  const std::string vdf = home / ".steam/steam/steamapps/libraryfolders.vdf";
  const std::string yml = home / ".config/lutris/games/a.yml";
  WriteBytes(vdf, "\"libraryfolders\" { \"1\" { \"path\" \"" + home / "lib" + "\" } }");
  WriteBytes(yml, "game:\n  prefix: " + home / "lp" + "\n");
  fs::create_directories(home / ".config/lutris/games/b.yml");  // a folder in a file's place
  MakePrefix(home / "lib/steamapps/compatdata/1/pfx");
  MakePrefix(home / "lp");
  MakePrefix(home / ".PlayOnLinux/wineprefix/IronMarsh");
  // Set after the files are written, and limited to reads of these two. Returning an errno value
  // makes the call fail; 0 lets it go through. The lambda refers to local variables, so it must be
  // removed before they go out of scope.
  SetFileFaultForTesting([&](const FileCallInfo& call) {
    return !call.writing && (call.file == vdf || call.file == yml) ? EACCES : 0;
  });
  const DiscoveryResult result = DiscoverInstalls(home.env());
  // Cleared before the assertion below, which could otherwise leave the test with the hook still
  // set.
  SetFileFaultForTesting({});
  // The prefixes lib and lp do hold the game, but the files that name them cannot be read.
  // PlayOnLinux's prefix is found by listing its folder, so one failed launcher does not stop the
  // others.
  ASSERT_EQ(result.found.size(), 1u);
  EXPECT_EQ(result.found[0].launcher, "PlayOnLinux");
}

// --- Choosing -------------------------------------------------------------------------------

TEST(ChooseInstall, FollowsTheRules) {
  TempDir folder;  // a remembered game folder that is on disk
  const FoundInstall a{"Steam", "/s/pfx", kGame, "/s/pfx/dosdevices/c:/Games/Iron Marsh"};
  const FoundInstall b{"Lutris", "/l/pfx", kGame, "/l/pfx/dosdevices/c:/Games/Iron Marsh"};
  DiscoveryResult none;
  none.searched = {{"Wine", "/h/.wine"}};
  DiscoveryResult one;
  one.found = {a};
  DiscoveryResult two;
  two.found = {a, b};
  using Kind = RememberedChoice::Kind;
  // The trailing slash is deliberate: this must still match b, whose prefix is /l/pfx.
  const RememberedChoice rememberB{Kind::kPrefix, "/l/pfx/"};
  const RememberedChoice rememberGone{Kind::kPrefix, "/gone"};
  const RememberedChoice rememberFolder{Kind::kGameFolder, folder.path()};
  const RememberedChoice rememberMissingFolder{Kind::kGameFolder, "/no/such/folder"};

  const struct {
    const char* name;
    ExplicitOptions options;
    // A reference to one of the results above, which therefore have to outlive the table.
    const DiscoveryResult& discovery;
    std::optional<RememberedChoice> remembered;
    // True when there is a window that can ask the user, false on the command line.
    bool interactive;
    ChoiceSource source;
    std::string prefix;
    std::string gameFolder;
    // Position in discovery.found, or nullopt when the choice did not come from that list. A
    // prefix given by option still gets an index if it was found: /l/pfx is number 1 in two.
    std::optional<std::size_t> foundIndex;
  } cases[] = {
      {"--game-folder alone",
       {.gameFolder = "/g", .winePrefix = "rel"},
       two,
       rememberB,
       true,
       ChoiceSource::kGameFolderOption,
       "",
       "/g",
       std::nullopt},
      {"--prefix among the found",
       {.prefix = "/l/pfx"},
       two,
       std::nullopt,
       false,
       ChoiceSource::kPrefixOption,
       "/l/pfx",
       "",
       1},
      {"--prefix without the game: no fallback",
       {.prefix = "/x"},
       two,
       rememberB,
       true,
       ChoiceSource::kPrefixOption,
       "/x",
       "",
       std::nullopt},
      {"WINEPREFIX",
       {.winePrefix = "/w"},
       two,
       rememberB,
       true,
       ChoiceSource::kWinePrefix,
       "/w",
       "",
       std::nullopt},
      {"empty WINEPREFIX: unset",
       {.winePrefix = ""},
       one,
       std::nullopt,
       false,
       ChoiceSource::kOnlyFound,
       "/s/pfx",
       "",
       0},
      {"none found", {}, none, std::nullopt, true, ChoiceSource::kNotFound, "", "", std::nullopt},
      {"one found, window", {}, one, rememberGone, true, ChoiceSource::kOnlyFound, "/s/pfx", "", 0},
      {"one found, command line",
       {},
       one,
       std::nullopt,
       false,
       ChoiceSource::kOnlyFound,
       "/s/pfx",
       "",
       0},
      {"several, command line",
       {},
       two,
       std::nullopt,
       false,
       ChoiceSource::kFirstFound,
       "/s/pfx",
       "",
       0},
      {"several, window", {}, two, std::nullopt, true, ChoiceSource::kAsk, "", "", std::nullopt},
      {"several, remembered, window",
       {},
       two,
       rememberB,
       true,
       ChoiceSource::kRemembered,
       "/l/pfx",
       "",
       1},
      {"several, remembered, command line",
       {},
       two,
       rememberB,
       false,
       ChoiceSource::kRemembered,
       "/l/pfx",
       "",
       1},
      {"remembered no longer found, window",
       {},
       two,
       rememberGone,
       true,
       ChoiceSource::kAsk,
       "",
       "",
       std::nullopt},
      {"remembered no longer found, command line",
       {},
       two,
       rememberGone,
       false,
       ChoiceSource::kFirstFound,
       "/s/pfx",
       "",
       0},
      {"remembered game folder",
       {},
       one,
       rememberFolder,
       false,
       ChoiceSource::kRemembered,
       "",
       folder.path(),
       std::nullopt},
      {"remembered game folder gone",
       {},
       one,
       rememberMissingFolder,
       true,
       ChoiceSource::kOnlyFound,
       "/s/pfx",
       "",
       0},
      {"--choose, one found, window",
       {.choose = true},
       one,
       std::nullopt,
       true,
       ChoiceSource::kAsk,
       "",
       "",
       std::nullopt},
      {"--choose forgets the remembered one",
       {.choose = true},
       two,
       rememberB,
       true,
       ChoiceSource::kAsk,
       "",
       "",
       std::nullopt},
      {"--choose, command line",
       {.choose = true},
       two,
       rememberFolder,
       false,
       ChoiceSource::kFirstFound,
       "/s/pfx",
       "",
       0},
      {"--choose, none found",
       {.choose = true},
       none,
       std::nullopt,
       true,
       ChoiceSource::kNotFound,
       "",
       "",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Choice choice = ChooseInstall(c.options, c.discovery, c.remembered, c.interactive);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.prefix, c.prefix);
    EXPECT_EQ(choice.gameFolder, c.gameFolder);
    EXPECT_EQ(choice.foundIndex, c.foundIndex);
    EXPECT_EQ(choice.discovery.found, c.discovery.found);
    // Both sides are booleans: the message must be filled exactly when the source is kNotFound.
    EXPECT_EQ(choice.message.empty(), c.source != ChoiceSource::kNotFound);
    EXPECT_EQ(choice.launcher, c.foundIndex ? c.discovery.found[*c.foundIndex].launcher : "");
  }
}

TEST(ChooseInstall, RefusesWhatCannotBeUsed) {
  const DiscoveryResult nothing;
  try {
    ChooseInstall({.winePrefix = "games/wine"}, nothing, std::nullopt, true);
    ADD_FAILURE() << "a relative WINEPREFIX was used";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("WINEPREFIX is \"games/wine\""), std::string::npos)
        << refusal.what();
  }
  // The ~ is not expanded in WINEPREFIX as it is in launcher files, so this counts as a relative
  // path and is refused.
  EXPECT_THROW(ExplicitChoice({.winePrefix = "~/.wine"}), Refusal);
  EXPECT_THROW(ExplicitChoice({.prefix = "/p", .gameFolder = "/g"}), Refusal);
  // Given an option, a relative WINEPREFIX is not looked at.
  EXPECT_EQ(ExplicitChoice({.prefix = "/p", .winePrefix = "rel"})->source,
            ChoiceSource::kPrefixOption);
  EXPECT_FALSE(ExplicitChoice({}));

  // With nothing found, the message also has to mention the remembered folder that has gone, or
  // the user would not learn why the earlier choice was dropped.
  Choice notFound = ChooseInstall(
      {}, nothing, RememberedChoice{RememberedChoice::Kind::kGameFolder, "/no/such/folder"}, false);
  EXPECT_NE(notFound.message.find("The game folder chosen earlier, /no/such/folder, is not there"),
            std::string::npos)
      << notFound.message;
  try {
    MakeInstallation(notFound);
    ADD_FAILURE() << "nothing found, yet an installation was made";
  } catch (const Refusal& refusal) {
    // The text prepared by ChooseInstall reaches the user unchanged through the exception.
    EXPECT_EQ(refusal.what(), notFound.message);
  }
  Choice ask;
  // kAsk means the user has yet to pick, so there is no prefix or folder from which to make an
  // installation.
  ask.source = ChoiceSource::kAsk;
  EXPECT_THROW(MakeInstallation(ask), Refusal);
}

TEST(Discovery, ManyPrefixesKeepTheSearchOrderAndEachReason) {
  // Enough prefixes to be looked at several at once; what is found keeps the order of names.
  Home home;
  const Holds kinds[] = {Holds::kGame, Holds::kNoEntry, Holds::kEntryOnly, Holds::kNoSystemReg};
  // Names run from p10 to p33. Two digits throughout make the order by name equal to the order by
  // number, which the index checks below rely on.
  for (int i = 0; i < 24; ++i) {
    MakePrefix(home / (".local/share/bottles/bottles/p" + std::to_string(10 + i)), kinds[i % 4]);
  }
  const DiscoveryResult result = DiscoverInstalls(home.env());
  ASSERT_EQ(result.candidates.size(), 24u);
  ASSERT_EQ(result.found.size(), 6u);
  for (int i = 0; i < 24; ++i) {
    const Candidate& candidate = result.candidates[i];
    EXPECT_EQ(candidate.prefix, home / (".local/share/bottles/bottles/p" + std::to_string(10 + i)));
    // In step with kinds above. The third is just the beginning of the reason, as the rest
    // contains paths. An empty start matches any text, so for prefixes with the game the check
    // against found is what decides.
    const char* reasons[] = {"", "system.reg holds no entry for the game", "the game folder",
                             "no system.reg"};
    EXPECT_TRUE(candidate.reason.starts_with(reasons[i % 4])) << candidate.reason;
    // Each fourth prefix holds the game, so candidate 8, for example, must be found[2].
    if (i % 4 == 0) {
      EXPECT_EQ(result.found[i / 4].prefix, candidate.prefix);
    }
  }
}

// The steps build on one another: the remembered choice is written after the first searches, and
// later the remembered prefix loses its registry entry. Moving a step changes what the following
// ones see.
TEST(FindInstall, TwoPrefixesWithTheGameAndTheRememberedOne) {
  Home home;
  MakePrefix(home / ".wine");
  const std::string steam = home / ".steam/steam/steamapps/compatdata/228980/pfx";
  MakePrefix(steam);

  Choice first = FindInstall({}, home.env(), false);
  EXPECT_EQ(first.source, ChoiceSource::kFirstFound);
  EXPECT_EQ(first.prefix, home / ".wine");
  ASSERT_EQ(first.discovery.found.size(), 2u);
  EXPECT_EQ(first.discovery.found[1].prefix, steam);
  EXPECT_EQ(FindInstall({}, home.env(), true).source, ChoiceSource::kAsk);

  // Must come before the path is worked out, so that the choice is written to the same place from
  // which FindInstall reads it.
  home.env().xdgConfigHome = home / "conf";
  WriteRememberedChoice(RememberedChoicePath(home.env().ConfigHome()),
                        {RememberedChoice::Kind::kPrefix, steam});
  const Choice remembered = FindInstall({}, home.env(), true);
  EXPECT_EQ(remembered.source, ChoiceSource::kRemembered);
  EXPECT_EQ(remembered.prefix, steam);
  EXPECT_EQ(FindGameFolder(*MakeInstallation(remembered)), kGame);
  {
    // Its registry is read once: the installation made of the choice takes what that read
    // gave, the game's folder and the code page. A later look-up reads the file anew.
    int reads = 0;
    // Used to count, not to fail: it returns 0 for each call. It lasts until the end of this
    // block.
    const testing::ScopedFileFault count([&](const FileCallInfo& call) {
      if (call.call == FileCall::kOpen && call.file == steam + "/system.reg") ++reads;
      return 0;
    });
    const std::unique_ptr<Installation> installation =
        MakeInstallation(FindInstall({}, home.env(), true));
    // The registry written by MakePrefix names no code page, so this is the value used in its
    // absence.
    EXPECT_EQ(installation->CodePage(), 1252);
    EXPECT_EQ(FindGameFolder(*installation), kGame);
    EXPECT_EQ(reads, 1);
    // The result carried over from the search was used up by the first look-up, so this one opens
    // system.reg again and the count goes from 1 to 2.
    EXPECT_EQ(FindGameFolder(*installation), kGame);
    EXPECT_EQ(reads, 2);
  }
  // The remembered prefix is looked at by itself: nothing else is searched.
  EXPECT_TRUE(remembered.discovery.candidates.empty());
  EXPECT_TRUE(remembered.discovery.searched.empty());
  // --choose searches everything again, and asks.
  const Choice chosenAgain = FindInstall({.choose = true}, home.env(), true);
  EXPECT_EQ(chosenAgain.source, ChoiceSource::kAsk);
  EXPECT_EQ(chosenAgain.discovery.found.size(), 2u);

  // Once the remembered prefix no longer names the game, everything is searched again.
  WriteFileAtomic(steam + "/system.reg", "WINE REGISTRY Version 2\n");
  const Choice gone = FindInstall({}, home.env(), false);
  // The emptied registry leaves .wine as the single find. The stored choice still names the Steam
  // prefix but no longer has any effect.
  EXPECT_EQ(gone.source, ChoiceSource::kOnlyFound);
  EXPECT_EQ(gone.prefix, home / ".wine");
  EXPECT_FALSE(gone.discovery.candidates.empty());

  // An explicit prefix is used alone: no discovery, and no game there is no game at all.
  const Choice given = FindInstall({.prefix = home / "empty"}, home.env(), true);
  EXPECT_EQ(given.source, ChoiceSource::kPrefixOption);
  EXPECT_TRUE(given.discovery.candidates.empty());
  EXPECT_THROW(RequireGameFolder(*MakeInstallation(given)), Refusal);

  // A folder given directly is a host path and comes back as such, whereas an installation made
  // from a prefix gives the Windows path kGame.
  const Choice folder = FindInstall({.gameFolder = GameHostFolder(steam)}, home.env(), true);
  EXPECT_EQ(FindGameFolder(*MakeInstallation(folder)), GameHostFolder(steam));
  EXPECT_EQ(FindGameFolder(*MakeInstallation(
                RememberedChoice{RememberedChoice::Kind::kGameFolder, GameHostFolder(steam)})),
            GameHostFolder(steam));
}

#endif  // _WIN32

}  // namespace
}  // namespace vosk

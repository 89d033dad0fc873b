/*
 * Checks the two functions that resolve a game's path text. ResolveBelowHostFolder follows a path
 * below a base folder and takes the spelling of what is on disk, while ResolveDotComponents works
 * out . and .. from the text alone. Each runs through a table of cases, and a last test gives both
 * a path of very many components.
 */
#include "gamefolder/host_path.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vosk {
namespace {

TEST(ResolveBelowHostFolder, MatchesExactlyThenWithoutCaseThenKeepsTheSpelling) {
#ifdef _WIN32
  // The setup needs vosk.cfg and VOSK.CFG to be two separate files, which takes a case-sensitive
  // file system.
  GTEST_SKIP() << "Windows' own names are compared without regard to case";
#endif
  testing::TempDir dir;
  const std::string base = dir.path();
  testing::WriteBytes(base + "/Games/Iron Marsh/vosk.cfg", "x");
  testing::WriteBytes(base + "/Games/Iron Marsh/VOSK.CFG", "y");
  testing::WriteBytes(base + "/Games/Iron Marsh/Startup.HTM", "z");
  testing::WriteBytes(base + "/Games/Iron Marsh/\xc3\x89t\xc3\xa9.txt", "accented");  // UTF-8

  // Vosk.Cfg matches two files once case is ignored; VOSK.CFG wins because V (0x56) sorts before v
  // (0x76). Game paths are code page 1252 and host names UTF-8: \xC9T\xC9 must find the accented
  // file, so case folding reaches beyond ASCII, and a missing name is still converted, \xE9
  // becoming \xC3\xA9.
  const struct {
    const char* gamePath;
    std::string host;
  } cases[] = {
      {"Games\\Iron Marsh\\vosk.cfg", base + "/Games/Iron Marsh/vosk.cfg"},
      {"Games\\Iron Marsh\\VOSK.CFG", base + "/Games/Iron Marsh/VOSK.CFG"},  // exact first
      {"games\\IRON MARSH\\startup.htm", base + "/Games/Iron Marsh/Startup.HTM"},
      {"GAMES\\iron marsh\\Vosk.Cfg", base + "/Games/Iron Marsh/VOSK.CFG"},  // first in byte order
      {"Games\\Iron Marsh\\readin.ini",
       base + "/Games/Iron Marsh/readin.ini"},  // missing: as spelled
      {"Games\\NoSuch\\Sub\\File.txt", base + "/Games/NoSuch/Sub/File.txt"},
      {"\\Games\\\\Iron Marsh\\", base + "/Games/Iron Marsh"},  // doubled and trailing separators
      {"Games/iron marsh/VOSK.cfg", base + "/Games/Iron Marsh/VOSK.CFG"},
      {"games\\iron marsh\\\xc9T\xc9.TXT",
       base + "/Games/Iron Marsh/\xc3\x89t\xc3\xa9.txt"},  // cp1252
      {"Games\\\xc9t\xe9-new.txt", base + "/Games/\xc3\x89t\xc3\xa9-new.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveBelowHostFolder(base, c.gamePath, RequireCodec(1252)), c.host) << c.gamePath;
  }
}

TEST(ResolveDotComponents, StaysBelowTheRoot) {
  // rootComponents counts the leading names that .. cannot remove. With 2, server\share\..\..\x
  // loses both steps and gives server\share\x; with 0, surplus steps are dropped and the result
  // may be empty. Dots ahead of the root names do not count towards them.
  const struct {
    const char* path;
    std::size_t rootComponents;
    const char* resolved;
  } cases[] = {
      {"\\Games\\Iron Marsh", 0, "Games\\Iron Marsh"},
      {"Games/./Iron Marsh/", 0, "Games\\Iron Marsh"},
      {"a\\b\\..\\c", 0, "a\\c"},
      {"..\\..\\tmp\\x", 0, "tmp\\x"},
      {"a\\..\\..\\..", 0, ""},
      {"...\\..x\\x..", 0, "...\\..x\\x.."},  // names that only look like steps
      {"server\\share\\..\\..\\x", 2, "server\\share\\x"},
      {"..\\server\\.\\share\\x", 2, "server\\share\\x"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveDotComponents(c.path, c.rootComponents), c.resolved) << c.path;
  }
}

// A registry Path of very many components resolves in time linear in its length (ctest's
// timeout stands guard: joined anew at each step, this took minutes).
TEST(ResolveBelowHostFolder, TakesAPathOfVeryManyComponents) {
  testing::TempDir dir;
  // Only games exists as a folder, so the components after it are missing and must come back as
  // spelled, single dots included.
  testing::WriteBytes(dir.File("games/x"), "x");
  constexpr int kComponents = 200000;
  std::string gamePath = "games";
  std::string expected = dir.path() + "/games";
  std::string dotted;
  std::string kept;
  // Each round of dotted adds a, ., b and .., which resolve to a alone: 800000 components shrink
  // to 200000 before the final end.
  for (int i = 0; i < kComponents; ++i) {
    gamePath += i % 3 == 0 ? "\\.\\folder-name" : "\\folder-name";
    expected += i % 3 == 0 ? "/./folder-name" : "/folder-name";
    dotted += "a\\.\\b\\..\\";
    kept += "a\\";
  }
  EXPECT_EQ(ResolveBelowHostFolder(dir.path(), gamePath, RequireCodec(1252)), expected);
  EXPECT_EQ(ResolveDotComponents(dotted + "end"), kept + "end");
}

}  // namespace
}  // namespace vosk

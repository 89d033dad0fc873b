/*
 * Checks the reader that finds single values in the text of Wine's system.reg. Most tests build a
 * registry text in memory and go through Read or ReadFirst, which run the one-call lookup and then
 * the incremental one, with the text fed in small pieces, and expect the same answer from both.
 * The last two tests drive WineRegistryLookup themselves: lookups are added first, then the text
 * is fed, then Finish is called, and only then are values or counts read. An empty string is the
 * answer for a value that is missing or of a type that is not read.
 */
#include "gamefolder/wine_registry.h"

#include <gtest/gtest.h>

#include "gamefolder/codepage.h"

namespace vosk {
namespace {

// Spelled as a caller asks for it, with single backslashes and SOFTWARE in capitals. The files
// below write Software and double each backslash, so a match with this key already needs
// unescaping and a comparison without case.
constexpr const char* kKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vosk.exe";

// The lookup over the whole text, checked against the same text fed in pieces of several small
// sizes: a line, an escape or a hex continuation cut anywhere must read the same.
std::string ReadFirst(std::string_view text, const std::vector<std::string>& keys,
                      std::string_view value) {
  // The result for the whole text is the yardstick: a wrong cut shows up as a difference from it,
  // even in tests that expect an empty answer.
  const std::string whole = ReadFirstWineRegistryValue(text, keys, value);
  for (const std::size_t size : {1, 2, 3, 5, 8, 13, 64}) {
    // Each piece size needs a new lookup, because a lookup carries its state from one Feed to the
    // next. An empty text is never fed at all, so Finish must also work straight after
    // construction.
    WineRegistryLookup lookup(keys, value);
    for (std::size_t at = 0; at < text.size(); at += size) lookup.Feed(text.substr(at, size));
    EXPECT_EQ(lookup.Finish(), whole) << "in pieces of " << size;
  }
  return whole;
}

std::string Read(std::string_view text, std::string_view key, std::string_view value) {
  return ReadFirst(text, {std::string(key)}, value);
}

// A system.reg holding the game's key (as Wine writes it) with one "Path" line.
std::string RegistryWith(const std::string& valueLine) {
  // The lines around valueLine are there to catch a reader that strays. The parent key comes first
  // and has no Path, the default value and "Other" stand beside the wanted line, and the key after
  // it has a Path of its own that must not be returned for this one.
  return "WINE REGISTRY Version 2\n"
         ";; All keys relative to \\\\Machine\n\n#arch=win32\n\n"
         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths] 1703001000\n"
         "#time=1da3c0a7b8e9f00\n\n"
         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe] "
         "1703001234\n"
         "#time=1da3c0a7b8e9f12\n"
         "@=\"C:\\\\Games\\\\Iron Marsh\\\\vosk.exe\"\n" +
         valueLine +
         "\n\"Other\"=\"after\"\n\n"
         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall] 1703001000\n"
         "\"Path\"=\"not this one\"\n";
}

TEST(WineRegistry, ReadsOnlyPlainTextValues) {
  // Only REG_SZ is read, in its four spellings: a bare quoted string, str:, str(1): and hex(1):.
  // The hex form is UTF-16LE, so 43,00,3a,00,5c,00,47,00,00,00 is the units 0043 003a 005c 0047
  // and a closing zero, which gives C:\G. A backslash at the line's end carries the bytes on to
  // the next line.
  const struct {
    const char* line;
    std::string expected;
  } cases[] = {
      {"\"Path\"=\"C:\\\\Games\\\\Iron Marsh\"", "C:\\Games\\Iron Marsh"},
      {"\"Path\"=str:\"C:\\\\Games\"", "C:\\Games"},
      {"\"Path\"=str(1):\"C:\\\\Games\"", "C:\\Games"},
      {"\"Path\"=str(2):\"%ProgramFiles%\\\\Iron Marsh\"", ""},  // REG_EXPAND_SZ
      {"\"Path\"=str(7):\"C:\\\\A\\0C:\\\\B\\0\"", ""},          // REG_MULTI_SZ
      {"\"Path\"=dword:00000001", ""},
      {"\"Path\"=hex:43,00,3a,00", ""},
      {"\"Path\"=hex(2):43,00,3a,00,00,00", ""},
      {"\"Path\"=hex(1):43,00,3a,00,5c,00,47,00,00,00", "C:\\G"},
      {"\"Path\"=hex(1):43,00,3a,00,5c,00,\\\n  47,00,61,00,\\\n  6d,00,00,00", "C:\\Gam"},
      {"\"Path\"=hex(1):e9,00,ac,20,00,00", "\xe9\x80"},  // é € in UTF-16LE
      {"\"Path\"=\"C:\\\\Games\\\\\"", "C:\\Games\\"},    // a trailing backslash kept
      {"\"Path\"=\"\"", ""},
      {"\"Path\"=\"C:\\\\Games", ""},  // no closing quote
      {"\"PATH\"=\"any case\"", "any case"},
      {"\"Paths\"=\"a longer name\"", ""},
      {"\"Pat\"=\"a shorter name\"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(RegistryWith(c.line), kKey, "Path"), c.expected) << c.line;
  }
}

TEST(WineRegistry, UndoesTheStringEscapes) {
  // The digit limits decide where an escape ends. In \1012 the octal escape takes 101, which is 65
  // or "A", and leaves the 2 as text; in \x00e9f four hex digits give é and the f stays. An \x
  // with no digit after it loses only its backslash. The expected text is in Windows-1252, where
  // the euro sign U+20AC is the byte 80.
  const struct {
    const char* escaped;
    std::string expected;
  } cases[] = {
      {"a\\\\b\\\"c", "a\\b\"c"},
      {"\\a\\b\\t\\n\\v\\f\\r\\e", "\a\b\t\n\v\f\r\x1b"},
      {"\\101\\1012\\7x", "AA2\x07x"},  // octal, at most 3 digits
      {"\\x41\\x00e9\\x20ac\\x00e9f",
       "A\xe9\x80\xe9"
       "f"},                      // at most 4 hex digits
      {"\\x4e2d!", "?!"},         // no byte in the code page
      {"\\xd83d\\xde00.", "?."},  // a surrogate pair is one character
      {"\\xz", "xz"},
      {"C:\\\\Games\\0junk", "C:\\Games"},  // NUL cuts
      {"\\0", ""},
      {"\xc3\xa9t\xc3\xa9", "\xe9t\xe9"},  // raw UTF-8
  };
  for (const auto& c : cases) {
    const std::string line = std::string("\"Path\"=\"") + c.escaped + "\"";
    EXPECT_EQ(Read(RegistryWith(line), kKey, "Path"), c.expected) << c.escaped;
  }
}

TEST(WineRegistry, FindsKeysAndValuesWithoutRegardToCase) {
  const std::string text = RegistryWith("\"Path\"=\"C:\\\\Games\"");
  EXPECT_EQ(Read(text, "software\\MICROSOFT\\windows\\CurrentVersion\\APP PATHS\\Vosk.Exe", "pAtH"),
            "C:\\Games");
  // An empty value name asks for the key's default value, which the file writes as @=.
  EXPECT_EQ(Read(text, kKey, ""), "C:\\Games\\Iron Marsh\\vosk.exe");  // @
  EXPECT_EQ(Read(text, kKey, "Other"), "after");
  EXPECT_EQ(Read(text, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths", "Path"),
            "");  // the parent holds no such value; the next key's is not its own
  // The key asked for is only the beginning of vosk.exe, and a shared beginning is not a match.
  EXPECT_EQ(Read(text, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vosk", "Path"),
            "");
  EXPECT_EQ(Read(text, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "Path"),
            "not this one");
}

TEST(WineRegistry, ComparesEscapedAndAccentedKeyNames) {
  // Keys are asked for in Windows-1252 bytes while the file holds them escaped or as UTF-8, so
  // both sides must reach the same characters before case is ignored. The byte c9 is É and has to
  // match the escaped é; a plain e must not. The escaped bracket in the last key belongs to the
  // name and does not end it.
  const std::string text =
      "WINE REGISTRY Version 2\n"
      "[Software\\\\Caf\\x00e9\\\\One] 1\n\"Path\"=\"escaped\"\n"
      "[Software\\\\\xc3\x89t\xc3\xa9\\\\Two] 1\n\"Path\"=\"raw\"\n"
      "[Software\\\\A\\]B] 1\n\"Path\"=\"bracket\"\n";
  EXPECT_EQ(Read(text, "SOFTWARE\\CAF\xc9\\one", "Path"), "escaped");
  EXPECT_EQ(Read(text, "software\\\xe9T\xc9\\Two", "Path"), "raw");
  EXPECT_EQ(Read(text, "software\\a]b", "Path"), "bracket");
  EXPECT_EQ(Read(text, "software\\Cafe\\One", "Path"), "");
}

// Key lines in every spelling the exact comparison accepts, among many that share a long start
// with the key: the quick comparison must neither miss nor invent a match.
TEST(WineRegistry, KeyLinesSpelledAnyWay) {
  // Near misses, each with a Path of its own, so that a false match returns a letter rather than
  // nothing. The last one has a single backslash before vosk.exe: \v is then the escape for a
  // vertical tab, not a separator and a v.
  const std::string others =
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.ex] "
      "1\n\"Path\"=\"a\"\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe2] "
      "1\n\"Path\"=\"b\"\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe\\\\x] 1\n"
      "\"Path\"=\"c\"\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\vosk.exe] "
      "1\n\"Path\"=\"d\"\n";
  // The escapes spell ordinary characters: \x002e is the dot, \x005c the separator, and \153 is 64
  // + 40 + 3 = 107, the letter k. The overlong pair c1 b3 decodes to 40 + 33 = 73 in hex, the
  // letter s. A key line must start with the bracket in its first column and have an unescaped
  // closing one.
  const struct {
    const char* keyLine;
    bool matches;
  } cases[] = {
      {"[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe] 1", true},
      {"[SOFTWARE\\\\MICROSOFT\\\\WINDOWS\\\\CURRENTVERSION\\\\APP PATHS\\\\VOSK.EXE]", true},
      {"[software\\\\microsoft\\\\windows\\\\currentversion\\\\app paths\\\\vosk.exe]", true},
      {"[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk\\x002eexe] 1",
       true},
      {"[\\x0053oftware\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe]", true},
      {"[Software\\x005cMicrosoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe]", true},
      {"[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vos\\153.exe]", true},
      {"[\xc1\xb3oftware\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe]",
       true},  // an overlong UTF-8 "s"
      {"[SoftwareXMicrosoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe]", false},
      {"[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe\\]]", false},
      {"[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe", false},
      {"[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.ex\xc3\xa9]",
       false},
      {" [Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe]", false},
  };
  for (const auto& c : cases) {
    // The near misses stand on both sides of the line under test, so a reader that stops too early
    // or runs on too far is caught as well.
    const std::string text = std::string("WINE REGISTRY Version 2\n") + others + c.keyLine +
                             "\n\"Path\"=\"C:\\\\Games\"\n" + others;
    EXPECT_EQ(Read(text, kKey, "Path"), c.matches ? "C:\\Games" : "") << c.keyLine;
  }
}

TEST(WineRegistry, AFileWithoutTheHeaderHoldsNothing) {
  std::string text = RegistryWith("\"Path\"=\"C:\\\\Games\"");
  // Only the first line is exchanged; the key and its Path are still there, so the header alone
  // decides.
  EXPECT_EQ(Read("REGEDIT4\n" + text.substr(text.find('\n') + 1), kKey, "Path"), "");
  EXPECT_EQ(Read("", kKey, "Path"), "");
}

TEST(WineRegistry, ReadsCrLfLinesAndTheFirstOfTwoKeys) {
  std::string text =
      "WINE REGISTRY Version 2\r\n"
      "[Software\\\\Other] 1\r\n\"Note\"=\"[Software\\\\Game] is not a key line\"\r\n"
      "\"Data\"=hex:01,02,\\\r\n  03\r\n"
      "[Software\\\\Game] 1\r\n\"Path\"=\"first\"\r\n"
      "[software\\\\game] 2\r\n\"Path\"=\"second\"\r\n\"Late\"=\"x\"\r\n";
  // The first of two keys with the same name is the only one looked at. "Late" stands under the
  // second alone and is therefore not found.
  EXPECT_EQ(Read(text, "SOFTWARE\\Game", "Path"), "first");
  EXPECT_EQ(Read(text, "SOFTWARE\\Game", "Late"), "");
}

TEST(WineRegistry, LooksInTheThirtyTwoBitViewFirst) {
  // For a key below SOFTWARE the Wow6432Node form is put in front of the key itself; a key
  // elsewhere has one form and stays alone in the list.
  EXPECT_EQ(
      WineLookupOrder(kKey),
      (std::vector<std::string>{
          "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vosk.exe", kKey}));
  EXPECT_EQ(WineLookupOrder("System\\Other"), (std::vector<std::string>{"System\\Other"}));

  const std::string both =
      "WINE REGISTRY Version 2\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe] 1\n"
      "\"Path\"=\"C:\\\\64\"\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
      "Paths\\\\vosk.exe] 1\n"
      "\"Path\"=\"C:\\\\32\"\n";
  // The order of the keys asked for decides, not their order in the file: the 64-bit key stands
  // first here and still loses.
  EXPECT_EQ(ReadFirst(both, WineLookupOrder(kKey), "Path"), "C:\\32");

  const std::string emptyIn32 =
      "WINE REGISTRY Version 2\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
      "Paths\\\\vosk.exe] 1\n"
      "\"Path\"=dword:00000000\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe] 1\n"
      "\"Path\"=\"C:\\\\64\"\n";
  // A value of a type that is not read counts as missing, so the search goes on to the next key
  // instead of ending with an empty answer.
  EXPECT_EQ(ReadFirst(emptyIn32, WineLookupOrder(kKey), "Path"), "C:\\64");
  EXPECT_EQ(ReadFirst(RegistryWith("\"Path\"=\"C:\\\\Only\""), WineLookupOrder(kKey), "Path"),
            "C:\\Only");

  // Keys of which one begins the other.
  const std::string nested =
      "WINE REGISTRY Version 2\n[Software\\\\Games] 1\n\"Path\"=\"games\"\n"
      "[Software] 1\n\"Path\"=\"software\"\n[Software\\\\Gamesx] 1\n\"Path\"=\"x\"\n";
  // The key asked for first is the last in the file, so the lookup cannot settle for the earlier
  // matches. Where the first key is absent, as Gamesy is, the next one in the list answers.
  EXPECT_EQ(ReadFirst(nested, {"Software\\Gamesx", "Software", "Software\\Games"}, "Path"), "x");
  EXPECT_EQ(ReadFirst(nested, {"Software\\Gamesy", "Software"}, "Path"), "software");
  EXPECT_EQ(ReadFirst(nested, {"Software", "Software\\Games"}, "Path"), "software");
}

// The system's code page comes with the game's key in one pass, whichever stands first; each
// lookup keeps the first-key-first rule, and the texts are converted to the code page asked.
TEST(WineRegistry, LooksUpSeveralValuesInOnePass) {
  const std::string game =
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\vosk.exe] 1\n"
      "\"Path\"=\"C:\\\\64\"\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
      "Paths\\\\vosk.exe] 1\n"
      "\"Path\"=\"C:\\\\Gry\\\\\\x017b\\x00f3\\x0142w\"\n";  // Żółw
  const std::string nls =
      "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\CodePage] 1\n"
      "\"ACP\"=\"1250\"\n\"OEMCP\"=\"852\"\n";
  for (const std::string& text :
       {"WINE REGISTRY Version 2\n" + game + nls, "WINE REGISTRY Version 2\n" + nls + game}) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, text.size()}) {
      SCOPED_TRACE(size);
      WineRegistryLookup lookup(WineLookupOrder(kKey), "Path");
      // The lookup given to the constructor has index 0, so the first one added gets 1. That index
      // is what Value takes later.
      const std::size_t codePage =
          lookup.Add({"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage"}, "acp");
      EXPECT_EQ(codePage, 1u);
      for (std::size_t at = 0; at < text.size(); at += size) lookup.Feed(text.substr(at, size));
      EXPECT_EQ(lookup.Finish(), "C:\\Gry\\?\xF3?w");  // Windows-1252 holds ó alone
      // Texts are converted only when they are asked for. The caller can thus learn the code page
      // 1250 from this pass and then have the game's path from the same pass converted to it,
      // which turns the two question marks into the bytes af and b3.
      EXPECT_EQ(lookup.Value(codePage, RequireCodec(1252)), "1250");
      EXPECT_EQ(lookup.Value(0, RequireCodec(1250)), "C:\\Gry\\\xAF\xF3\xB3w");
    }
  }
  // A value missing from the file is empty, and the other is found all the same.
  WineRegistryLookup lookup(WineLookupOrder(kKey), "Path");
  const std::size_t codePage = lookup.Add({"System\\Nothing"}, "ACP");
  lookup.Feed("WINE REGISTRY Version 2\n" + game);
  EXPECT_EQ(lookup.Finish(), "C:\\Gry\\?\xF3?w");
  EXPECT_EQ(lookup.Value(codePage, RequireCodec(1252)), "");
}

}  // namespace
}  // namespace vosk

namespace vosk {
namespace {

// A line past the limit goes unread and is counted, whether it ends or not, in one piece or
// many; what comes after it is read as ever. Data continued over lines counts as one line.
TEST(WineRegistry, SkipsOverlongLinesAndCountsThem) {
  const std::string huge(kMaxRegistryLine + 10, 'x');
  // The ten characters of "Other"="" count towards the limit, so this value makes a line of
  // exactly kMaxRegistryLine, the longest that is still read.
  const std::string atLimit(kMaxRegistryLine - std::string("\"Other\"=\"\"").size(), 'y');
  // Each round adds 28 characters, 24 of them data, so the joined line is more than three times
  // the limit although no single line of the file comes near it.
  std::string hexLines;
  while (hexLines.size() < 4 * kMaxRegistryLine) hexLines += "41,00,42,00,43,00,44,00,\\\n  ";
  struct Row {
    const char* name;
    std::string valueLines;  // before the "Path" line (or the Path itself)
    std::string pathLine;
    std::string path;
    std::size_t skipped;
  };
  const std::string path = "\"Path\"=\"C:\\\\Games\\\\Iron Marsh\"";
  const Row rows[] = {
      {"an overlong other value", "\"Other\"=\"" + huge + "\"\n", path, "C:\\Games\\Iron Marsh", 1},
      {"a line at the limit", "\"Other\"=\"" + atLimit + "\"\n", path, "C:\\Games\\Iron Marsh", 0},
      {"an overlong Path", "", "\"Path\"=\"" + huge + "\"", "", 1},
      {"hex data over many lines", "", "\"Path\"=hex(1):" + hexLines + "00,00", "", 1},
      {"a Path that never ends", "", "\"Path\"=\"" + huge + huge, "", 1},  // cut below
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = RegistryWith(row.valueLines + row.pathLine);
    if (row.pathLine.ends_with(huge + huge)) {
      // RegistryWith puts more lines after the Path. Cutting them off leaves the file ending
      // inside the value with no line break, so the overlong line must be counted without its end
      // ever being seen.
      text.resize(text.find(row.pathLine) + row.pathLine.size());  // the end of the file
    }
    for (const std::size_t size : {text.size(), kMaxRegistryLine / 3, std::size_t{4096}}) {
      WineRegistryLookup lookup({kKey}, "Path");
      for (std::size_t at = 0; at < text.size(); at += size) {
        lookup.Feed(std::string_view(text).substr(at, size));
      }
      // An overlong Path gives an empty answer, never its first part, since a shortened path would
      // name another folder.
      EXPECT_EQ(lookup.Finish(), row.path) << "in pieces of " << size;
      EXPECT_EQ(lookup.overlongLinesSkipped(), row.skipped) << "in pieces of " << size;
    }
  }
}

}  // namespace
}  // namespace vosk

#include "gamefolder/ini_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "gamefolder/files.h"
#include "tests/support/temp_dir.h"

namespace vosk {
namespace {

struct ReadCase {
  const char* name;
  std::string text;
  std::string section;
  std::string key;
  std::string expected;
};

TEST(IniRead, FollowsTheProfileRules) {
  const std::string long800(800, 'x');
  const ReadCase cases[] = {
      {"plain", "[main]\r\nbackup=1\r\n", "main", "backup", "1"},
      {"section and key ignore case", "[MaIn]\r\nBackUp=yes\r\n", "mAiN", "BACKUP", "yes"},
      {"names and value trimmed", "  [ main ]  \r\n  backup \t=  on  \r\n", "main", "backup", "on"},
      {"lone CR and LF end lines", "[main]\rbackup=cr\n[other]\nbackup=lf", "main", "backup", "cr"},
      {"section up to the last ]", "[a]b]\r\nk=v\r\n", "a]b", "k", "v"},
      {"key up to the first =", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
      {"double quotes removed", "[s]\r\nk=\"quoted \"\r\n", "s", "k", "quoted "},
      {"single quotes removed", "[s]\r\nk='x'\r\n", "s", "k", "x"},
      {"one pair only", "[s]\r\nk=\"\"x\"\"\r\n", "s", "k", "\"x\""},
      {"unmatched quotes kept", "[s]\r\nk=\"x'\r\n", "s", "k", "\"x'"},
      {"a lone quote kept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
      {"first key wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
      {"only the first section counts", "[s]\r\na=1\r\n[t]\r\n[S]\r\nk=2\r\n", "s", "k", ""},
      {"key of another section", "[s]\r\na=1\r\n[t]\r\nk=2\r\n", "s", "k", ""},
      {"key before any section", "k=1\r\n[s]\r\n", "s", "k", ""},
      {"line without =", "[s]\r\nk\r\n", "s", "k", ""},
      {"missing section", "[s]\r\nk=1\r\n", "t", "k", ""},
      {"empty text", "", "s", "k", ""},
      {"749 characters at most", "[s]\r\nk=" + long800 + "\r\n", "s", "k", long800.substr(0, 749)},
      {"a [ line without ] is a key", "[s]\r\n[k=v\r\n", "s", "[k", "v"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(IniRead(c.text, c.section, c.key), c.expected) << c.name;
  }
}

struct WriteCase {
  const char* name;
  std::string before;
  std::string after;
};

TEST(IniWrite, CreatesOrReplacesInPlace) {
  const WriteCase cases[] = {
      {"new file", "", "[Main]\r\nBackup=1\r\n"},
      {"new section at the end", "[other]\r\nx=1\r\n", "[other]\r\nx=1\r\n[Main]\r\nBackup=1\r\n"},
      {"new section after an unterminated line", "[other]\r\nx=1",
       "[other]\r\nx=1\r\n[Main]\r\nBackup=1\r\n"},
      {"new key at the end of its section", "[main]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n",
       "[main]\r\nx=1\r\nBackup=1\r\n\r\n[b]\r\ny=2\r\n"},
      {"new key after an unterminated last line", "[main]\r\nx=1", "[main]\r\nx=1\r\nBackup=1\r\n"},
      {"new key below a bare section", "[main]\n", "[main]\nBackup=1\r\n"},
      {"replaced keeping the key's spelling", "; note\r\n[MAIN]\r\n  backUP = \"0\"  \r\nz=9\r\n",
       "; note\r\n[MAIN]\r\nbackUP=1\r\nz=9\r\n"},
      {"line end of the replaced line kept", "[main]\nbackup=0\nz=9", "[main]\nbackup=1\nz=9"},
      {"only the first key replaced", "[main]\r\nbackup=0\r\nbackup=2\r\n",
       "[main]\r\nbackup=1\r\nbackup=2\r\n"},
  };
  for (const WriteCase& c : cases) {
    EXPECT_EQ(IniWrite(c.before, "Main", "Backup", "1"), c.after) << c.name;
  }
}

TEST(IniWrite, WriteThenReadGivesTheValueBack) {
  const std::string values[] = {"1", "", "with spaces inside", "\"quoted\"", std::string(749, 'q')};
  for (const std::string& value : values) {
    std::string text = "[main]\r\nother=x\r\n";
    text = IniWrite(text, "main", "backup", value);
    text = IniWrite(text, "main", "backup", value);
    EXPECT_EQ(IniRead(text, "MAIN", "Backup"), value == "\"quoted\"" ? "quoted" : value);
    EXPECT_EQ(IniRead(text, "main", "other"), "x");
  }
}

TEST(IniFile, ReadsAndWritesFiles) {
  testing::TempDir dir;
  const std::string path = dir.File("readin.ini");
  EXPECT_EQ(ReadIniFile(path, "main", "backup"), "");  // missing file
  EXPECT_TRUE(WriteIniFile(path, "main", "backup", "1"));
  EXPECT_EQ(testing::ReadBytes(path), "[main]\r\nbackup=1\r\n");
  EXPECT_EQ(ReadIniFile(path, "Main", "BACKUP"), "1");
  EXPECT_EQ(ReadIniFile(dir.path(), "main", "backup"), "");  // a folder reads as nothing
  EXPECT_FALSE(WriteIniFile(dir.File("no/such/folder.ini"), "main", "backup", "1"));
}

TEST(IniFile, AFailedWriteLeavesTheFileAndSaysSo) {
  testing::TempDir dir;
  const std::string path = dir.File("readin.ini");
  testing::WriteBytes(path, "[main]\r\nbackup=0\r\n");
  SetFileFaultHookForTesting([](std::string_view operation, const std::string&) {
    return operation == "write" ? ENOSPC : 0;
  });
  EXPECT_FALSE(WriteIniFile(path, "main", "backup", "1"));
  SetFileFaultHookForTesting({});
  EXPECT_EQ(testing::ReadBytes(path), "[main]\r\nbackup=0\r\n");
}

}  // namespace
}  // namespace vosk

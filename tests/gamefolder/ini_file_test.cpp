/*
 * Checks reading and writing one key of INI text, both in memory with IniRead and IniWrite and on
 * disk with ReadIniFile and WriteIniFile. The tables kReads and kWrites hold the expected bytes;
 * the in-memory functions run through them everywhere and the system's profile calls do so on
 * Windows, so a row has to be true of both. The file tests add what the tables cannot show:
 * missing files and folders, writes made to fail by ScopedFileFault, and the size limit.
 */
#include "gamefolder/ini_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "tests/support/file_fault.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vosk {
namespace {

const Codec& k1252 = RequireCodec(1252);

using namespace std::string_literals;

// Every expectation below is what the system's own calls give (GetPrivateProfileStringA and
// WritePrivateProfileStringA, run under Wine on these bytes); on Windows the same tables are
// run through those calls too. Files: nullopt for no file.

struct ReadCase {
  // Printed when a row fails, as the loops run through the whole table and do not stop at the
  // first mismatch.
  const char* name;
  // The in-memory test treats nullopt as empty text; the test through the system leaves the file
  // uncreated.
  std::optional<std::string> file;
  std::string section;
  std::string key;
  std::string expected;
  // Counts the terminating NUL, as the buffer size of GetPrivateProfileStringA does, so at most
  // size - 1 characters come back: size 4 turns abcdef into abc, and the default gives up to 749.
  std::size_t size = 750;
};

// Longer than the default size allows, to show the cut. It must stay above kReads, whose
// initialiser uses it: objects in one source file are initialised in order.
const std::string long800(800, 'x');

// The first section of a matching name is the only one searched: in [s] a=1 [t] [S] k=2, asking s
// for k gives nothing. Rows with NUL bytes need the s suffix, as a plain literal would end at the
// first NUL when made into a string. They are split before characters such as a and 1 because a
// hex escape takes in all hex digits that follow it. Bytes above 0x7F in the expected values are
// code page 1252, so UTF-8 \xC3\xA4 is expected as \xE4.
const ReadCase kReads[] = {
    {"plain", "[main]\r\nbackup=1\r\n", "main", "backup", "1"},
    {"section and key ignore case", "[MaIn]\r\nBackUp=yes\r\n", "mAiN", "BACKUP", "yes"},
    {"names and value trimmed", "  [ main ]  \r\n  backup \t=  on  \r\n", "main", "backup", "on"},
    {"lone CR and LF end lines", "[main]\rbackup=cr\n[other]\nbackup=lf", "main", "backup", "cr"},
    {"a lone CR before LF lines", "[main]\rx=1\nbackup=2\n", "main", "backup", "2"},
    {"section up to the last ]", "[a]b]\r\nk=v\r\n", "a]b", "k", "v"},
    {"text after the ] ignored", "[a] ; note\r\nk=v\r\n", "a", "k", "v"},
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
    {"empty value", "[s]\r\nk=\r\n", "s", "k", ""},
    {"missing section", "[s]\r\nk=1\r\n", "t", "k", ""},
    {"empty text", std::nullopt, "s", "k", ""},
    {"a [ line without ] is a key", "[s]\r\n[k=v\r\n", "s", "[k", "v"},
    {"a UTF-8 mark before the section", "\xEF\xBB\xBF[backedup]\r\n0=yes\r\n", "backedup", "0",
     "yes"},
    {"UTF-8 text in the code page", "\xEF\xBB\xBF[a]\r\nk=M\xC3\xA4rsh \xE2\x82\xAC\r\n", "a", "k",
     "M\xE4rsh \x80"},
    {"UTF-16 text",
     "\xFF\xFE[\x00"
     "a\x00]\x00\r\x00\n\x00k\x00=\x00\xE4\x00\r\x00\n\x00"s,
     "a", "k", "\xE4"},
    {"tab and Ctrl+Z are blanks", "[a]\r\n\x1Ak\t=\tv\x1A\r\n", "a", "k", "v"},
    {"no-break space is no blank", "[a]\r\nk=\xA0v\r\n", "a", "k", "\xA0v"},
    {"a NUL ends the value", "[a]\r\nk=v\x00w\r\n"s, "a", "k", "v"},
    {"749 characters at most", "[s]\r\nk=" + long800 + "\r\n", "s", "k", long800.substr(0, 749)},
    {"size - 1 characters", "[s]\r\nk=abcdef\r\n", "s", "k", "abc", 4},
};

struct WriteCase {
  const char* name;
  std::optional<std::string> before;
  std::string section;
  std::string key;
  std::string value;
  // The whole file, byte for byte, including any byte-order mark and line ends.
  std::string after;
};

// A write that changes something also tidies the rest: lines are trimmed, blank lines dropped and
// line ends made CR LF. Writing the value already there returns the text untouched, even with LF
// ends. The comparison is exact, so "1" in quotes differs from 1 and YES from yes. An existing key
// keeps its spelling, as backUP = "0" becomes backUP=1, while a new key takes the caller's and
// goes below the last non-blank line of its section. A byte-order mark and its encoding are kept.
const WriteCase kWrites[] = {
    {"new file", std::nullopt, "Main", "Backup", "1", "[Main]\r\nBackup=1\r\n"},
    {"empty file", "\r\n", "Main", "Backup", "1", "[Main]\r\nBackup=1\r\n"},
    {"new section at the end", "[other]\r\nx=1\r\n", "Main", "Backup", "1",
     "[other]\r\nx=1\r\n[Main]\r\nBackup=1\r\n"},
    {"new section after an unterminated line", "[other]\r\nx=1", "Main", "Backup", "1",
     "[other]\r\nx=1\r\n[Main]\r\nBackup=1\r\n"},
    {"new key at the end of its section", "[main]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "Main", "Backup",
     "1", "[main]\r\nx=1\r\nBackup=1\r\n[b]\r\ny=2\r\n"},
    {"new key after an unterminated last line", "[main]\r\nx=1", "Main", "Backup", "1",
     "[main]\r\nx=1\r\nBackup=1\r\n"},
    {"new key below a bare section", "[main]\n", "Main", "Backup", "1", "[main]\r\nBackup=1\r\n"},
    {"replaced keeping the key's spelling", "; note\r\n[MAIN]\r\n  backUP = \"0\"  \r\nz=9\r\n",
     "Main", "Backup", "1", "; note\r\n[MAIN]\r\nbackUP=1\r\nz=9\r\n"},
    {"LF lines become CR LF", "[main]\nbackup=0\nz=9", "Main", "Backup", "1",
     "[main]\r\nbackup=1\r\nz=9\r\n"},
    {"lone CR lines become CR LF", "[main]\rbackup=0\rz=9\r", "Main", "Backup", "1",
     "[main]\r\nbackup=1\r\nz=9\r\n"},
    {"only the first key replaced", "[main]\r\nbackup=0\r\nbackup=2\r\n", "Main", "Backup", "1",
     "[main]\r\nbackup=1\r\nbackup=2\r\n"},
    {"only the first section used", "[main]\r\nx=1\r\n[b]\r\n[MAIN]\r\ny=2\r\n", "Main", "Backup",
     "1", "[main]\r\nx=1\r\nBackup=1\r\n[b]\r\n[MAIN]\r\ny=2\r\n"},
    {"the same value leaves the text", "[main]\n\nbackup=1  \n\n[b]", "Main", "Backup", "1",
     "[main]\n\nbackup=1  \n\n[b]"},
    {"quotes are a change", "[main]\r\nbackup=\"1\"\r\n", "Main", "Backup", "1",
     "[main]\r\nbackup=1\r\n"},
    {"case is a change", "[main]\r\nbackup=YES\r\n", "Main", "Backup", "yes",
     "[main]\r\nbackup=yes\r\n"},
    {"the value's leading blanks go", "[main]\r\nbackup=0\r\n", "Main", "Backup", "  1  ",
     "[main]\r\nbackup=1  \r\n"},
    {"an empty value", "[main]\r\nbackup=0\r\n", "Main", "Backup", "", "[main]\r\nbackup=\r\n"},
    {"a key without = gets a value", "[main]\r\nbackup\r\n", "Main", "Backup", "1",
     "[main]\r\nbackup=1\r\n"},
    {"lines are trimmed, blank lines dropped",
     "\r\n  ; note  \r\n\r\n  [ main ]  \r\n\tx = 1 ; c \r\n\r\n\r\n[b]\r\n", "Main", "Backup", "1",
     "; note\r\n[main]\r\nx=1 ; c\r\nBackup=1\r\n[b]\r\n"},
    {"keys before any section stay first", "k=v\r\n[b]\r\n", "Main", "Backup", "1",
     "k=v\r\n[b]\r\n[Main]\r\nBackup=1\r\n"},
    {"text after the ] goes", "[main] ; note\r\nx=1\r\n", "Main", "Backup", "1",
     "[main]\r\nx=1\r\nBackup=1\r\n"},
    {"an empty section name joins the lines before", "k=1\r\n[]\r\nj=2\r\n", "Main", "Backup", "1",
     "k=1\r\nj=2\r\n[Main]\r\nBackup=1\r\n"},
    {"a run of nameless lines keeps the first", "[b]\r\n=v\r\n=w\r\nk=1\r\n", "Main", "Backup", "1",
     "[b]\r\n=v\r\nk=1\r\n[Main]\r\nBackup=1\r\n"},
    {"a UTF-8 mark is kept and the section found", "\xEF\xBB\xBF[backedup]\r\n0=no\r\n", "backedup",
     "0", "yes", "\xEF\xBB\xBF[backedup]\r\n0=yes\r\n"},
    {"a new section after a UTF-8 mark", "\xEF\xBB\xBF[other]\r\nx=1\r\n", "backedup", "0", "yes",
     "\xEF\xBB\xBF[other]\r\nx=1\r\n[backedup]\r\n0=yes\r\n"},
    {"code page text written as UTF-8", "\xEF\xBB\xBF[a]\r\nk=1\r\n", "a", "k", "M\xE4rsh",
     "\xEF\xBB\xBF[a]\r\nk=M\xC3\xA4rsh\r\n"},
    {"a UTF-8 mark alone", "\xEF\xBB\xBF", "backedup", "0", "yes",
     "\xEF\xBB\xBF[backedup]\r\n0=yes\r\n"},
    {"UTF-16 stays UTF-16",
     "\xFF\xFE[\x00"
     "a\x00]\x00\r\x00\n\x00k\x00=\x00"
     "1\x00\r\x00\n\x00"s,
     "a", "k", "2",
     "\xFF\xFE[\x00"
     "a\x00]\x00\r\x00\n\x00k\x00=\x00"
     "2\x00\r\x00\n\x00"s},
    {"UTF-16 big-endian stays so",
     "\xFE\xFF\x00[\x00"
     "a\x00]\x00\r\x00\n\x00k\x00=\x00"
     "1\x00\r\x00\n"s,
     "a", "k", "2",
     "\xFE\xFF\x00[\x00"
     "a\x00]\x00\r\x00\n\x00k\x00=\x00"
     "2\x00\r\x00\n"s},
    {"code page bytes kept", "[a]\r\nk=M\xE4rsh \x81\x8D\r\n", "a", "z", "\x80",
     "[a]\r\nk=M\xE4rsh \x81\x8D\r\nz=\x80\r\n"},
};

TEST(IniRead, GivesWhatTheSystemReads) {
  for (const ReadCase& c : kReads) {
    EXPECT_EQ(IniRead(c.file.value_or(""), c.section, c.key, k1252, c.size), c.expected) << c.name;
  }
}

TEST(IniWrite, GivesTheBytesTheSystemWrites) {
  for (const WriteCase& c : kWrites) {
    EXPECT_EQ(IniWrite(c.before.value_or(""), c.section, c.key, c.value, k1252), c.after) << c.name;
  }
}

#ifdef _WIN32
// The tables hold for the system's own calls.
TEST(IniThroughTheSystem, GivesTheTablesBytes) {
  testing::TempDir dir;
  int number = 0;
  // A file of its own per case: the system may cache a profile it has read.
  const auto fresh = [&](const std::optional<std::string>& bytes) {
    const std::string path = dir.File("case" + std::to_string(++number) + ".ini");
    // Without bytes nothing is created, so the system's call meets a path that has no file.
    if (bytes) testing::WriteBytes(path, *bytes);
    return path;
  };
  for (const ReadCase& c : kReads) {
    const std::string path = fresh(c.file);
    std::string buffer(c.size, '\0');
    // The empty default makes a missing key or section give an empty string, as the table expects.
    // The returned count leaves out the terminating NUL, so the substr below drops it and the
    // unused rest of the buffer.
    const DWORD count =
        ::GetPrivateProfileStringA(c.section.c_str(), c.key.c_str(), "", buffer.data(),
                                   static_cast<DWORD>(c.size), path.c_str());
    EXPECT_EQ(buffer.substr(0, count), c.expected) << c.name;
  }
  for (const WriteCase& c : kWrites) {
    const std::string path = fresh(c.before);
    EXPECT_TRUE(::WritePrivateProfileStringA(c.section.c_str(), c.key.c_str(), c.value.c_str(),
                                             path.c_str()))
        << c.name;
    EXPECT_EQ(testing::ReadBytes(path), c.after) << c.name;
  }
}
#endif

TEST(IniWrite, WriteThenReadGivesTheValueBack) {
  // The last value has 749 characters, the longest that IniRead must return whole at its default
  // size.
  const std::string values[] = {"1", "", "with spaces inside", "\"quoted\"", std::string(749, 'q')};
  for (const std::string& value : values) {
    std::string text = "[main]\r\nother=x\r\n";
    text = IniWrite(text, "main", "backup", value, k1252);
    // The first write adds the key and the second finds it already holding the value, so both
    // paths are taken before the read.
    text = IniWrite(text, "main", "backup", value, k1252);
    // Quotes are written as given, but reading removes one pair, so "quoted" is the one value here
    // that does not come back as it went in.
    EXPECT_EQ(IniRead(text, "MAIN", "Backup", k1252), value == "\"quoted\"" ? "quoted" : value);
    EXPECT_EQ(IniRead(text, "main", "other", k1252), "x");
  }
}

TEST(IniFile, ReadsAndWritesFiles) {
  testing::TempDir dir;
  const std::string path = dir.File("readin.ini");
  EXPECT_EQ(ReadIniFile(path, "main", "backup", k1252), "");  // missing file
  EXPECT_TRUE(WriteIniFile(path, "main", "backup", "1", k1252));
  EXPECT_EQ(testing::ReadBytes(path), "[main]\r\nbackup=1\r\n");
  EXPECT_EQ(ReadIniFile(path, "Main", "BACKUP", k1252), "1");
  // A folder in place of the file is treated like a missing file and throws nothing.
  EXPECT_EQ(ReadIniFile(dir.path(), "main", "backup", k1252), "");  // a folder reads as nothing
  // Missing parent folders are not created; the failure is reported as false.
  EXPECT_FALSE(WriteIniFile(dir.File("no/such/folder.ini"), "main", "backup", "1", k1252));
}

TEST(IniFile, TheValueItHoldsWritesNothing) {
  testing::TempDir dir;
  const std::string path = dir.File("readin.ini");
  // The LF line ends would show a rewrite, since changed text is written with CR LF.
  testing::WriteBytes(path, "[main]\nbackup=1\n");
  {
    // With every write set to fail, a true result means that none was needed. The inner block ends
    // the fault before the file is read back.
    testing::ScopedFileFault fault(testing::FailWrites(ENOSPC));
    EXPECT_TRUE(WriteIniFile(path, "Main", "BACKUP", "1", k1252));
  }
  EXPECT_EQ(testing::ReadBytes(path), "[main]\nbackup=1\n");
}

TEST(IniFile, AFailedWriteLeavesTheFileAndSaysSo) {
  testing::TempDir dir;
  const std::string path = dir.File("readin.ini");
  testing::WriteBytes(path, "[main]\r\nbackup=0\r\n");
  {
    testing::ScopedFileFault fault(testing::FailWrites(ENOSPC));
    EXPECT_FALSE(WriteIniFile(path, "main", "backup", "1", k1252));
  }
  // The old bytes must survive a full disk, so the existing file may not be emptied before the new
  // text has been written.
  EXPECT_EQ(testing::ReadBytes(path), "[main]\r\nbackup=0\r\n");
}

// A file past 64 KiB is never read whole: the read names it and says why, the write refuses
// and leaves it as it was. A file of just 64 KiB is read and written as any other.
TEST(IniFile, RefusesAFileLargerThanTheLimit) {
  // Serves twice: as the text that is read and changed, and as the bytes a refused file must still
  // begin with.
  const std::string head = "[main]\r\nbackup=0\r\n";
  struct Row {
    const char* name;
    std::uint64_t size;
    bool refused;
  };
  // The first two rows fix the limit as inclusive, one byte apart. The third, 180 << 20 or
  // 188743680 bytes, stands for a file far too large to load.
  const Row rows[] = {{"at the limit", kMaxIniFileSize, false},
                      {"a byte more", kMaxIniFileSize + 1, true},
                      {"180 MB", std::uint64_t{180} << 20, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TempDir dir;
    const std::string path = dir.File("readin.ini");
    // The [rest] line closes the main section, so the zero bytes added next fall outside the
    // section being read.
    testing::WriteBytes(path, head + "[rest]\r\n");
    std::filesystem::resize_file(path, row.size);  // zero bytes after the text, sparse
    // The accepted file is read again after the write, which shows that the rewritten file still
    // keeps within the limit.
    if (!row.refused) {
      EXPECT_EQ(ReadIniFile(path, "main", "backup", k1252), "0");
      EXPECT_TRUE(WriteIniFile(path, "main", "backup", "1", k1252));
      EXPECT_EQ(ReadIniFile(path, "main", "backup", k1252), "1");
      continue;
    }
    try {
      ReadIniFile(path, "main", "backup", k1252);
      // Reached only if the read returned without throwing. ADD_FAILURE records this and lets the
      // checks below go on.
      ADD_FAILURE() << "read";
    } catch (const FileError& error) {
      EXPECT_EQ(error.path(), path);
      EXPECT_NE(std::string(error.what()).find("Cannot read " + path + ": larger than 64 KiB"),
                std::string::npos)
          << error.what();
    }
    // Where the read throws a FileError, the write reports the same condition by returning false.
    EXPECT_FALSE(WriteIniFile(path, "main", "backup", "1", k1252));
    // The size and the first bytes stand in for comparing the whole file, which would mean loading
    // all 180 MB.
    EXPECT_EQ(std::filesystem::file_size(path), row.size);
    EXPECT_EQ(ReadFileSpanIfExists(path, 0, head.size())->bytes, head);
  }
}

}  // namespace
}  // namespace vosk

// Every command against every file it touches, each file in turn broken one way: missing,
// unreadable, read-only, a folder or a FIFO in its place, a dangling link, a link to a file
// elsewhere, a full disk, garbage, empty. Each row gives the exit status, what the message says
// and which files end up new; every other file (and every link, mode and folder entry) must be
// exactly as it was, with no temporary left behind. On Windows the modes are not compared, and
// the rows with a FIFO or a link are skipped.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "directip/start_pages.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/ini_file.h"
#include "gamefolder/installation.h"
#include "players/profile_file.h"
#include "tests/players/profile_builder.h"
#include "tests/support/file_fault.h"
#include "tests/support/game_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_edit.h"

namespace vosk::testing {
namespace {

using namespace std::string_literals;

// ---- The game folder as found before each row -------------------------------------------

constexpr const char* kCfg = "vosk.cfg";
constexpr const char* kSav = "voskplyr.sav";
constexpr const char* kHtm = "Startup.htm";
constexpr const char* kHtml = "Startup.html";
constexpr const char* kBakHtm = "Startupbak.htm";
constexpr const char* kBakHtml = "Startupbak.html";
constexpr const char* kIni = "readin.ini";

// CommandOf makes the expected bytes of set and password from this text by replacing the
// time_limit line and "admin" in its quotes, so the spacing and quotes here and there must be
// changed together. Each line ends in CR LF, so the settings command has no lone LF to warn about.
const std::string kConfig =
    "//C:\\Games\\Iron Marsh\\vosk.cfg\r\n"
    "game_name        = \"Fort\"\r\n"
    "login_password   = \"admin\"\r\n"
    "squad_password   = \"sq\"\r\n"
    "time_limit       = 30\r\n";

// The s suffix keeps the NUL bytes: as a plain C string this would end at its first byte and be
// the same as the empty case. Its one LF follows a NUL and not a CR, which gives the "1 line end
// that is a lone LF" that settings reports.
const std::string kGarbageBytes = "\0\xFF\x01junk\x80\r\0\n\x1A\xFE=\"["s;

std::string Profile() {
  std::string bytes = PatternBytes(players::kProfileSize);
  // Positions count from 1, hence the - 1. Player 2 gets a readable name because the show command
  // is expected to print "name=Marsh"; the field replaces as many bytes as it takes up, so what
  // follows stays at its position.
  bytes.replace(players::NamePosition(2) - 1, 20, Field("Marsh", 20));
  return bytes;
}

using Mode = unsigned;  // POSIX permission bits; 0 on Windows

struct Shipped {
  std::string bytes;
  Mode mode;  // distinct modes, so that a replacement that loses one shows
};
// Each start page differs in mode from its own backup: 0600 against 0604 for Startup.htm, 0640
// against 0660 for Startup.html. A restore that carried the backup's mode over to a page already
// there would therefore be seen.
const std::map<std::string, Shipped>& ShippedFiles() {
  static const std::map<std::string, Shipped> files = {
      {kCfg, {kConfig, 0640}},
      {kSav, {Profile(), 0600}},
      {kHtm, {"<html>shipped page</html>\r\n", 0600}},
      {kHtml, {"<html>second page</html>\r\n", 0640}},
      {kBakHtm, {"<html>backed-up page</html>\r\n", 0604}},
      {kBakHtml, {"<html>backed-up second</html>\r\n", 0660}},
      {kIni, {"[backedup]\r\n0=no\r\n", 0644}},
  };
  return files;
}

void PutShipped(const GameFixture& game, const std::string& name) {
  // at() throws for a name that is not in the table, so a misspelt name cannot pass as an empty
  // file.
  const Shipped& file = ShippedFiles().at(name);
  game.Write(name, file.bytes);
#ifndef _WIN32
  // chmod sets the mode exactly, whatever the umask took away when the file was created.
  ASSERT_EQ(::chmod(game.HostFile(name).c_str(), file.mode), 0);
#endif
}

// The mode a file gets when it is created with 0666 and no mode is copied from another file. With
// a umask of 022 that is 0666 & ~022 = 0644.
Mode NewFileMode() {
#ifdef _WIN32
  return 0;
#else
  // umask can be read only by setting it, so it is set to 0 and put back at once. The mask belongs
  // to the whole process: a file made by another thread in between would be created without it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
#endif
}

// ---- What a folder holds --------------------------------------------------------------------

struct Entry {
  // kOther is also what a new map entry starts as. The test uses that to tell a file the command
  // created from one that was there before.
  enum Kind { kFile, kFolder, kFifo, kLink, kOther } kind = kOther;
  std::string bytes;  // a file's bytes, a link's target
  Mode mode = 0;      // permission bits, not for links
};
using Snapshot = std::map<std::string, Entry>;  // by host path

// Records what lies directly in each folder, without going into folders inside it. It must run
// outside a file fault's scope so that it sees the real state. Keys are full paths, so equal names
// in two folders stay apart.
Snapshot Take(const std::vector<std::string>& folders) {
  Snapshot snapshot;
  for (const std::string& folder : folders) {
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
      const std::string path = item.path().string();
      Entry entry;
#ifdef _WIN32
      // symlink_status looks at the entry itself and not at what a link leads to. Anything but a
      // plain file or a folder stays kOther here.
      const std::filesystem::file_type type = std::filesystem::symlink_status(path).type();
      if (type == std::filesystem::file_type::regular) {
        entry.kind = Entry::kFile;
        entry.bytes = ReadBytes(path);
      } else if (type == std::filesystem::file_type::directory) {
        entry.kind = Entry::kFolder;
      }
#else
      struct stat info {};
      // lstat and not stat: stat would follow a link, report the file elsewhere in its place, and
      // fail on a dangling one.
      EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
      // Keeps the permission bits with setuid, setgid and sticky, and drops the file type, which
      // goes into kind.
      entry.mode = info.st_mode & 07777;
      if (S_ISREG(info.st_mode)) {
        entry.kind = Entry::kFile;
        // Bytes are read from regular files only; opening a FIFO for reading would wait for a
        // writer that never comes.
        entry.bytes = ReadBytes(path);
      } else if (S_ISDIR(info.st_mode)) {
        entry.kind = Entry::kFolder;
      } else if (S_ISFIFO(info.st_mode)) {
        entry.kind = Entry::kFifo;
      } else if (S_ISLNK(info.st_mode)) {
        entry.kind = Entry::kLink;
        // The target as written in the link, so a link that was pointed somewhere else or replaced
        // by a file shows up as a change.
        entry.bytes = std::filesystem::read_symlink(path).string();
        // The mode reported for a link differs between systems and says nothing about the file, so
        // it is left out of the comparison.
        entry.mode = 0;
      }
#endif
      snapshot[path] = entry;
    }
  }
  return snapshot;
}

std::string Describe(const Snapshot& snapshot, const std::string& path) {
  const auto found = snapshot.find(path);
  if (found == snapshot.end()) return "nothing";
  const Entry& entry = found->second;
  std::ostringstream text;
  switch (entry.kind) {
    case Entry::kFile:
      // The size goes out before std::oct and so stays decimal; the mode comes after it and reads
      // as in chmod, for example 640.
      text << "a file of " << entry.bytes.size() << " bytes, mode " << std::oct << entry.mode;
      break;
    case Entry::kFolder:
      text << "a folder";
      break;
    case Entry::kFifo:
      text << "a FIFO";
      break;
    case Entry::kLink:
      text << "a link to " << entry.bytes;
      break;
    case Entry::kOther:
      text << "something else";
      break;
  }
  return text.str();
}

// Reports each difference as a failure of its own and goes on, so one run shows everything a
// command did wrong.
void ExpectSame(const Snapshot& expected, const Snapshot& actual) {
  // The union of both sides' paths: a file that vanished is only in expected, a leftover one only
  // in actual, and both have to be visited. The bool has no meaning.
  std::map<std::string, bool> paths;
  for (const auto& [path, entry] : expected) paths[path] = true;
  for (const auto& [path, entry] : actual) paths[path] = true;
  for (const auto& [path, unused] : paths) {
    const auto want = expected.find(path);
    const auto got = actual.find(path);
    const bool same =
        want != expected.end() && got != actual.end() && want->second.kind == got->second.kind &&
        want->second.mode == got->second.mode && want->second.bytes == got->second.bytes;
    if (same) continue;
    std::string where;
    // A position helps only where both sides are files with different bytes. If one is the
    // beginning of the other, the position is the length of the shorter: "abc" against "abcd"
    // gives byte 3.
    if (want != expected.end() && got != actual.end() && want->second.kind == Entry::kFile &&
        got->second.kind == Entry::kFile && want->second.bytes != got->second.bytes) {
      const std::string& a = want->second.bytes;
      const std::string& b = got->second.bytes;
      std::size_t at = 0;
      while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
      where = ", first difference at byte " + std::to_string(at);
    }
    ADD_FAILURE() << path << ": expected " << Describe(expected, path) << ", found "
                  << Describe(actual, path) << where;
  }
}

// ---- Faults ----------------------------------------------------------------------------------

enum Fault {
  // The order is tied to the array in FaultName, which is indexed by these values; a new fault
  // needs its name at the same place there.
  kMissing,
  kUnreadable,     // EACCES on opening it for reading
  kReadOnly,       // EACCES on the check that it may be written and on opening it for writing
  kFolder,         // a folder in its place
  kFifo,           // a FIFO in its place
  kDangling,       // a link to a file that does not exist
  kLinkElsewhere,  // a link to the file in another folder
  kFullDisk,       // ENOSPC on every write of it
  kGarbage,
  kEmpty,
};

// The names become part of the test names, where Google Test takes letters, digits and
// underscores, hence "read_only" and not "read-only".
const char* FaultName(Fault fault) {
  static const char* const names[] = {"missing", "unreadable",    "read_only",      "folder",
                                      "fifo",    "dangling_link", "link_elsewhere", "full_disk",
                                      "garbage", "empty"};
  return names[fault];
}

// Paths as the system compares them: on Windows names differ in more than their capitals (the
// restore writes "startup.htm" over "Startup.htm").
std::string AsCompared(std::string path) {
#ifdef _WIN32
  // Adding 32 turns 'A' (65) into 'a' (97). Bytes outside A to Z are left alone, so names are
  // folded as ASCII only.
  for (char& c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
#endif
  return path;
}

bool SamePath(const std::string& a, const std::string& b) {
  return AsCompared(a) == AsCompared(b);
}

// Puts the fault in place of `name` (its shipped copy first where the fault needs a file) and
// returns the seam's part of it, if any.
FileFault Arrange(const GameFixture& game, const TempDir& elsewhere, const std::string& name,
                  Fault fault) {
  const std::string path = game.HostFile(name);
  // A direct-ip row starts without backups, so a fault on Startupbak.htm that needs a file there
  // must first put one down. For a file already in place this does nothing.
  const auto ensureShipped = [&] {
    if (!game.Has(name)) PutShipped(game, name);
  };
  switch (fault) {
    case kMissing:
      // remove does not complain when there is nothing to remove, as with a backup before a first
      // direct-ip.
      std::filesystem::remove(path);
      return {};
    case kUnreadable:
      ensureShipped();
      // The path is captured by value because the function returned here is called long after
      // Arrange has ended.
      return [path](const FileCallInfo& call) {
        return call.call == FileCall::kOpen && !call.writing && SamePath(call.path, path) ? EACCES
                                                                                          : 0;
      };
    case kReadOnly:
      ensureShipped();
      return [path](const FileCallInfo& call) {
        // Both the check and the open are refused, so a command is stopped whether it asks first
        // or simply tries. Reading stays possible, which is why get still succeeds on a read-only
        // vosk.cfg.
        const bool check = call.call == FileCall::kAccess || call.call == FileCall::kOpen;
        return check && call.writing && SamePath(call.path, path) ? EACCES : 0;
      };
    case kFolder:
      // The file has to go first: a folder cannot be created over it.
      std::filesystem::remove(path);
      std::filesystem::create_directory(path);
      return {};
    case kFifo:
      std::filesystem::remove(path);
#ifndef _WIN32
      // EXPECT and not ASSERT, since ASSERT can be used only in functions that return void.
      EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
#endif
      return {};
    case kDangling:
      std::filesystem::remove(path);
      // The link's target lies in the other folder under a name nothing has. A command that
      // creates the file through the link makes "gone-" + name there, and the link itself must
      // remain.
      std::filesystem::create_symlink(elsewhere.File("gone-" + name), path);
      return {};
    case kLinkElsewhere:
      ensureShipped();
      // Moving the file keeps its bytes and mode, so the target is the shipped file itself and a
      // write through the link must leave that mode as it is.
      std::filesystem::rename(path, elsewhere.File(name));
      std::filesystem::create_symlink(elsewhere.File(name), path);
      return {};
    case kFullDisk:
      // No file is put down first: for a backup that does not exist yet, the fault then hits its
      // creation. The match is on call.file, where the two faults above use call.path.
      return [path](const FileCallInfo& call) {
        return call.call == FileCall::kWrite && call.writing && SamePath(call.file, path) ? ENOSPC
                                                                                          : 0;
      };
    case kGarbage:
      game.Write(name, kGarbageBytes);
      return {};
    case kEmpty:
      game.Write(name, "");
      return {};
  }
  return {};
}

// ---- Commands --------------------------------------------------------------------------------

// The bytes a command gives a file it writes; `source` names the file whose mode a new copy
// takes.
struct Written {
  std::string bytes;
  // Empty when the file comes from no other one; a newly created file then gets NewFileMode().
  std::string source;
};
// `old(name)`: the bytes the file held before the run (through a link), "" where there was none.
using OldBytes = std::function<std::string(const std::string& name)>;
using Writer = std::function<Written(const std::string& name, const OldBytes& old)>;

// These values index the vector in CommandOf, so both lists must keep the same order.
enum Cmd { kGet, kSettings, kSet, kPassword, kShow, kEdit, kTransfer, kDirectIp, kRestore };

struct Command {
  const char* name;
  std::vector<std::string> args;
  // Handed to the run as its input; the password command takes the new password from here and not
  // from its arguments.
  std::string input;
  bool backedUp;      // the start pages' backups are there already
  // Left empty where there is nothing to look for: an empty string is found in any output, so the
  // check then passes.
  std::string shows;  // in the output when the command read the shipped file
  // Empty for the commands that only read. Calling an empty std::function throws, so their rows
  // must have an empty changed list.
  Writer write;
};

// What "player 2 --name Zed" should leave in the profile, worked out from the bytes before the
// run. It accepts any length, down to the empty string of a missing file.
std::string EditedProfile(std::string bytes) {
  // The offset just past player 2's last macro: the position counts from 1, so - 1 makes it an
  // offset and adding the width gives the end.
  const std::size_t end =
      players::MacroPosition(2, players::kMacroCount) - 1 + players::kMacroWidth;
  // Growing must come before the replacements, as replace throws when its position lies beyond the
  // string. A longer file keeps its length; a shorter one, such as the 16 garbage bytes, is filled
  // with NULs up to this end and no further.
  if (bytes.size() < end) bytes.resize(end, '\0');
  bytes.replace(players::NamePosition(2) - 1, players::kNameWidth,
                Field("Zed", players::kNameWidth));
  // An edit writes the macros again although only the name was given. Each is cut at its first NUL
  // and made into a field anew, so bytes that stood behind that NUL are not expected to survive.
  for (int i = 1; i <= players::kMacroCount; ++i) {
    const std::size_t at = players::MacroPosition(2, i) - 1;
    const std::string text = CutAtNul(bytes.substr(at, players::kMacroWidth));
    bytes.replace(at, players::kMacroWidth, Field(text, players::kMacroWidth));
  }
  return bytes;
}

// Copies player 1's settings block over player 3's, matching the arguments "1" "3" in CommandOf.
// It needs a profile that holds both blocks; the rows with a missing, garbage or empty profile are
// refused and never get here.
std::string TransferredProfile(std::string bytes) {
  const std::string block =
      bytes.substr(players::SettingsBlockPosition(1) - 1, players::kSettingsBlockSize);
  bytes.replace(players::SettingsBlockPosition(3) - 1, players::kSettingsBlockSize, block);
  return bytes;
}

// The table is built on the first call and kept, so the returned reference stays valid for the
// whole run.
const Command& CommandOf(Cmd cmd) {
  static const std::vector<Command> commands = {
      {"get", {"get", "time_limit"}, "", false, "30\n", {}},
      {"settings", {"settings"}, "", false, "time_limit=30\n", {}},
      {"set",
       {"set", "time_limit=45"},
       "",
       false,
       "time_limit: 30 -> 45\n",
       [](const std::string&, const OldBytes& old) {
         // The name is ignored because vosk.cfg is the one file the rows list for this command.
         // The blanks before "=" are the same on both sides: set must change the value and leave
         // the line's layout.
         return Written{WithLine(old(kCfg), "time_limit       = 30", "time_limit       = 45"), {}};
       }},
      {"password",
       {"password", "game"},
       "s3cret\n",
       false,
       "",
       [](const std::string&, const OldBytes& old) {
         // The quotes belong to the search text, so the value is replaced and the quoting stays.
         // The squad password in the same file must come out untouched.
         return Written{WithLine(old(kCfg), "\"admin\"", "\"s3cret\""), {}};
       }},
      {"player_show", {"player", "2"}, "", false, "name=Marsh\n", {}},
      {"player_edit",
       {"player", "2", "--name", "Zed"},
       "",
       false,
       "",
       [](const std::string&, const OldBytes& old) {
         return Written{EditedProfile(old(kSav)), {}};
       }},
      {"transfer",
       {"transfer", "1", "3"},
       "",
       false,
       "",
       [](const std::string&, const OldBytes& old) {
         return Written{TransferredProfile(old(kSav)), {}};
       }},
      {"direct_ip",
       {"direct-ip", "1.2.3.4"},
       "",
       false,
       "",
       [](const std::string& name, const OldBytes& old) {
         // No source: where the page has to be created, it gets the mode of any new file and not
         // that of a backup.
         if (name == kHtm) return Written{directip::DirectIpPage("1.2.3.4"), {}};
         // old() gives the bytes from before the run, so the backup is expected to hold the
         // shipped page although Startup.htm is new by then.
         if (name == kBakHtm) return Written{old(kHtm), kHtm};
         if (name == kBakHtml) return Written{old(kHtml), kHtml};
         EXPECT_EQ(name, kIni);
         // The flag file is edited and not replaced: the shipped "0=no" becomes "0=yes", garbage
         // around it is carried along, and a missing file starts from an empty text.
         return Written{IniWrite(old(kIni), "backedup", "0", "yes", RequireCodec(1252)), {}};
       }},
      {"restore",
       {"restore"},
       "",
       true,
       "",
       [](const std::string& name, const OldBytes& old) {
         // Restore spells the pages in lower case: a missing one is created so.
         if (name == kHtm || name == "startup.htm") return Written{old(kBakHtm), kBakHtm};
         // Any other name here means a row lists a file that restore does not write.
         EXPECT_TRUE(name == kHtml || name == "startup.html") << name;
         return Written{old(kBakHtml), kBakHtml};
       }},
  };
  return commands[cmd];
}

// ---- Rows ------------------------------------------------------------------------------------

// What the message says: for a file error and a warning, "HOST-PATH: reason"; for a refusal,
// the text alone.
enum Says {
  kNothing,
  kDenied,
  kNoSuchFile,
  kIsFolder,
  kNotRegular,
  kNoSpace,
  kNoLine,
  kLoneLf,
  kNotFound,
  kNoSettings
};

// The empty text for kNothing is a check too: the test then demands that nothing at all was
// written to the error output.
std::string SaysText(Says says) {
  switch (says) {
    case kNothing:
      return "";
    case kDenied:
      return SystemReason(EACCES);
    case kNoSuchFile:
      return SystemReason(ENOENT);
    case kIsFolder:
      return SystemReason(EISDIR);
    case kNotRegular:
      return "not a regular file";
    case kNoSpace:
      return SystemReason(ENOSPC);
    case kNoLine:
      return "no line of vosk.cfg starts with time_limit";
    case kNotFound:
      return "(line not found)";
    case kLoneLf:
      // The count belongs to kGarbageBytes, which holds a single LF; another one there would
      // change this message.
      return "vosk.cfg holds 1 line end that is a lone LF";
    case kNoSettings:
      return "Player 1 has no settings to transfer";
  }
  return "";
}

struct Row {
  const char* file;
  Fault fault;
  Cmd command;
  // 0 is done, 1 refused, 3 a file error. A warning leaves 0, so a row can have status 0 and still
  // expect a message.
  int status;
  Says says;
  std::vector<std::string> changed;  // the files that hold the command's new bytes afterwards
  const char* known = nullptr;       // an open fault of the program: the row is skipped
};

// Google Test finds this by its name and argument type, in the namespace of Row, and prints a
// failing row with it in place of the raw bytes of the struct.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.file << ", " << FaultName(row.fault) << ", " << CommandOf(row.command).name;
}

// Builds the test's name from file, fault and command, which together must be unique within a
// suite. {kCfg, kMissing, kGet} becomes "vosk_cfg_missing_get"; the dot is replaced because Google
// Test does not accept it in a name.
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name = std::string(info.param.file) + "_" + FaultName(info.param.fault) + "_" +
                     CommandOf(info.param.command).name;
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

class FaultMatrix : public ::testing::TestWithParam<Row> {};

// The order matters: the shipped files are put down, one is broken, the folders are recorded, and
// only then does the command run. The expected state is that record with the row's changed files
// rewritten, so whatever a row does not list must have stayed the same.
TEST_P(FaultMatrix, ExitStatusMessageAndEveryFileAfterwards) {
  const Row& row = GetParam();
  if (row.known) GTEST_SKIP() << "known: " << row.known;
#ifdef _WIN32
  if (row.fault == kFifo) GTEST_SKIP() << "Windows has no FIFOs";
  // The conversion to std::string makes this a comparison of text; two const char* would be
  // compared by address.
  if (row.file == std::string(kIni) &&
      (row.fault == kUnreadable || row.fault == kReadOnly || row.fault == kFullDisk)) {
    GTEST_SKIP() << "the flag file is written by the system's INI calls, past the file layer";
  }
  if (row.fault == kDangling || row.fault == kLinkElsewhere) {
    GTEST_SKIP() << "symbolic links (Windows gives them to administrators only)";
  }
#endif
  const Command& command = CommandOf(row.command);

  GameFixture game;
  TempDir elsewhere;
  // The backups are left out here, since direct-ip must find a first run; restore gets them just
  // below.
  for (const char* name : {kCfg, kSav, kHtm, kHtml, kIni}) PutShipped(game, name);
  if (command.backedUp) {
    PutShipped(game, kBakHtm);
    PutShipped(game, kBakHtml);
  }
  // This sets up the folder but only returns the hook. It is not in force until the run, so the
  // snapshot can still read a file that is to be "unreadable".
  const FileFault fault = Arrange(game, elsewhere, row.file, row.fault);
  // The other folder is watched as well: writes through a link land there, and nothing else may
  // appear in it.
  const std::vector<std::string> folders = {game.hostFolder(), elsewhere.path()};
  const Snapshot before = Take(folders);

  CliRun run;
  {
    // The hook ends with this block, before the snapshot taken afterwards.
    const ScopedFileFault seam(fault);
    run = RunCliInGame(game, command.args, command.input);
  }

  EXPECT_EQ(run.status, row.status) << run.err;
  const std::string says = SaysText(row.says);
  if (says.empty()) {
    EXPECT_EQ(run.err, "");
  } else if (row.status == 1 || row.says == kLoneLf) {
    // A refusal and the lone LF warning do not give the host path, so only their text is looked
    // for.
    EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
  } else {
    // Here the path must stand directly before the reason, even for a warning with status 0. An
    // error that blamed another file, say Startup.htm when readin.ini is full, would fail.
    EXPECT_NE(AsCompared(run.err).find(AsCompared(game.HostFile(row.file) + ": " + says)),
              std::string::npos)
        << run.err;
  }
  // The faults that leave the shipped contents in place. After the others a command may succeed
  // too, but it has nothing shipped to show: an empty profile gives no "name=Marsh".
  const bool shipped = row.fault == kUnreadable || row.fault == kReadOnly ||
                       row.fault == kLinkElsewhere || row.fault == kFullDisk;
  if (row.status == 0 && shipped) {
    EXPECT_NE(run.out.find(command.shows), std::string::npos) << run.out;
  }

  // Where a write of `name` lands: through its link, if it is one.
  const auto realPath = [&](const std::string& name) {
    // The link is looked up in the snapshot from before the run, so the answer does not change if
    // the command replaced the link by a file; that mistake then shows as a difference. Links are
    // followed one step, which is as far as Arrange makes them.
    const std::string path = game.HostFile(name);
    const auto found = before.find(path);
    return found != before.end() && found->second.kind == Entry::kLink ? found->second.bytes : path;
  };
  const OldBytes old = [&](const std::string& name) {
    const auto found = before.find(realPath(name));
    // A folder, a FIFO, a dangling link or nothing at all counts as no old bytes.
    return found != before.end() && found->second.kind == Entry::kFile ? found->second.bytes
                                                                       : std::string();
  };
  Snapshot expected = before;
  for (const std::string& name : row.changed) {
    // The writer works from the bytes before the run and not from what expected holds by now, so
    // the order of names in changed is free: Startup.htm may come before the backup made from it.
    const Written written = command.write(name, old);
    const std::string path = realPath(name);
    // operator[] adds an entry of kind kOther for a path that did not exist, which the next line
    // takes as created.
    Entry& entry = expected[path];
    if (entry.kind != Entry::kFile) {  // created
      entry.kind = Entry::kFile;
      const auto source = before.find(written.source.empty() ? "" : realPath(written.source));
      // A new Startupbak.htm takes 0600 from Startup.htm. With no source the lookup is for "",
      // which is no path in the snapshot, and the default mode applies. A file that existed skips
      // this and keeps its own mode.
      entry.mode = source != before.end() ? source->second.mode : NewFileMode();
    }
    entry.bytes = written.bytes;
  }
  // Extra entries count as well, so a temporary file left in either folder fails the row.
  ExpectSame(expected, Take(folders));
}

// ---- The tables ------------------------------------------------------------------------------

// vosk.cfg. No command of the command line creates it; set and password are all or nothing.
const std::vector<Row> kServerRows = {
    {kCfg, kMissing, kGet, 3, kNoSuchFile, {}},
    {kCfg, kUnreadable, kGet, 3, kDenied, {}},
    {kCfg, kReadOnly, kGet, 0, kNothing, {}},
    {kCfg, kFolder, kGet, 3, kIsFolder, {}},
    {kCfg, kFifo, kGet, 3, kNotRegular, {}},
    {kCfg, kDangling, kGet, 3, kNoSuchFile, {}},
    {kCfg, kLinkElsewhere, kGet, 0, kNothing, {}},
    {kCfg, kFullDisk, kGet, 0, kNothing, {}},
    {kCfg, kGarbage, kGet, 1, kNoLine, {}},
    {kCfg, kEmpty, kGet, 1, kNoLine, {}},

    {kCfg, kMissing, kSettings, 3, kNoSuchFile, {}},
    {kCfg, kUnreadable, kSettings, 3, kDenied, {}},
    {kCfg, kReadOnly, kSettings, 0, kNothing, {}},
    {kCfg, kFolder, kSettings, 3, kIsFolder, {}},
    {kCfg, kFifo, kSettings, 3, kNotRegular, {}},
    {kCfg, kDangling, kSettings, 3, kNoSuchFile, {}},
    {kCfg, kLinkElsewhere, kSettings, 0, kNothing, {}},
    {kCfg, kFullDisk, kSettings, 0, kNothing, {}},
    {kCfg, kGarbage, kSettings, 0, kLoneLf, {}},
    {kCfg, kEmpty, kSettings, 0, kNothing, {}},

    {kCfg, kMissing, kSet, 3, kNoSuchFile, {}},
    {kCfg, kUnreadable, kSet, 3, kDenied, {}},
    {kCfg, kReadOnly, kSet, 3, kDenied, {}},
    {kCfg, kFolder, kSet, 3, kIsFolder, {}},
    {kCfg, kFifo, kSet, 3, kNotRegular, {}},
    {kCfg, kDangling, kSet, 3, kNoSuchFile, {}},
    {kCfg, kLinkElsewhere, kSet, 0, kNothing, {kCfg}},
    {kCfg, kFullDisk, kSet, 3, kNoSpace, {}},
    {kCfg, kGarbage, kSet, 1, kNotFound, {}},
    {kCfg, kEmpty, kSet, 1, kNotFound, {}},

    {kCfg, kMissing, kPassword, 3, kNoSuchFile, {}},
    {kCfg, kUnreadable, kPassword, 3, kDenied, {}},
    {kCfg, kReadOnly, kPassword, 3, kDenied, {}},
    {kCfg, kFolder, kPassword, 3, kIsFolder, {}},
    {kCfg, kFifo, kPassword, 3, kNotRegular, {}},
    {kCfg, kDangling, kPassword, 3, kNoSuchFile, {}},
    {kCfg, kLinkElsewhere, kPassword, 0, kNothing, {kCfg}},
    {kCfg, kFullDisk, kPassword, 3, kNoSpace, {}},
    {kCfg, kGarbage, kPassword, 1, kNotFound, {}},
    {kCfg, kEmpty, kPassword, 1, kNotFound, {}},
};
// Four commands with ten faults each. A read-only file or a full disk stops set and password but
// not get and settings, which never write; garbage is refused by get yet merely warned about by
// settings.
INSTANTIATE_TEST_SUITE_P(ServerSettings, FaultMatrix, ::testing::ValuesIn(kServerRows), RowName);

// voskplyr.sav. A missing or short file reads as empty fields; an edit creates or extends it.
const std::vector<Row> kPlayerRows = {
    {kSav, kMissing, kShow, 0, kNothing, {}},
    {kSav, kUnreadable, kShow, 3, kDenied, {}},
    {kSav, kReadOnly, kShow, 0, kNothing, {}},
    {kSav, kFolder, kShow, 3, kIsFolder, {}},
    {kSav, kFifo, kShow, 3, kNotRegular, {}},
    {kSav, kDangling, kShow, 0, kNothing, {}},
    {kSav, kLinkElsewhere, kShow, 0, kNothing, {}},
    {kSav, kFullDisk, kShow, 0, kNothing, {}},
    {kSav, kGarbage, kShow, 0, kNothing, {}},
    {kSav, kEmpty, kShow, 0, kNothing, {}},

    {kSav, kMissing, kEdit, 0, kNothing, {kSav}},
    {kSav, kUnreadable, kEdit, 3, kDenied, {}},
    {kSav, kReadOnly, kEdit, 3, kDenied, {}},
    {kSav, kFolder, kEdit, 3, kIsFolder, {}},
    {kSav, kFifo, kEdit, 3, kNotRegular, {}},
    {kSav, kDangling, kEdit, 0, kNothing, {kSav}},
    {kSav, kLinkElsewhere, kEdit, 0, kNothing, {kSav}},
    {kSav, kFullDisk, kEdit, 3, kNoSpace, {}},
    {kSav, kGarbage, kEdit, 0, kNothing, {kSav}},
    {kSav, kEmpty, kEdit, 0, kNothing, {kSav}},

    {kSav, kMissing, kTransfer, 1, kNoSettings, {}},
    {kSav, kUnreadable, kTransfer, 3, kDenied, {}},
    {kSav, kReadOnly, kTransfer, 3, kDenied, {}},
    {kSav, kFolder, kTransfer, 3, kIsFolder, {}},
    {kSav, kFifo, kTransfer, 3, kNotRegular, {}},
    {kSav, kDangling, kTransfer, 1, kNoSettings, {}},
    {kSav, kLinkElsewhere, kTransfer, 0, kNothing, {kSav}},
    {kSav, kFullDisk, kTransfer, 3, kNoSpace, {}},
    {kSav, kGarbage, kTransfer, 1, kNoSettings, {}},
    {kSav, kEmpty, kTransfer, 1, kNoSettings, {}},
};
// A dangling link counts as a missing file: show succeeds, and edit creates the profile at the
// link's target. Transfer refuses both, as there is no settings block to copy.
INSTANTIATE_TEST_SUITE_P(PlayerProfile, FaultMatrix, ::testing::ValuesIn(kPlayerRows), RowName);

// direct-ip on a first run (no backups yet, the flag not "yes"). A page that cannot be replaced
// (or is no file) makes nothing at all. The page needs only Startup.htm's backup; a failed
// backup of Startup.html is a warning, and the flag then waits. Backups made before the page
// itself fails are kept: they hold the untouched shipped pages; the flag is not written.
// A new backup takes its page's mode (Startup.htm is 0600, so is its backup).
const std::vector<std::string> kAll = {kHtm, kBakHtm, kBakHtml, kIni};
// The page and both backups are made, but readin.ini could not be read or written.
const std::vector<std::string> kNoFlag = {kHtm, kBakHtm, kBakHtml};
// Startup.html has nothing to back up, or its backup is there already. Neither is a failure, so
// the flag is set.
const std::vector<std::string> kNoHtmlBackup = {kHtm, kBakHtm, kIni};
// The same for Startup.htm: the page is written, or created, and the flag is set.
const std::vector<std::string> kNoHtmBackup = {kHtm, kBakHtml, kIni};
const std::vector<std::string> kBackupsOnly = {kBakHtm, kBakHtml, kIni};
const std::vector<std::string> kHtmlBackupOnly = {kBakHtml, kIni};
// The backup of Startup.html failed. The page is still written, but no flag, so that a later run
// tries that backup again.
const std::vector<std::string> kNoBackupFlag = {kHtm, kBakHtm};
// Both backups were made and then the page itself could not be written.
const std::vector<std::string> kBackupsNoFlag = {kBakHtm, kBakHtml};

// The two pages are not treated alike. With a full disk for Startupbak.htm the command ends with 3
// and nothing new, not even Startupbak.html; with a full disk for Startupbak.html it ends with 0,
// a warning, and the page written without the flag.
const std::vector<Row> kDirectIpRows = {
    {kHtm, kMissing, kDirectIp, 0, kNothing, kNoHtmBackup},
    {kHtm, kUnreadable, kDirectIp, 3, kDenied, {}},
    {kHtm, kReadOnly, kDirectIp, 3, kDenied, {}},
    {kHtm, kFolder, kDirectIp, 3, kIsFolder, {}},
    {kHtm, kFifo, kDirectIp, 3, kNotRegular, {}},
    {kHtm, kDangling, kDirectIp, 0, kNothing, kNoHtmBackup},
    {kHtm, kLinkElsewhere, kDirectIp, 0, kNothing, kAll},
    {kHtm, kFullDisk, kDirectIp, 3, kNoSpace, kBackupsNoFlag},
    {kHtm, kGarbage, kDirectIp, 0, kNothing, kAll},
    {kHtm, kEmpty, kDirectIp, 0, kNothing, kAll},

    {kHtml, kMissing, kDirectIp, 0, kNothing, kNoHtmlBackup},
    {kHtml, kUnreadable, kDirectIp, 0, kDenied, kNoBackupFlag},
    {kHtml, kReadOnly, kDirectIp, 0, kNothing, kAll},
    {kHtml, kFolder, kDirectIp, 0, kIsFolder, kNoBackupFlag},
    {kHtml, kFifo, kDirectIp, 0, kNotRegular, kNoBackupFlag},
    {kHtml, kDangling, kDirectIp, 0, kNothing, kNoHtmlBackup},
    {kHtml, kLinkElsewhere, kDirectIp, 0, kNothing, kAll},
    {kHtml, kFullDisk, kDirectIp, 0, kNothing, kAll},
    {kHtml, kGarbage, kDirectIp, 0, kNothing, kAll},
    {kHtml, kEmpty, kDirectIp, 0, kNothing, kAll},

    // A backup that is there is kept, whatever it holds.
    {kBakHtm, kMissing, kDirectIp, 0, kNothing, kAll},
    {kBakHtm, kUnreadable, kDirectIp, 0, kNothing, kNoHtmBackup},
    {kBakHtm, kReadOnly, kDirectIp, 0, kNothing, kNoHtmBackup},
    {kBakHtm, kFolder, kDirectIp, 3, kIsFolder, {}},
    {kBakHtm, kFifo, kDirectIp, 3, kNotRegular, {}},
    {kBakHtm, kDangling, kDirectIp, 0, kNothing, kAll},
    {kBakHtm, kLinkElsewhere, kDirectIp, 0, kNothing, kNoHtmBackup},
    {kBakHtm, kFullDisk, kDirectIp, 3, kNoSpace, {}},
    {kBakHtm, kGarbage, kDirectIp, 0, kNothing, kNoHtmBackup},
    {kBakHtm, kEmpty, kDirectIp, 0, kNothing, kNoHtmBackup},

    {kBakHtml, kMissing, kDirectIp, 0, kNothing, kAll},
    {kBakHtml, kUnreadable, kDirectIp, 0, kNothing, kNoHtmlBackup},
    {kBakHtml, kReadOnly, kDirectIp, 0, kNothing, kNoHtmlBackup},
    {kBakHtml, kFolder, kDirectIp, 0, kIsFolder, kNoBackupFlag},
    {kBakHtml, kFifo, kDirectIp, 0, kNotRegular, kNoBackupFlag},
    {kBakHtml, kDangling, kDirectIp, 0, kNothing, kAll},
    {kBakHtml, kLinkElsewhere, kDirectIp, 0, kNothing, kNoHtmlBackup},
    {kBakHtml, kFullDisk, kDirectIp, 0, kNoSpace, kNoBackupFlag},
    {kBakHtml, kGarbage, kDirectIp, 0, kNothing, kNoHtmlBackup},
    {kBakHtml, kEmpty, kDirectIp, 0, kNothing, kNoHtmlBackup},

    // A flag that cannot be read or written is a warning naming readin.ini; the next run looks
    // at the backups again.
    {kIni, kMissing, kDirectIp, 0, kNothing, kAll},
    {kIni, kUnreadable, kDirectIp, 0, kDenied, kNoFlag},
    {kIni, kReadOnly, kDirectIp, 0, kDenied, kNoFlag},
    {kIni, kFolder, kDirectIp, 0, kIsFolder, kNoFlag},
    {kIni, kFifo, kDirectIp, 0, kNotRegular, kNoFlag},
    {kIni, kDangling, kDirectIp, 0, kNothing, kAll},
    {kIni, kLinkElsewhere, kDirectIp, 0, kNothing, kAll},
    {kIni, kFullDisk, kDirectIp, 0, kNoSpace, kNoFlag},
    {kIni, kGarbage, kDirectIp, 0, kNothing, kAll},
    {kIni, kEmpty, kDirectIp, 0, kNothing, kAll},
};
// Five files with ten faults each. Startup.html is only read here, so making it read-only or its
// disk full has no effect, while the same faults on Startup.htm stop the command.
INSTANTIATE_TEST_SUITE_P(DirectIp, FaultMatrix, ::testing::ValuesIn(kDirectIpRows), RowName);

// restore with both backups there. A missing backup is skipped; a failure puts back the page
// already restored.
const std::vector<std::string> kBoth = {kHtm, kHtml};
// The other backup is missing, or a folder, a FIFO or a dangling link stands in its place. Restore
// passes over these without a message, but a backup file that cannot be read is an error.
const std::vector<std::string> kHtmOnly = {kHtm};
const std::vector<std::string> kHtmlOnly = {kHtml};

// A missing page comes back under the lower-case name with its backup's mode, so startup.htm is
// expected with 0604. Where Startup.html fails, the empty list demands that Startup.htm has its
// old bytes and mode again, though its own backup was good.
const std::vector<Row> kRestoreRows = {
    {kHtm, kMissing, kRestore, 0, kNothing, {"startup.htm", kHtml}},
    {kHtm, kUnreadable, kRestore, 3, kDenied, {}},
    {kHtm, kReadOnly, kRestore, 3, kDenied, {}},
    {kHtm, kFolder, kRestore, 3, kIsFolder, {}},
    {kHtm, kFifo, kRestore, 3, kNotRegular, {}},
    {kHtm, kDangling, kRestore, 0, kNothing, kBoth},
    {kHtm, kLinkElsewhere, kRestore, 0, kNothing, kBoth},
    {kHtm, kFullDisk, kRestore, 3, kNoSpace, {}},
    {kHtm, kGarbage, kRestore, 0, kNothing, kBoth},
    {kHtm, kEmpty, kRestore, 0, kNothing, kBoth},

    {kHtml, kMissing, kRestore, 0, kNothing, {kHtm, "startup.html"}},
    {kHtml, kUnreadable, kRestore, 3, kDenied, {}},
    {kHtml, kReadOnly, kRestore, 3, kDenied, {}},
    {kHtml, kFolder, kRestore, 3, kIsFolder, {}},
    {kHtml, kFifo, kRestore, 3, kNotRegular, {}},
    {kHtml, kDangling, kRestore, 0, kNothing, kBoth},
    {kHtml, kLinkElsewhere, kRestore, 0, kNothing, kBoth},
    {kHtml, kFullDisk, kRestore, 3, kNoSpace, {}},
    {kHtml, kGarbage, kRestore, 0, kNothing, kBoth},
    {kHtml, kEmpty, kRestore, 0, kNothing, kBoth},

    {kBakHtm, kMissing, kRestore, 0, kNothing, kHtmlOnly},
    {kBakHtm, kUnreadable, kRestore, 3, kDenied, {}},
    {kBakHtm, kReadOnly, kRestore, 0, kNothing, kBoth},
    {kBakHtm, kFolder, kRestore, 0, kNothing, kHtmlOnly},
    {kBakHtm, kFifo, kRestore, 0, kNothing, kHtmlOnly},
    {kBakHtm, kDangling, kRestore, 0, kNothing, kHtmlOnly},
    {kBakHtm, kLinkElsewhere, kRestore, 0, kNothing, kBoth},
    {kBakHtm, kFullDisk, kRestore, 0, kNothing, kBoth},
    {kBakHtm, kGarbage, kRestore, 0, kNothing, kBoth},
    {kBakHtm, kEmpty, kRestore, 0, kNothing, kBoth},

    {kBakHtml, kMissing, kRestore, 0, kNothing, kHtmOnly},
    {kBakHtml, kUnreadable, kRestore, 3, kDenied, {}},
    {kBakHtml, kReadOnly, kRestore, 0, kNothing, kBoth},
    {kBakHtml, kFolder, kRestore, 0, kNothing, kHtmOnly},
    {kBakHtml, kFifo, kRestore, 0, kNothing, kHtmOnly},
    {kBakHtml, kDangling, kRestore, 0, kNothing, kHtmOnly},
    {kBakHtml, kLinkElsewhere, kRestore, 0, kNothing, kBoth},
    {kBakHtml, kFullDisk, kRestore, 0, kNothing, kBoth},
    {kBakHtml, kGarbage, kRestore, 0, kNothing, kBoth},
    {kBakHtml, kEmpty, kRestore, 0, kNothing, kBoth},
};
// readin.ini has no rows here and is in no changed list, so each row also checks that restore
// leaves the flag file alone.
INSTANTIATE_TEST_SUITE_P(Restore, FaultMatrix, ::testing::ValuesIn(kRestoreRows), RowName);

}  // namespace
}  // namespace vosk::testing

// The file layer itself: the atomic writer and copy (mode, owner, links, permissions,
// leftovers), the span patch, the reads that refuse special files, and every writer under a
// failing call and under a kill at every call.
#include "gamefolder/files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "gamefolder/file_error.h"
#include "gamefolder/ini_file.h"
#include "gamefolder/store_files.h"
#include "tests/support/file_fault.h"
#include "tests/support/temp_dir.h"

namespace vosk {
namespace {

using testing::ReadBytes;
using testing::ScopedFileFault;
using testing::TempDir;
using testing::WriteBytes;

#ifndef _WIN32
using testing::KilledAtCall;

// Files are handed to this id with chown, and AsNobody becomes it in a child process. Both steps
// need a test process that may change owners, in practice root.
constexpr uid_t kNobody = 65534;

// Looks at the path itself and does not follow a link, so callers can ask whether a link is still
// a link. A failing lstat is recorded as a test failure but does not stop the test; the caller
// then gets an all-zero struct.
struct stat Lstat(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}
#endif

// The names in `folder` that carry the temporaries' mark.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The mark counts anywhere in the name, so a temporary with an unexpected prefix or ending is
    // reported too. The search does not go into subfolders: a test that writes into several
    // folders has to ask for each one.
    if (name.find(kTemporaryMark) != std::string::npos) found.push_back(name);
  }
  return found;
}

// A process id that no process has any more, and one of a process that runs as long as the
// test does.
#ifdef _WIN32
unsigned long DeadPid() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so this has to be a writable array and not a
  // pointer to a literal.
  wchar_t command[] = L"cmd.exe /c exit 0";
  if (!::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start cmd.exe";
    return 0;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // The id was copied into the struct when the process started, so it can still be read after both
  // handles are closed.
  return process.dwProcessId;
}
unsigned long LivingPid() {
  return ::GetCurrentProcessId();
}
#else
unsigned long DeadPid() {
  // The child leaves through _exit, so it runs none of the test program's exit handlers and does
  // not flush buffers copied from the parent. The parent must wait for it: an ended child that
  // nobody has waited for remains as a zombie, and its id still counts as in use.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return static_cast<unsigned long>(child);
}
unsigned long LivingPid() {
  return 1;  // init
}
#endif

// Builds the name a writer's temporary has: a dot, the file's name, the mark, the process id, a
// dash and twelve lowercase hex digits. For "vosk.cfg" and process 123 the part after the mark is
// "123-0123456789ab". The table in the Temporaries test shows that a name lacking one of these
// parts is not taken for a temporary.
std::string LeftoverName(const std::string& file, unsigned long pid) {
  return "." + file + std::string(kTemporaryMark) + std::to_string(pid) + "-0123456789ab";
}

// A held file is seen in place; while it is held no other program opens it for writing (an
// open that would not wait is refused, and the hold knows it was asked), a rename over its path
// shows, and the bytes held stay.
TEST(HeldFile, KeepsWritersOutAndSeesARenameOverIt) {
#ifndef __linux__
  GTEST_SKIP() << "read leases are Linux's; elsewhere the file is read";
#else
  TempDir dir;
  const std::string path = dir.File("vosk.cfg");
  WriteBytes(path, "");
  EXPECT_EQ(HoldFileForReading(path), nullptr) << "an empty file";
  EXPECT_EQ(HoldFileForReading(dir.File("missing.cfg")), nullptr);
  EXPECT_EQ(HoldFileForReading(dir.path()), nullptr) << "a folder";
  WriteBytes(path, "time_limit       = 30\r\n");
  {
    // A read lease is refused while the file is open for writing, and a descriptor of this same
    // process is enough for that. It has to be closed again before the hold below can succeed.
    const int writer = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(HoldFileForReading(path), nullptr) << "a file open for writing elsewhere";
    ::close(writer);
  }
  std::unique_ptr<HeldFile> held = HoldFileForReading(path);
  // Null is also the answer on a file system without leases, so it skips the test here. The null
  // results above cannot tell the two cases apart, which is why they are checked first and this
  // hold decides.
  if (!held) GTEST_SKIP() << "the file system of " << dir.path() << " gives no read lease";
  EXPECT_EQ(held->bytes(), "time_limit       = 30\r\n");
  EXPECT_TRUE(held->StillAt(path));
  EXPECT_TRUE(held->StillHeld());
  errno = 0;
  // O_NONBLOCK matters: a plain open would wait for the lease to be given up, and the holder is
  // this very thread. With it the open fails at once with EWOULDBLOCK, yet the kernel still tells
  // the holder that a writer asked, which is what StillHeld reports afterwards.
  EXPECT_EQ(::open(path.c_str(), O_WRONLY | O_NONBLOCK), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_FALSE(held->StillHeld()) << "a writer asked: it waits for the hold to end";
  // The second hard link keeps the held file reachable once the rename has put a new file at the
  // path. Without it the open after the hold ends could reach only the new file, which was never
  // held.
  ASSERT_EQ(::link(path.c_str(), dir.File("earlier.cfg").c_str()), 0);
  WriteFileAtomic(path, "time_limit       = 45\r\n");
  EXPECT_FALSE(held->StillAt(path));
  EXPECT_EQ(held->bytes(), "time_limit       = 30\r\n");
  held.reset();
  const int writer = ::open(dir.File("earlier.cfg").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_GE(writer, 0) << "let go, the file opens for writing again";
  if (writer >= 0) ::close(writer);
  // A fault of the seam is the read's failure.
  ScopedFileFault fault(testing::FailFirst(FileCall::kRead, EIO));
  // The two kinds of refusal differ: a file that cannot be held gives null, as in the checks
  // above, while a file whose bytes fail to arrive throws. A caller must be ready for both.
  EXPECT_THROW(HoldFileForReading(path), FileError);
#endif
}

TEST(WriteFileAtomic, ReplacesTheFileKeepingModeAndOwner) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX modes and owners; Windows keeps attributes (folder_installation_test)";
#else
  struct Row {
    mode_t mode;
    uid_t owner;
    gid_t group;
  };
  // The rows vary mode and owner independently: plain root files, a foreign owner and group, a
  // file of the unprivileged user, a group that differs from the owner, and a setgid bit that a
  // mask of 0777 would lose.
  const Row rows[] = {
      {0644, 0, 0}, {0640, 1234, 5678}, {0600, kNobody, kNobody}, {0604, 0, 42}, {02755, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << std::oct << row.mode << std::dec << " " << row.owner << ":" << row.group);
    TempDir dir;
    const std::string path = dir.File("vosk.cfg");
    WriteBytes(path, "old\r\n");
    // The owner is set before the mode because chown may clear the setuid and setgid bits of an
    // executable file. In the opposite order the 02755 row could start out as 0755 and the
    // comparison below would fail.
    ASSERT_EQ(::chown(path.c_str(), row.owner, row.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
    // The inode number tells a replaced file from one rewritten in place. The temporary exists
    // alongside the old file until the rename, so the two cannot share a number, and an equal
    // number afterwards means that no rename took place.
    const ino_t before = Lstat(path).st_ino;

    WriteFileAtomic(path, "new\r\n");
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    const struct stat after = Lstat(path);
    EXPECT_EQ(after.st_mode & 07777, row.mode);
    EXPECT_EQ(after.st_uid, row.owner);
    EXPECT_EQ(after.st_gid, row.group);
    EXPECT_NE(after.st_ino, before) << "written in place, not replaced";
    EXPECT_TRUE(Temporaries(dir.path()).empty());
  }
#endif
}

TEST(WriteFileAtomic, ANewFileTakesTheUmaskACopyTheSourcesMode) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX modes and the umask";
#else
  TempDir dir;
  // The umask belongs to the whole process, so it is fixed for the writes and then put back for
  // the tests that follow. With 022 a new file asked for as 0666 becomes 0644. The copy's source
  // is 0600, so a copy that came out as 0644 would show that the umask was used in place of the
  // source's mode.
  const mode_t old = ::umask(022);
  WriteFileAtomic(dir.File("new.cfg"), "x");
  WriteBytes(dir.File("Startup.htm"), "page");
  ::chmod(dir.File("Startup.htm").c_str(), 0600);
  CopyFileAtomic(dir.File("Startup.htm"), dir.File("Startupbak.htm"));
  ::umask(old);
  EXPECT_EQ(Lstat(dir.File("new.cfg")).st_mode & 07777, 0644u);
  EXPECT_EQ(Lstat(dir.File("Startupbak.htm")).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadBytes(dir.File("Startupbak.htm")), "page");

  // A copy over an existing file keeps that file's own mode.
  ::chmod(dir.File("new.cfg").c_str(), 0640);
  // Three modes compete here: 0600 of the source, 0640 of the file already there, and whatever the
  // umask would give. Only 0640 is right, since an existing file keeps its own mode even when its
  // content comes from elsewhere.
  CopyFileAtomic(dir.File("Startup.htm"), dir.File("new.cfg"));
  EXPECT_EQ(ReadBytes(dir.File("new.cfg")), "page");
  EXPECT_EQ(Lstat(dir.File("new.cfg")).st_mode & 07777, 0640u);
  EXPECT_TRUE(Temporaries(dir.path()).empty());
#endif
}

TEST(Writers, FollowSymlinksAndLeaveTheLinksLinks) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links (Windows gives them to administrators only)";
#else
  struct Writer {
    const char* name;
    std::function<void(const std::string& path)> write;
    std::string overOld;  // the real file after the write, over "old-bytes"
    std::string asNew;    // ... where it did not exist
  };
  // The patch starts at offset 4 of "old-bytes": "old-" stays, "NEW" covers "byt" and "es"
  // remains, which gives "old-NEWes". Where the file did not exist, the four bytes before the span
  // are filled with zeros and the file is seven bytes long.
  const Writer writers[] = {
      {"WriteFileAtomic", [](const std::string& p) { WriteFileAtomic(p, "new"); }, "new", "new"},
      {"PatchFileSpan", [](const std::string& p) { PatchFileSpan(p, 4, "NEW"); }, "old-NEWes",
       std::string(4, '\0') + "NEW"},
  };
  struct Link {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // in game/: name, its text
    std::string real;  // the file written, below the test's folder ("%": that folder)
    bool exists;
  };
  // The last row writes through a link whose target is missing. The target must then be created in
  // other/, and the link must stay, just as with an existing target.
  const Link links[] = {
      {"beside", {{"vosk.cfg", "real.cfg"}}, "game/real.cfg", true},
      {"elsewhere, relative", {{"vosk.cfg", "../other/real.cfg"}}, "other/real.cfg", true},
      {"elsewhere, absolute", {{"vosk.cfg", "%/other/real.cfg"}}, "other/real.cfg", true},
      {"chain", {{"vosk.cfg", "hop"}, {"hop", "../other/real.cfg"}}, "other/real.cfg", true},
      {"dangling", {{"vosk.cfg", "../other/made.cfg"}}, "other/made.cfg", false},
  };
  for (const Writer& writer : writers) {
    for (const Link& link : links) {
      SCOPED_TRACE(std::string(writer.name) + ", " + link.name);
      TempDir dir;
      std::filesystem::create_directories(dir.File("game"));
      std::filesystem::create_directories(dir.File("other"));
      if (link.exists) WriteBytes(dir.File(link.real), "old-bytes");
      for (const auto& [name, text] : link.links) {
        // The test's folder is known only at run time, so the absolute link is written with "%" in
        // the table. With the folder at /tmp/t, "%/other/real.cfg" becomes
        // "/tmp/t/other/real.cfg"; the relative texts pass through unchanged.
        std::string to = text;
        if (to.starts_with("%")) to.replace(0, 1, dir.path());
        ASSERT_EQ(::symlink(to.c_str(), dir.File("game/" + name).c_str()), 0);
      }
      writer.write(dir.File("game/vosk.cfg"));
      EXPECT_EQ(ReadBytes(dir.File(link.real)), link.exists ? writer.overOld : writer.asNew);
      for (const auto& [name, text] : link.links) {
        EXPECT_TRUE(S_ISLNK(Lstat(dir.File("game/" + name)).st_mode)) << name;
      }
      // Both folders are searched because a temporary could be left beside the link as well as
      // beside the real file.
      EXPECT_TRUE(Temporaries(dir.File("game")).empty());
      EXPECT_TRUE(Temporaries(dir.File("other")).empty());
    }
  }
#endif
}

TEST(WriteFileAtomic, RemovesLeftoversOfDeadWritersOfThatFileOnly) {
  TempDir dir;
  const std::string path = dir.File("vosk.cfg");
  WriteBytes(path, "old");
  // Four names are planted that differ in one respect each: a leftover of this file whose writer
  // is gone, one whose writer still runs, one that belongs to another file, and one with a
  // different ending. The write must remove the first and leave the other three.
  const unsigned long dead = DeadPid();
  const std::string mine = LeftoverName("vosk.cfg", dead);
  const std::string living = LeftoverName("vosk.cfg", LivingPid());
  const std::string others = LeftoverName("Startup.htm", dead);  // another file's
  // This name starts like a leftover of vosk.cfg and carries the dead process's id, but ends in
  // "x.y" where twelve hex digits belong. The ending has to match as well before a file may be
  // deleted.
  const std::string unlike = ".vosk.cfg.voskedit-tmp-" + std::to_string(dead) + "-x.y";
  for (const std::string& name : {mine, living, others, unlike}) WriteBytes(dir.File(name), "t");
#ifdef _WIN32
  // A copy's temporary takes its source's read-only attribute: it goes all the same.
  ASSERT_TRUE(::SetFileAttributesW(std::filesystem::path(dir.File(mine)).wstring().c_str(),
                                   FILE_ATTRIBUTE_READONLY));
#endif

  WriteFileAtomic(path, "new");
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_FALSE(testing::Exists(dir.File(mine)));
  EXPECT_TRUE(testing::Exists(dir.File(living)));
  EXPECT_TRUE(testing::Exists(dir.File(others)));
  EXPECT_TRUE(testing::Exists(dir.File(unlike)));
}

TEST(WriteFileAtomic, ATakenTemporaryNameIsRetried) {
  TempDir dir;
  const std::string path = dir.File("vosk.cfg");
  WriteBytes(path, "old");
  // EEXIST is what an exclusive create reports when the name is already in use. Just the first
  // open is refused, so the writer has to go on to another attempt; if it gave up, the exception
  // would fail the test.
  ScopedFileFault fault(testing::FailFirst(FileCall::kOpen, EEXIST));
  WriteFileAtomic(path, "new");
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

TEST(Writers, SyncTheFileBeforeTheRenameAndTheFolderAfterIt) {
  TempDir dir;
  const std::string path = dir.File("vosk.cfg");
  WriteBytes(path, "old");
  std::vector<std::pair<FileCall, std::string>> calls;
  // The callback returns the error the call should fail with, and zero lets it go ahead. Recording
  // this way leaves the write undisturbed, so the list holds the calls of a normal run in order.
  const auto record = [&calls](const FileCallInfo& call) {
    calls.emplace_back(call.call, call.path);
    return 0;
  };
  {
    ScopedFileFault fault(record);
    WriteFileAtomic(path, "new");
  }
  // In this order, each on what it must act on (true: the folder). Windows can sync no folder;
  // its rename is written through.
#ifdef _WIN32
  const std::vector<std::pair<FileCall, bool>> wanted = {
      {FileCall::kWrite, false}, {FileCall::kSync, false}, {FileCall::kRename, false}};
#else
  // The order carries the guarantee. The content is synced before the rename, or a crash could
  // leave the final name on a file whose bytes never reached the disk. The folder is synced after
  // it, because the rename is a change to the folder and is lasting only once that is on disk too.
  const std::vector<std::pair<FileCall, bool>> wanted = {{FileCall::kChmod, false},
                                                         {FileCall::kWrite, false},
                                                         {FileCall::kSync, false},
                                                         {FileCall::kRename, false},
                                                         {FileCall::kSync, true}};
#endif
  // Matches the wanted steps as a subsequence: next moves on only when the step it points at turns
  // up on the right path, and other calls in between are passed over. A step that comes too early
  // does not count, so reaching the end of the list proves the order.
  std::size_t next = 0;
  for (const auto& [call, on] : calls) {
    if (next == wanted.size()) break;
    const bool onFolder = on == dir.path();
    const bool onTemporary = on.find(kTemporaryMark) != std::string::npos;
    if (call == wanted[next].first && (wanted[next].second ? onFolder : onTemporary)) ++next;
  }
  EXPECT_EQ(next, wanted.size()) << "only " << next << " of the steps in order";

  // The patch: one write of the whole span, then a sync of the file.
  calls.clear();
  {
    ScopedFileFault fault(record);
    PatchFileSpan(path, 1, "ABCDEFGH");
  }
  // Other kinds of call are dropped before the comparison, so the check pins down the writes and
  // syncs and leaves the rest of the sequence free. A second write would show here, and would mean
  // that a kill between the two could leave half a span.
  std::vector<FileCall> kinds;
  for (const auto& [call, on] : calls) {
    if (call == FileCall::kWrite || call == FileCall::kSync) kinds.push_back(call);
  }
  EXPECT_EQ(kinds, (std::vector<FileCall>{FileCall::kWrite, FileCall::kSync}));
  // The file held "new", three bytes. The span starts at offset 1 and has eight bytes, so "n"
  // stays, "ew" is covered and the file grows to nine bytes.
  EXPECT_EQ(ReadBytes(path), "nABCDEFGH");
}

// The editor's own copies are what undo puts back: synced like a game file, and a folder that
// cannot be synced fails their write, where a game file's new content counts as written.
TEST(WritePrivateFileAtomic, SyncsTheCopyAndFailsWhereItsFolderCannotBeSynced) {
  struct Row {
    const char* name;
    bool onFolder;  // else the temporary's sync fails
    bool gameFileFails;
  };
  // A failing sync of the temporary comes before the rename and stops both kinds of write. A
  // failing sync of the folder comes after it, when the new content is already in place, and is an
  // error for the private copy alone.
  std::vector<Row> rows = {{"the copy's sync", false, true}};
#ifndef _WIN32
  rows.push_back({"the folder's sync", true, false});  // Windows syncs no folder
#endif
  for (const Row& row : rows) {
    for (const bool privateCopy : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (privateCopy ? ", private copy" : ", game file"));
      TempDir dir;
      const std::string path = dir.File("entry");
      bool failed = false;
      {
        ScopedFileFault fault([&](const FileCallInfo& call) {
          if (call.call != FileCall::kSync) return 0;
          const bool onFolder = call.path == dir.path();
          const bool onTemporary = call.path.find(kTemporaryMark) != std::string::npos;
          return (row.onFolder ? onFolder : onTemporary) ? EIO : 0;
        });
        try {
          if (privateCopy) {
            WritePrivateFileAtomic(path, "kept");
          } else {
            WriteFileAtomic(path, "kept");
          }
        } catch (const FileError& error) {
          failed = true;
          // The error names the file the caller asked for, not the temporary whose sync failed.
          // The temporary's name would mean nothing to the caller, and it is gone by then.
          EXPECT_EQ(error.path(), path);
          EXPECT_EQ(error.reason(), SystemReason(EIO));
        }
      }
      // The private copy must fail in both rows, the game file only where its row says so. With
      // the folder's sync failing, WriteFileAtomic therefore has to return normally.
      EXPECT_EQ(failed, privateCopy || row.gameFileFails);
      EXPECT_TRUE(Temporaries(dir.path()).empty());
    }
  }
}

TEST(WritePrivateFileAtomic, MakesAFileForTheUserAloneAndReplacesALinkInItsPlace) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX modes and symbolic links";
#else
  TempDir dir;
  WriteBytes(dir.File("elsewhere"), "not the store's");
  ASSERT_EQ(::chmod(dir.File("elsewhere").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("elsewhere", dir.File("linked").c_str()), 0);
  // One name is free and the other is a link to a 0644 file. Both must end as regular files of
  // mode 0600. Unlike WriteFileAtomic, this writer replaces the link and does not follow it, so
  // the file the link pointed to keeps its content and its mode.
  for (const char* name : {"new", "linked"}) {
    SCOPED_TRACE(name);
    WritePrivateFileAtomic(dir.File(name), "kept");
    const struct stat info = Lstat(dir.File(name));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadBytes(dir.File(name)), "kept");
  }
  EXPECT_EQ(ReadBytes(dir.File("elsewhere")), "not the store's");
  EXPECT_EQ(Lstat(dir.File("elsewhere")).st_mode & 07777, 0644u);
#endif
}

// A record and the copy it describes: neither is in place before both are synced, and the
// record goes first.
TEST(WritePrivateFilesAtomic, PutsNoneInPlaceBeforeAllAreSyncedAndThenPutsThemInOrder) {
  struct Row {
    const char* name;
    FileCall call;
    const char* failing;  // "record", "copy", or "" for none
    const char* recordAfter;
    const char* copyAfter;
  };
  // A fault in a write or a sync leaves both files old, because no rename has started. A fault in
  // the copy's rename comes after the record's rename, so that row alone ends with a new record
  // beside an old copy. A reader of the pair has to allow for that state.
  const Row rows[] = {
      {"no fault", FileCall::kSync, "", "new record", "new copy"},
      {"the record's sync", FileCall::kSync, "record", "old record", "old copy"},
      {"the copy's sync", FileCall::kSync, "copy", "old record", "old copy"},
      {"the copy's write", FileCall::kWrite, "copy", "old record", "old copy"},
      {"the copy put in place", FileCall::kRename, "copy", "new record", "old copy"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string record = dir.File("entry.meta");
    const std::string copy = dir.File("entry");
    WriteBytes(record, "old record");
    WriteBytes(copy, "old copy");
    // The first letter picks the path: "r" for the record, "c" for the copy, and the terminating
    // zero of the empty text for neither. A new row must keep to these spellings.
    const std::string failing = *row.failing == 'r' ? record : *row.failing == 'c' ? copy : "";
    std::optional<std::string> failedOn;
    {
      ScopedFileFault fault([&](const FileCallInfo& call) {
        // The comparison uses the file a call is made for, not the path it acts on. The writes and
        // syncs act on temporaries with changing names, while the file field stays the final path,
        // so one test fits the write, the sync and the rename.
        return call.call == row.call && !failing.empty() && call.file == failing ? EIO : 0;
      });
      const PrivateFile both[] = {{record, "new record"}, {copy, "new copy"}};
      try {
        WritePrivateFilesAtomic(both);
      } catch (const FileError& error) {
        failedOn = error.path();
        EXPECT_EQ(error.reason(), SystemReason(EIO));
      }
    }
    // An empty text stands for no error on both sides, so the row without a fault also checks that
    // nothing was thrown.
    EXPECT_EQ(failedOn.value_or(""), failing);
    EXPECT_EQ(ReadBytes(record), row.recordAfter);
    EXPECT_EQ(ReadBytes(copy), row.copyAfter);
    EXPECT_TRUE(Temporaries(dir.path()).empty());
  }
}

// The store tells temporaries and their writers by the one rule the writers name them by.
TEST(Temporaries, TheStoreKnowsTheWritersTemporariesAndWhetherTheirWriterRuns) {
  TempDir dir;
  std::vector<std::string> seen;
  {
    // The names are caught while the temporaries exist, at their first write, since they are gone
    // once the writers return. The id in them is that of this process, so their writer must be
    // reported as running.
    ScopedFileFault fault([&](const FileCallInfo& call) {
      const std::string name = std::filesystem::path(call.path).filename().string();
      if (call.call == FileCall::kWrite && name.find(kTemporaryMark) != std::string::npos) {
        seen.push_back(name);
        EXPECT_TRUE(IsStoreTemporary(name)) << name;
        EXPECT_TRUE(TemporaryWriterRunning(name)) << name;  // this process
      }
      return 0;
    });
    WritePrivateFileAtomic(dir.File("20260101T000000.000000Z"), "kept");
    WriteFileAtomic(dir.File("vosk.cfg"), "saved");
  }
  // Shows that a temporary of each writer was really seen. Without this the expectations inside
  // the callback could pass simply because the callback never met a marked name.
  for (const std::string prefix : {".20260101T000000.000000Z.", ".vosk.cfg."}) {
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const std::string& name) {
      return name.starts_with(prefix);
    })) << prefix;
  }

  const std::string dead = std::to_string(DeadPid());
  struct Row {
    std::string name;
    bool temporary;
    bool running;
  };
  // The first two rows are well formed and differ in whether the process runs. The next five each
  // break the pattern once: no leading dot, no id, no digits after the dash, capital hex digits,
  // and an id of 99999999999, which is beyond the 32-bit limit of 4294967295. The last is a plain
  // name. A malformed name never counts as having a running writer.
  const Row rows[] = {
      {LeftoverName("vosk.cfg", std::stoul(dead)), true, false},
      {LeftoverName("20260101T000000.000000Z.meta", LivingPid()), true, true},
      {"vosk.cfg" + std::string(kTemporaryMark) + dead + "-0123456789ab", false, false},
      {".vosk.cfg" + std::string(kTemporaryMark) + "-0123456789ab", false, false},
      {".vosk.cfg" + std::string(kTemporaryMark) + dead + "-", false, false},
      {".vosk.cfg" + std::string(kTemporaryMark) + dead + "-0123456789AB", false, false},
      {".vosk.cfg" + std::string(kTemporaryMark) + "99999999999-0123456789ab", false, false},
      {"20260101T000000.000000Z", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsStoreTemporary(row.name), row.temporary) << row.name;
    EXPECT_EQ(TemporaryWriterRunning(row.name), row.running) << row.name;
  }
}

TEST(StorePaths, SplitAndJoinAsTheSystemSpellsPaths) {
  struct Row {
    std::string path;
    std::string parent;
  };
#ifdef _WIN32
  // The parent of "C:\a" keeps its backslash, because "C:" alone means the current folder of that
  // drive and not its root. Forward slashes are taken as separators too and are not rewritten.
  const Row rows[] = {{"C:\\a\\b", "C:\\a"}, {"C:\\a\\b\\", "C:\\a"}, {"C:\\a", "C:\\"},
                      {"C:/a/b", "C:/a"},    {"C:\\", "C:\\"},        {"name", ""}};
  EXPECT_EQ(JoinPath("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(JoinPath("C:/a/", "b"), "C:/a/b");
#else
  // Trailing slashes do not count as a level, so "/a/b//" has the parent "/a". The root is its own
  // parent, so a walk upwards has to stop when the path no longer changes. A bare name has the
  // empty parent.
  const Row rows[] = {{"/a/b", "/a"}, {"/a/b//", "/a"}, {"/a", "/"},
                      {"/", "/"},     {"a/b", "a"},     {"name", ""}};
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
#endif
  // An empty folder adds no separator; "/b" would name something in the root. Together with the
  // empty parent of a bare name, this lets a split path be joined again unchanged.
  EXPECT_EQ(JoinPath("", "b"), "b");
  for (const Row& row : rows) EXPECT_EQ(ParentFolder(row.path), row.parent) << row.path;
}

#ifndef _WIN32
// Runs `work` in a child process as the unprivileged user 65534 and hands back what it says
// (a FileError as "FileError: " and its message). nullopt when the user cannot be taken on or
// cannot reach `folder`.
std::optional<std::string> AsNobody(const std::string& folder,
                                    const std::function<std::string()>& work) {
  // The child's answer comes back through this pipe as text. It works on a copy of the parent's
  // memory, so variables it sets and test expectations it fails are lost to the parent: work has
  // to return whatever the caller needs to check.
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // The order is forced: once setuid has given up root, the process may no longer change its
    // groups. The supplementary groups are emptied first, or the child would keep the access they
    // give. Exit code 77 tells the parent that the user could not be taken on or cannot enter the
    // folder.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
        ::access(folder.c_str(), X_OK) != 0) {
      ::_exit(77);
    }
    std::string said;
    // No exception may leave this block, as it would run on into the child's copy of the test
    // program. Each one is turned into text, and the parent compares that text.
    try {
      said = work();
    } catch (const FileError& error) {
      said = std::string("FileError: ") + error.what();
    } catch (...) {
      said = "another exception";
    }
    const ssize_t ignored = ::write(channel[1], said.data(), said.size());
    static_cast<void>(ignored);
    ::_exit(0);
  }
  ::close(channel[1]);
  // The parent has closed its own writing end by now. If it had not, the read below would never
  // see the end of the data and would wait forever, even after the child is gone.
  std::string said;
  char buffer[512];
  ssize_t got;
  while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0) said.append(buffer, got);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 77) return std::nullopt;
  return said;
}
#endif

TEST(Writers, AsAnOrdinaryUserRefuseWhatCouldNotBeReplacedFaithfully) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX users, owners and modes";
#else
  struct Row {
    const char* name;
    bool userFolder;  // else root's own, 0755
    uid_t fileOwner;
    mode_t fileMode;
    std::string atomic;  // what WriteFileAtomic says
    std::string patch;   // what PatchFileSpan says
  };
  const std::string denied = SystemReason(EACCES);
  // The atomic write needs more than permission on the file. It must create a temporary in the
  // folder, which root's 0755 folder refuses, and it must give the new file the old owner, which
  // an ordinary user cannot do for root's file. The patch writes into the existing file, so it
  // succeeds in both cases and is stopped only by the read-only mode.
  const Row rows[] = {
      {"read-only file", true, kNobody, 0444, denied, denied},
      {"root's file the user may write", true, 0, 0666, "could not keep the file's owner", "ok"},
      {"writable file in root's folder", false, kNobody, 0644, "no temporary file", "ok"},
      {"the user's own file", true, kNobody, 0640, "ok", "ok"},
  };
  for (const Row& row : rows) {
    for (const bool patch : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (patch ? ", patch" : ", atomic"));
      TempDir dir;
      const std::string folder = dir.File("game");
      std::filesystem::create_directory(folder);
      if (row.userFolder) {
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
      }
      const std::string path = folder + "/vosk.cfg";
      WriteBytes(path, "old-bytes");
      ASSERT_EQ(::chown(path.c_str(), row.fileOwner, row.fileOwner), 0);
      ASSERT_EQ(::chmod(path.c_str(), row.fileMode), 0);

      const std::optional<std::string> said = AsNobody(folder, [&] {
        if (patch) {
          PatchFileSpan(path, 0, "NEW");
        } else {
          WriteFileAtomic(path, "new");
        }
        return std::string("ok");
      });
      // The skip leaves the whole test, not just this row: if the user cannot be taken on once,
      // the remaining rows cannot run either.
      if (!said) GTEST_SKIP() << "user " << kNobody << " cannot be taken on or reach " << folder;
      const std::string& expected = patch ? row.patch : row.atomic;
      if (expected == "ok") {
        EXPECT_EQ(*said, "ok");
        EXPECT_EQ(ReadBytes(path), patch ? "NEW-bytes" : "new");
      } else {
        // The refusal must name the path and give the reason, and the file must still hold its old
        // bytes. Owner, mode and the absence of temporaries are checked below for refusals and
        // successes alike.
        EXPECT_NE(said->find("FileError: Cannot write " + path + ": "), std::string::npos) << *said;
        EXPECT_NE(said->find(expected), std::string::npos) << *said;
        EXPECT_EQ(ReadBytes(path), "old-bytes");
      }
      const struct stat after = Lstat(path);
      EXPECT_EQ(after.st_uid, row.fileOwner);
      EXPECT_EQ(after.st_mode & 07777, row.fileMode);
      EXPECT_TRUE(Temporaries(folder).empty());
    }
  }
#endif
}

#ifndef _WIN32
// What the writer does with a path as it stands for the user 65534: "ok", or the FileError's
// message.
std::string Outcome(const std::function<void()>& work) {
  // Only a FileError becomes text here. Any other exception passes through, to be caught by
  // AsNobody in the child or to fail the test in this process.
  try {
    work();
    return "ok";
  } catch (const FileError& error) {
    return error.what();
  }
}
#endif

TEST(RequireReplaceable, RefusesExactlyWhatTheWriterWouldRefuse) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX users, owners and modes";
#else
  struct Row {
    const char* name;
    bool userFolder;             // else root's own, 0755
    std::optional<uid_t> owner;  // the file's; nullopt: no file
    mode_t mode;
    bool refused;
  };
  const Row rows[] = {
      {"read-only file", true, kNobody, 0444, true},
      {"root's file the user may write", true, 0, 0666, true},
      {"writable file in root's folder", false, kNobody, 0666, true},
      {"missing file in root's folder", false, std::nullopt, 0, true},
      {"the user's own file", true, kNobody, 0640, false},
      {"missing file in the user's folder", true, std::nullopt, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string folder = dir.File("game");
    std::filesystem::create_directory(folder);
    if (row.userFolder) {
      ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    }
    const std::string path = folder + "/vosk.cfg";
    if (row.owner) {
      WriteBytes(path, "old");
      ASSERT_EQ(::chown(path.c_str(), *row.owner, *row.owner), 0);
      ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
    }
    // Question and write run in the same child, one after the other, so both meet the same user,
    // folder and file. The question has to come first, because a successful write changes the
    // file. The two answers travel as one text with a line break between them.
    const std::optional<std::string> said = AsNobody(folder, [&] {
      const std::string asked = Outcome([&] { RequireReplaceable(path); });
      return asked + "\n" + Outcome([&] { WriteFileAtomic(path, "new"); });
    });
    if (!said) GTEST_SKIP() << "user " << kNobody << " cannot be taken on or reach " << folder;
    const std::string asked = said->substr(0, said->find('\n'));
    const std::string wrote = said->substr(said->find('\n') + 1);
    // The full messages are compared, not just whether both refused, so the check has to give the
    // reason the writer would give.
    EXPECT_EQ(asked, wrote);
    EXPECT_EQ(asked != "ok", row.refused) << asked;
    if (row.refused) {
      EXPECT_NE(asked.find("Cannot write " + path + ": "), std::string::npos);
    }
    EXPECT_TRUE(Temporaries(folder).empty());
  }
#endif
}

// A link is followed only when the user (or root) made it, and only to a file of the link's
// owner: in a folder another user may write, a planted link must not aim a write elsewhere.
TEST(Writers, FollowOnlyLinksOfTheUserToTheLinkOwnersFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX owners of links";
#else
  // A third owner, neither root nor the user the child becomes. No process runs under this id; it
  // is only given to links and files.
  constexpr uid_t kOther = 4321;
  struct Row {
    const char* name;
    bool asNobody;                                     // else as this (root) process
    std::vector<std::pair<std::string, uid_t>> links;  // in game/, each to the next; the last
                                                       // to real.cfg
    uid_t fileOwner;
    std::string refusal;  // "": followed; else the link and the owner named
  };
  // Two conditions are tested apart. The link's owner must be root or the user who writes, so for
  // root a link of user 65534 is refused. The target must belong to the link's owner, so the
  // user's own link to a file of 4321 is refused as well. In the chain the first link is fine and
  // the second, "hop", is the one the message has to name.
  const Row rows[] = {
      {"the user's link to the user's file", true, {{"vosk.cfg", kNobody}}, kNobody, ""},
      {"root's link to root's file", false, {{"vosk.cfg", 0}}, 0, ""},
      {"another user's link", true, {{"vosk.cfg", kOther}}, kNobody, "(uid 4321)"},
      {"another user's link, for root", false, {{"vosk.cfg", kNobody}}, 0, "(uid 65534)"},
      {"the user's link to another's file", true, {{"vosk.cfg", kNobody}}, kOther, "(uid 65534)"},
      {"a chain through another's link",
       true,
       {{"vosk.cfg", kNobody}, {"hop", kOther}},
       kNobody,
       "hop is a link owned by"},
  };
  struct Writer {
    const char* name;
    std::function<void(const std::string& folder)> write;
  };
  const Writer writers[] = {
      {"WriteFileAtomic", [](const std::string& f) { WriteFileAtomic(f + "/vosk.cfg", "new"); }},
      {"CopyFileAtomic",
       [](const std::string& f) { CopyFileAtomic(f + "/source", f + "/vosk.cfg"); }},
      {"PatchFileSpan", [](const std::string& f) { PatchFileSpan(f + "/vosk.cfg", 0, "new"); }},
      {"RequireReplaceable", [](const std::string& f) { RequireReplaceable(f + "/vosk.cfg"); }},
  };
  for (const Row& row : rows) {
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(row.name) + ", " + writer.name);
      TempDir dir;
      const std::string folder = dir.File("game");
      std::filesystem::create_directory(folder);
      ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);  // shared, as /tmp is
      const std::string real = folder + "/real.cfg";
      WriteBytes(real, "old");
      ASSERT_EQ(::chown(real.c_str(), row.fileOwner, row.fileOwner), 0);
      // Anyone may write the target, so the file's own mode cannot be the cause of a refusal; what
      // is left is the ownership of link and file.
      ASSERT_EQ(::chmod(real.c_str(), 0666), 0);
      WriteBytes(folder + "/source", "new");
      ASSERT_EQ(::chmod((folder + "/source").c_str(), 0644), 0);
      for (std::size_t i = 0; i < row.links.size(); ++i) {
        // Each link points to the next in the list and the last one to real.cfg. For the chain
        // this gives vosk.cfg to hop and hop to real.cfg.
        const std::string to = i + 1 < row.links.size() ? row.links[i + 1].first : "real.cfg";
        const std::string link = folder + "/" + row.links[i].first;
        ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
        // lchown changes the link itself. Plain chown would follow it and change the owner of
        // real.cfg, which has just been set for the row.
        ASSERT_EQ(::lchown(link.c_str(), row.links[i].second, row.links[i].second), 0);
      }
      const auto work = [&] { return Outcome([&] { writer.write(folder); }); };
      std::string said;
      if (row.asNobody) {
        const std::optional<std::string> child = AsNobody(folder, work);
        if (!child) GTEST_SKIP() << "user " << kNobody << " cannot be taken on or reach " << folder;
        said = *child;
      } else {
        said = work();
      }
      // The content is not compared here, because RequireReplaceable is among the writers and
      // changes nothing when it agrees.
      if (row.refusal.empty()) {
        EXPECT_EQ(said, "ok");
      } else {
        EXPECT_NE(said.find("Cannot write " + folder + "/vosk.cfg: "), std::string::npos) << said;
        EXPECT_NE(said.find("link owned by"), std::string::npos) << said;
        EXPECT_NE(said.find(row.refusal), std::string::npos) << said;
        EXPECT_EQ(ReadBytes(real), "old");
      }
      for (const auto& [name, owner] : row.links) {
        EXPECT_TRUE(S_ISLNK(Lstat(folder + "/" + name).st_mode)) << name;
      }
      EXPECT_TRUE(Temporaries(folder).empty());
    }
  }
#endif
}

TEST(PathKindOf, TellsWhatAPathNamesAndFailsWithTheReason) {
  TempDir dir;
  WriteBytes(dir.File("file"), "x");
  std::filesystem::create_directory(dir.File("folder"));
  struct Row {
    const char* name;
    std::optional<PathKind> kind;  // nullopt: a FileError naming the path
  };
  // In the last of these rows a regular file stands where a folder would have to be. The system
  // reports that differently from an absent name, but nothing can exist at such a path, so it
  // counts as missing.
  std::vector<Row> rows = {{"missing", PathKind::kMissing},
                           {"file", PathKind::kFile},
                           {"folder", PathKind::kFolder},
                           {"file/below", PathKind::kMissing}};
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("loop-b", dir.File("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", dir.File("loop-b").c_str()), 0);
  ASSERT_EQ(::symlink("gone", dir.File("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("folder", dir.File("to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.File("device").c_str()), 0);
  // Links are followed before the kind is told: one to a folder is a folder, one to nothing is
  // missing, one to a device is neither file nor folder. Two links that point at each other never
  // reach an end, so that row expects an error with the system's reason.
  rows.insert(rows.end(), {{"fifo", PathKind::kOther},
                           {"loop-a", std::nullopt},
                           {"dangling", PathKind::kMissing},
                           {"to-folder", PathKind::kFolder},
                           {"device", PathKind::kOther}});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.File(row.name);
    if (row.kind) {
      EXPECT_EQ(PathKindOf(path), *row.kind);
      EXPECT_EQ(IsRegularFile(path), row.kind == PathKind::kFile);
      EXPECT_EQ(IsDirectory(path), row.kind == PathKind::kFolder);
      continue;
    }
    try {
      PathKindOf(path);
      ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
      EXPECT_EQ(error.path(), path);
      EXPECT_EQ(std::string(error.what()), "Cannot read " + path + ": " + SystemReason(ELOOP));
    }
  }
  // A failing query of the system is an error, not a missing file.
  ScopedFileFault fault(testing::FailReads(EIO));
  // The file does exist, so an answer of missing would be false and could lead a caller to treat
  // it as absent. The query must throw and pass on the reason.
  try {
    PathKindOf(dir.File("file"));
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), dir.File("file"));
    EXPECT_EQ(error.reason(), SystemReason(EIO));
  }
}

TEST(ListFolder, GivesTheNamesOrAnErrorNamingTheFolder) {
  TempDir dir;
  const std::string folder = dir.File("game");
  std::filesystem::create_directory(folder);
  for (const char* name : {"vosk.cfg", "Startup.htm", "\xC5\x81ukasz"}) {
    WriteFileAtomic(folder + "/" + name, "x");  // UTF-8 names, on Windows too
  }
  std::filesystem::create_directory(folder + "/sub");
  std::vector<std::string> names = ListFolder(folder);
  // A folder's entries come in no particular order, so they are sorted before the comparison.
  // Strings compare by unsigned byte values: the capital S comes first, then the small letters,
  // and the name that starts with byte 0xC5 last.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Startup.htm", "sub", "vosk.cfg", "\xC5\x81ukasz"}));
  EXPECT_TRUE(ListFolder(folder + "/sub").empty());

  // Opening fails, or a later step of the listing does: either way the folder is named.
  struct Row {
    const char* name;
    std::string path;
    std::function<int(const FileCallInfo&)> fault;
  };
  // Counts the listing calls of the last row. The third one fails, after the folder has been
  // opened and the listing has begun; the names gathered until then must not be returned as if
  // they were complete.
  int steps = 0;
  const Row rows[] = {
      {"missing", dir.File("missing"), {}},
      {"a file", folder + "/vosk.cfg", {}},
      {"failing to open", folder, testing::FailFirst(FileCall::kList, EACCES)},
      {"failing midway", folder,
       [&steps](const FileCallInfo& call) {
         return call.call == FileCall::kList && ++steps == 3 ? EIO : 0;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedFileFault fault(row.fault);
    try {
      ListFolder(row.path);
      ADD_FAILURE() << "listed";
    } catch (const FileError& error) {
      EXPECT_EQ(error.path(), row.path);
      EXPECT_NE(std::string(error.what()).find("Cannot read " + row.path + ": "),
                std::string::npos);
    }
  }
}

TEST(Reads, RefuseWhatIsNoRegularFileAndWhatIsTooLarge) {
  TempDir dir;
  struct Row {
    const char* name;
    std::string reason;
    bool chunksToo;  // chunked reads have no size limit
  };
  std::vector<Row> rows = {{"folder", SystemReason(EISDIR), true},
                           {"huge", "larger than 256 MB", false}};
  std::filesystem::create_directory(dir.File("folder"));
  WriteBytes(dir.File("huge"), "");
  // One byte over the limit is the smallest size that must be refused. The file is extended
  // without writing data, so it takes hardly any room on disk.
  std::filesystem::resize_file(dir.File("huge"), kMaxWholeReadSize + 1);  // sparse
#ifndef _WIN32  // Windows has no FIFO and no device among its files
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.File("zero").c_str()), 0);
  // These two show that the kind is checked before reading. A plain open of a FIFO for reading
  // waits until some writer appears, and a read of /dev/zero never reaches an end, so without the
  // refusal the test would hang.
  rows.push_back({"fifo", "not a regular file", true});
  rows.push_back({"zero", "not a regular file", true});
#endif
  const std::function<void(const std::string&)> readers[] = {
      [](const std::string& p) { ReadFileIfExists(p); },
      [](const std::string& p) { ReadWholeFile(p); },
      [](const std::string& p) { ReadFileSpanIfExists(p, 0, 10); },
      [](const std::string& p) { ReadFileChunks(p, [](std::string_view) {}); },
  };
  for (const Row& row : rows) {
    for (std::size_t reader = 0; reader < std::size(readers); ++reader) {
      // Relies on the order of the list above: readers 0 and 1 load whole files and are bound by
      // the size limit, 2 and 3 read a span or chunks and are not.
      if (reader >= 2 && !row.chunksToo) continue;
      SCOPED_TRACE(std::string(row.name) + ", reader " + std::to_string(reader));
      const std::string path = dir.File(row.name);
      try {
        readers[reader](path);
        ADD_FAILURE() << "read";
      } catch (const FileError& error) {
        EXPECT_EQ(error.path(), path);
        EXPECT_NE(error.reason().find(row.reason), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
      }
    }
  }
  // Nor are they written over.
  EXPECT_THROW(WriteFileAtomic(dir.File("folder"), "x"), FileError);
#ifndef _WIN32
  // Replacing a FIFO by a rename would work as far as the system is concerned, so the writer has
  // to look at the target's kind first. The check after these calls makes sure that the FIFO is
  // still one.
  EXPECT_THROW(WriteFileAtomic(dir.File("fifo"), "x"), FileError);
  EXPECT_THROW(PatchFileSpan(dir.File("fifo"), 0, "x"), FileError);
  EXPECT_TRUE(S_ISFIFO(Lstat(dir.File("fifo")).st_mode));
#endif
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

TEST(Reads, ChunksAndSpansGiveTheFilesBytes) {
  TempDir dir;
  // Two full chunks and a part of a third, so the loop over chunks has to continue past the first
  // and cope with a short last one.
  std::string bytes(kReadChunkSize * 2 + 1234, '\0');
  // The first term alone repeats every 256 bytes, so a chunk delivered twice or out of place could
  // go unnoticed. The second term shifts the pattern: byte 0 is 0, while byte 256 is 1792 + 1,
  // which leaves 1 in eight bits.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  WriteBytes(dir.File("system.reg"), bytes);

  std::string gathered;
  std::size_t largest = 0;
  ReadFileChunks(dir.File("system.reg"), [&](std::string_view piece) {
    gathered.append(piece);
    largest = std::max(largest, piece.size());
  });
  EXPECT_EQ(gathered, bytes);
  EXPECT_LE(largest, kReadChunkSize);
  EXPECT_EQ(ReadWholeFile(dir.File("system.reg")), bytes);
  EXPECT_FALSE(ReadFileChunksIfExists(dir.File("missing"), [](std::string_view) {}));
  EXPECT_THROW(ReadFileChunks(dir.File("missing"), [](std::string_view) {}), FileError);

  const std::optional<FileSpan> middle = ReadFileSpanIfExists(dir.File("system.reg"), 1000, 50);
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->bytes, bytes.substr(1000, 50));
  EXPECT_EQ(middle->fileSize, bytes.size());
  // A span that reaches past the end is cut to what is there, here three bytes of the fifty asked
  // for. One that starts past the end gives an empty text, which differs from the empty optional
  // of a missing file.
  EXPECT_EQ(ReadFileSpanIfExists(dir.File("system.reg"), bytes.size() - 3, 50)->bytes,
            bytes.substr(bytes.size() - 3));
  EXPECT_EQ(ReadFileSpanIfExists(dir.File("system.reg"), bytes.size() + 9, 50)->bytes, "");
  EXPECT_FALSE(ReadFileSpanIfExists(dir.File("missing"), 0, 1));
}

// One writer as the fault and kill tests run it: the file before and after, and the write.
struct Writer {
  const char* name;
  std::optional<std::string> before;  // nullopt: the file does not exist yet
  std::string after;
  std::function<bool(const std::string& folder)> write;  // false: the writer said it failed
};

std::vector<Writer> Writers() {
  const std::string config = "//C:\\Games\\vosk.cfg\r\ntime_limit       = 30\r\n";
  const std::string saved = "//C:\\Games\\vosk.cfg\r\ntime_limit       = 45\r\n";
  // Returns true whenever it returns at all, since this writer reports failure by throwing.
  // WriteIniFile below reports it by its result, and the two tests have to accept both ways.
  const auto atomic = [saved](const std::string& folder) {
    WriteFileAtomic(folder + "/vosk.cfg", saved);
    return true;
  };
  // Fifteen bytes, written at offset 2076 and ending at 2091. The full profile of 10332 bytes
  // keeps its length. The one cut to 2080 bytes has four bytes overwritten and eleven added. The
  // missing file gets 2076 zeros before the span.
  const std::string name = "Zed" + std::string(12, '\0');
  const std::string profile(10332, 'p');
  const auto patch = [name](const std::string& folder) {
    PatchFileSpan(folder + "/vosk.cfg", 2076, name);
    return true;
  };
  return {
      {"WriteFileAtomic", config, saved, atomic},
      {"WriteFileAtomic, new file", std::nullopt, saved, atomic},
      {"CopyFileAtomic", config, "backup",
       [](const std::string& folder) {
         WriteBytes(folder + "/source.htm", "backup");
         CopyFileAtomic(folder + "/source.htm", folder + "/vosk.cfg");
         return true;
       }},
      {"PatchFileSpan", profile, std::string(profile).replace(2076, 15, name), patch},
      {"PatchFileSpan, growing", profile.substr(0, 2080), profile.substr(0, 2076) + name, patch},
      {"PatchFileSpan, new file", std::nullopt, std::string(2076, '\0') + name, patch},
      {"WriteIniFile", "[main]\r\nbackup=0\r\n", "[main]\r\nbackup=1\r\n",
       [](const std::string& folder) {
         return WriteIniFile(folder + "/vosk.cfg", "main", "backup", "1", RequireCodec(1252));
       }},
  };
}

void Prepare(const TempDir& dir, const Writer& writer) {
  std::filesystem::remove(dir.File("vosk.cfg"));
  if (writer.before) WriteBytes(dir.File("vosk.cfg"), *writer.before);
}

// A missing file and an empty one give different results, so a writer that leaves an empty file
// behind where there was none is noticed.
std::optional<std::string> Current(const TempDir& dir) {
  if (!testing::Exists(dir.File("vosk.cfg"))) return std::nullopt;
  return ReadBytes(dir.File("vosk.cfg"));
}

TEST(Writers, AFailureAtAnyCallLeavesTheOldFileOrTheNewAndNoTemporary) {
  for (const Writer& writer : Writers()) {
    // Fails the first call in one run, the second in the next, and so on, each in a fresh folder.
    // The run in which fewer than n calls were made met no fault, so it must have succeeded, and
    // it ends the loop. For a writer of nine calls that is the tenth run. The limit of 200 stops a
    // writer that goes on making calls.
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(writer.name) + ", call " + std::to_string(n) + " failing");
      ASSERT_LT(n, 200) << "the writer never completes";
      TempDir dir;
      Prepare(dir, writer);
      // Stays false when the writer throws. It can also be true although a call failed, as when
      // the folder's sync fails after a game file's rename. The expected content therefore follows
      // the writer's own answer and not the fact that a fault was set.
      bool done = false;
      int calls = 0;
      {
        ScopedFileFault fault(testing::FailCall(n, EIO));
        try {
          done = writer.write(dir.path());
        } catch (const FileError& error) {
          EXPECT_NE(error.reason().find(SystemReason(EIO)), std::string::npos) << error.what();
        }
        // The count has to be taken while the fault is still in force. The fault then ends with
        // this block, so the reads that inspect the result cannot be hit by it.
        calls = fault.calls();
      }
      // A writer that says it failed changed nothing; one that says it is done wrote it all.
      EXPECT_EQ(Current(dir), done ? std::optional(writer.after) : writer.before);
      EXPECT_TRUE(Temporaries(dir.path()).empty());
      if (calls < n) {
        EXPECT_TRUE(done) << "no call failed, yet the writer did";
        break;
      }
    }
  }
}

TEST(Writers, AKillAtAnyCallLeavesTheOldFileOrTheNewAndTheNextWriteCleansUp) {
#ifdef _WIN32
  GTEST_SKIP() << "killing a writer at a call takes fork(), which Windows lacks";
#else
  for (const Writer& writer : Writers()) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(writer.name) + ", killed before call " + std::to_string(n));
      ASSERT_LT(n, 200) << "the writer never completes";
      TempDir dir;
      Prepare(dir, writer);
      int status = -1;
      const bool killed = KilledAtCall(
          n,
          [&] {
            // Runs in the child, where the exit code is the only answer the parent gets. A writer
            // that reports failure without having been killed shows as a status other than zero.
            if (!writer.write(dir.path())) ::_exit(1);
          },
          &status);
      const std::optional<std::string> now = Current(dir);
      // A killed writer cannot say how far it came, so either content is accepted, but nothing in
      // between. For a file that did not exist, the old state is its absence.
      EXPECT_TRUE(now == writer.before || now == writer.after);
      if (!killed) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(now, writer.after);
        EXPECT_TRUE(Temporaries(dir.path()).empty());
        break;
      }
      // The killed writer's temporary, if it left one, goes with the next write of the file.
      WriteFileAtomic(dir.File("vosk.cfg"), "next");
      // The leftover carries the id of the killed child, which no longer runs, so this write may
      // remove it. It belongs to the same file, and leftovers are cleaned up per file.
      EXPECT_EQ(ReadBytes(dir.File("vosk.cfg")), "next");
      EXPECT_TRUE(Temporaries(dir.path()).empty());
    }
  }
#endif
}

TEST(Patch, PutsTheOldSpanAndLengthBackWhenTheWriteFails) {
  TempDir dir;
  const std::string path = dir.File("voskplyr.sav");
  WriteBytes(path, "0123456789");
  // The write of the span reaches the disk, its sync does not: the old bytes go back.
  for (const auto& [offset, bytes] :
       std::vector<std::pair<int, std::string>>{{2, "abc"}, {8, "abcdef"}, {14, "xyz"}}) {
    SCOPED_TRACE(offset);
    // Just the first sync fails, so a later sync made while putting the old bytes back can go
    // through.
    ScopedFileFault fault(testing::FailFirst(FileCall::kSync, EIO));
    EXPECT_THROW(PatchFileSpan(path, offset, bytes), FileError);
    EXPECT_EQ(ReadBytes(path), "0123456789");
  }
  PatchFileSpan(path, 8, "abcdef");
  EXPECT_EQ(ReadBytes(path), "01234567abcdef");
  PatchFileSpan(path, 16, "z");
  // The file was 14 bytes long and the byte goes to offset 16, so two zeros fill the gap and the
  // length is 17. The length is given explicitly because a string made from the literal alone
  // would end at the first zero.
  EXPECT_EQ(ReadBytes(path), std::string("01234567abcdef\0\0z", 17));
}

#ifdef _WIN32
// Takes the path in the system's code page and not as UTF-8, so it serves only for plain ASCII
// names like the one used below.
DWORD Attributes(const std::string& path) {
  return ::GetFileAttributesA(path.c_str());
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// A file that exists is replaced under the name it has on disk (the writer may spell it in
// other capitals) and keeps its hidden and system attributes: the game's pages may ship so.
TEST(Writers, KeepTheNameOnDiskAndTheAttributes) {
  constexpr DWORD kMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const std::function<void(const std::string&, const std::string&)> writers[] = {
      [](const std::string& path, const std::string&) { WriteFileAtomic(path, "new"); },
      [](const std::string& path, const std::string& folder) {
        WriteBytes(folder + "\\source.htm", "new");
        CopyFileAtomic(folder + "\\source.htm", path);
      },
      [](const std::string& path, const std::string&) { PatchFileSpan(path, 0, "new"); },
  };
  for (std::size_t i = 0; i < std::size(writers); ++i) {
    SCOPED_TRACE(i);
    TempDir dir;
    WriteBytes(dir.File("Startup.htm"), "old");
    ASSERT_TRUE(::SetFileAttributesA(dir.File("Startup.htm").c_str(), kMarks));
    // Windows finds the file under either spelling, so reading it back cannot show which name it
    // has. The folder listing below gives the name as stored, and a replacement under the writer's
    // spelling would appear there as STARTUP.HTM.
    writers[i](dir.File("STARTUP.HTM"), dir.path());
    EXPECT_EQ(ReadBytes(dir.File("Startup.htm")), "new");
    EXPECT_EQ(Attributes(dir.File("Startup.htm")) & kMarks, kMarks);
    std::vector<std::string> names = Names(dir.path());
    // The copying writer leaves its source in the same folder; the other two never make one, and
    // then this removes nothing.
    std::erase(names, "source.htm");
    EXPECT_EQ(names, std::vector<std::string>{"Startup.htm"});
    ::SetFileAttributesA(dir.File("Startup.htm").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// Host paths are UTF-8 and reach the system whole, whatever its code page holds.
TEST(Writers, TakeNamesTheCodePageCannotHold) {
  TempDir dir;
  const std::string folder = dir.File("\xC5\x81ukasz \xE2\x98\x83");  // Łukasz ☃
  // The same name spelled directly in UTF-16, without the conversion under test. The folder is
  // made through it and the written file is looked up through it.
  const std::wstring wide = std::filesystem::path(dir.path()).wstring() + L"\\\x0141ukasz \x2603";
  ASSERT_TRUE(::CreateDirectoryW(wide.c_str(), nullptr));
  WriteFileAtomic(folder + "\\vosk.cfg", "bytes");
  EXPECT_EQ(ReadWholeFile(folder + "\\vosk.cfg"), "bytes");
  EXPECT_TRUE(IsDirectory(folder));
  EXPECT_TRUE(IsRegularFile(folder + "\\vosk.cfg"));
  // Writer and reader could agree on the same wrongly converted name, and the checks above would
  // still pass. Asking the system by the wide name shows that the file is where it should be.
  EXPECT_NE(::GetFileAttributesW((wide + L"\\vosk.cfg").c_str()), INVALID_FILE_ATTRIBUTES);
  try {
    ReadWholeFile(folder + "\\gone.cfg");
    ADD_FAILURE() << "read";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find(folder + "\\gone.cfg"), std::string::npos);
  }
  ::DeleteFileW((wide + L"\\vosk.cfg").c_str());
  ::RemoveDirectoryW(wide.c_str());
}
#endif

}  // namespace
}  // namespace vosk

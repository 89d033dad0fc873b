/*
 * Checks how a remembered choice, a Wine prefix or a game folder, goes into a small key=value text
 * file and comes back. Reading is lenient: lines that make no sense are passed over, and a file
 * that is missing or fails to read gives nullopt. Writing is strict and throws, since a bad value
 * would come back later as another choice or none. The file tests each work in a temporary folder.
 */
#include "gamefolder/remembered_choice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "tests/support/temp_dir.h"

namespace vosk {
namespace {

using Kind = RememberedChoice::Kind;

TEST(RememberedChoice, ReadsTheFileTolerantly) {
  // The last usable line wins, whatever its key: prefix=/a followed by game-folder=/b gives the
  // folder /b. An empty value is not usable, so it does not clear the /a before it. Only the first
  // = splits a line, which keeps /a=b whole.
  const struct {
    const char* text;
    std::optional<RememberedChoice> choice;
  } cases[] = {
      {"prefix=/home/u/.wine\n", RememberedChoice{Kind::kPrefix, "/home/u/.wine"}},
      {"game-folder=/srv/Iron Marsh\r\n", RememberedChoice{Kind::kGameFolder, "/srv/Iron Marsh"}},
      {"# picked in the window\n\nversion=2\n  prefix = /a b/pfx \t\n",
       RememberedChoice{Kind::kPrefix, "/a b/pfx"}},
      {"prefix=/a\ngame-folder=/b", RememberedChoice{Kind::kGameFolder, "/b"}},
      {"prefix=/a\nprefix=\n", RememberedChoice{Kind::kPrefix, "/a"}},
      {"prefix=/a=b\n", RememberedChoice{Kind::kPrefix, "/a=b"}},
      {"prefix=\n", std::nullopt},
      {"PREFIX=/a\nprefix /a\n", std::nullopt},
      {"", std::nullopt},
      {"\xff\xfe garbage\n=\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRememberedChoice(c.text), c.choice) << c.text;
}

TEST(RememberedChoice, RoundTripsThroughItsFile) {
  testing::TempDir dir;
  const std::string path = RememberedChoicePath(dir.File("config"));
  EXPECT_EQ(path, dir.File("config/voskedit/install"));
  EXPECT_EQ(ReadRememberedChoice(path), std::nullopt);

  const RememberedChoice prefix{Kind::kPrefix, "/home/u/Games/iron marsh"};
  WriteRememberedChoice(path, prefix);  // the folders are made
  EXPECT_EQ(testing::ReadBytes(path), "prefix=/home/u/Games/iron marsh\n");
  EXPECT_EQ(ReadRememberedChoice(path), prefix);

  const RememberedChoice folder{Kind::kGameFolder, "/srv/Iron Marsh"};
  WriteRememberedChoice(path, folder);
  EXPECT_EQ(testing::ReadBytes(path), "game-folder=/srv/Iron Marsh\n");
  EXPECT_EQ(ReadRememberedChoice(path), folder);
  // Nothing but the file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("config/voskedit")),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(RememberedChoice, ABrokenFileRemembersNothing) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.File("folder-in-its-place"));
  EXPECT_EQ(ReadRememberedChoice(dir.File("folder-in-its-place")), std::nullopt);

  const std::string path = dir.File("install");
  testing::WriteBytes(path, "prefix=/a\n");
  // A non-zero error number makes the file call fail. The hook stays set until it is replaced, so
  // the empty one below must follow.
  SetFileFaultForTesting([](const FileCallInfo&) { return EIO; });
  EXPECT_EQ(ReadRememberedChoice(path), std::nullopt);
  SetFileFaultForTesting({});
}

TEST(RememberedChoice, WhatCannotBeWrittenIsReported) {
  testing::TempDir dir;
  testing::WriteBytes(dir.File("config/voskedit"), "a file where the folder goes");
  const std::string path = RememberedChoicePath(dir.File("config"));
  EXPECT_THROW(WriteRememberedChoice(path, {Kind::kPrefix, "/a"}), FileError);

  const std::string elsewhere = dir.File("install");
  // Written as it is, this path would make a second line and read back as /b; an empty one would
  // read back as nothing. Both are refused before a file is made.
  EXPECT_THROW(WriteRememberedChoice(elsewhere, {Kind::kPrefix, "/a\nprefix=/b"}), Refusal);
  EXPECT_THROW(WriteRememberedChoice(elsewhere, {Kind::kGameFolder, ""}), Refusal);
  EXPECT_FALSE(testing::Exists(elsewhere));
}

}  // namespace
}  // namespace vosk

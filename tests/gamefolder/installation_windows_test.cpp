// The Windows installation over the file layer: folders too deep for the system's INI calls,
// names with a trailing space, and a registry value of a type that is not read.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/installation.h"
#include "gamefolder/wide_text.h"
#include "tests/support/temp_dir.h"

namespace vosk {
namespace {

using testing::TempDir;

// Makes each folder of `relative` below `base` (the "\\?\" form takes any depth).
std::string MakeFolders(const std::string& base, const std::string& relative) {
  std::string path = base;
  std::size_t at = 0;
  while (at <= relative.size()) {
    std::size_t end = relative.find('\\', at);
    if (end == std::string::npos) end = relative.size();
    path += "\\" + relative.substr(at, end - at);
    ::CreateDirectoryW((L"\\\\?\\" + Utf8ToWide(path)).c_str(), nullptr);
    at = end + 1;
  }
  return path;
}

// Removes what MakeFolders made and the files in the deepest folder, deepest first.
void RemoveFolders(std::string path, const std::string& base) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = L"\\\\?\\" + Utf8ToWide(path) + L"\\*";
  const HANDLE listing = ::FindFirstFileW(pattern.c_str(), &found);
  if (listing != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") {
        ::DeleteFileW((L"\\\\?\\" + Utf8ToWide(path) + L"\\" + name).c_str());
      }
    } while (::FindNextFileW(listing, &found));
    ::FindClose(listing);
  }
  while (path.size() > base.size()) {
    ::RemoveDirectoryW((L"\\\\?\\" + Utf8ToWide(path)).c_str());
    path.erase(path.rfind('\\'));
  }
}

// readin.ini deeper than the INI calls reach is read and written by the program's own layer,
// with the bytes the system writes; so are the game's files there.
TEST(WindowsInstallation, WritesTheFlagFileInAFolderTooDeepForTheSystem) {
  TempDir dir;
  std::string relative;
  while (relative.size() < 300) relative += (relative.empty() ? "" : "\\") + std::string(40, 'd');
  const std::string deep = MakeFolders(dir.path(), relative);
  ASSERT_GT(deep.size(), std::size_t{MAX_PATH});
  ASSERT_TRUE(IsDirectory(deep));
  const std::unique_ptr<Installation> installation = MakeFolderInstallation(deep);
  const std::string folder = FindGameFolder(*installation);
  EXPECT_EQ(RequireGameFolder(*installation), folder);

  EXPECT_TRUE(installation->WriteIniString("Main", "Backup", "1", folder + "\\readin.ini"));
  EXPECT_EQ(ReadWholeFile(deep + "\\readin.ini"), "[Main]\r\nBackup=1\r\n");
  EXPECT_EQ(installation->ReadIniString("main", "BACKUP", folder + "\\readin.ini"), "1");
  EXPECT_TRUE(installation->FileExists(folder + "\\readin.ini"));
  WriteFileAtomic(deep + "\\vosk.cfg", "cfg");
  EXPECT_EQ(ReadWholeFile(deep + "\\vosk.cfg"), "cfg");
  RemoveFolders(deep, dir.path());
}

// The system drops a trailing space from the last name of a path only: a folder named so would
// exist while no file in it does. Every name is taken as written, so both agree.
TEST(WindowsInstallation, AFolderWithATrailingSpaceIsLookedForAsItsFilesAre) {
  TempDir dir;
  testing::WriteBytes(dir.File("Iron Marsh\\vosk.cfg"), "cfg");
  const std::string spaced = dir.File("Iron Marsh ");
  EXPECT_EQ(IsDirectory(spaced), IsRegularFile(spaced + "\\vosk.cfg"));
  EXPECT_FALSE(IsRegularFile(spaced + "\\vosk.cfg"));
  EXPECT_TRUE(IsRegularFile(dir.File("Iron Marsh\\vosk.cfg")));
  EXPECT_EQ(PathKindOf(spaced), PathKind::kMissing);
}

// A game entry whose Path is REG_EXPAND_SZ is not read, and the refusal says which type it is.
TEST(WindowsInstallation, ARegistryPathOfAnotherTypeIsNamedByItsType) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kGameRegistryKey, 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_QUERY_VALUE | KEY_WOW64_32KEY, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
    GTEST_SKIP() << "the game's registry key cannot be written here";
  }
  if (disposition != REG_CREATED_NEW_KEY) {
    ::RegCloseKey(key);
    GTEST_SKIP() << "the game is registered on this system; its entry stays as it is";
  }
  const char path[] = "%SystemDrive%\\Games\\Iron Marsh";
  ::RegSetValueExA(key, kGameRegistryValue, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path),
                   sizeof path);
  const std::unique_ptr<Installation> installation = MakeSystemInstallation();
  EXPECT_EQ(FindGameFolder(*installation), "");
  try {
    RequireGameFolder(*installation);
    ADD_FAILURE() << "no refusal";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("of type REG_EXPAND_SZ"), std::string::npos)
        << refusal.what();
  }
  ::RegDeleteValueA(key, kGameRegistryValue);
  ::RegCloseKey(key);
  ::RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kGameRegistryKey, KEY_WOW64_32KEY, 0);
}

}  // namespace
}  // namespace vosk

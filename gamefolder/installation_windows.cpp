// On Windows: the game's own registry entry, or a folder named on the command line, with the
// system's own INI functions and file test. Game paths are Windows paths in the files' code
// page; the file layer takes host paths as UTF-8 and opens them through the wide calls.
#include <windows.h>

#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/ini_file.h"
#include "gamefolder/installation.h"
#include "gamefolder/name_compare.h"
#include "gamefolder/wide_text.h"
#include "gamefolder/wine_registry.h"

namespace vosk {
namespace {

// A registry value as read: its text when it is plain text (REG_SZ), else empty with the type
// it has (0 for a missing value).
struct RegistryText {
  std::string text;
  DWORD otherType = 0;
};

// Open, ask for type and size, read into a buffer of that size, close.
RegistryText ReadFromView(HKEY root, const std::string& key, const std::string& value,
                          REGSAM access) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExA(root, key.c_str(), 0, access, &opened) != ERROR_SUCCESS) return {};
  RegistryText result;
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExA(opened, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    if (type == REG_SZ) {
      std::string buffer(size, ' ');
      DWORD got = size;
      if (::RegQueryValueExA(opened, value.c_str(), nullptr, nullptr,
                             reinterpret_cast<BYTE*>(buffer.data()), &got) == ERROR_SUCCESS) {
        result.text = CutAtNul(buffer);
      }
    } else {
      result.otherType = type;
    }
  }
  ::RegCloseKey(opened);
  return result;
}

RegistryText ReadRegistry(const std::string& key, const std::string& value) {
#ifdef _WIN64
  // The game is a 32-bit program and registers in the 32-bit view.
  RegistryText read =
      ReadFromView(HKEY_LOCAL_MACHINE, key, value, KEY_QUERY_VALUE | KEY_WOW64_32KEY);
  if (read.text.empty()) {
    RegistryText other =
        ReadFromView(HKEY_LOCAL_MACHINE, key, value, KEY_QUERY_VALUE | KEY_WOW64_64KEY);
    if (!other.text.empty() || read.otherType == 0) read = std::move(other);
  }
  return read;
#else
  return ReadFromView(HKEY_LOCAL_MACHINE, key, value, KEY_QUERY_VALUE);
#endif
}

// A game path (files' code page) as the wide calls take it.
// The files' code page: the system's (Windows-1252 for one this program does not know, which a
// session refuses before it touches a file).
const Codec& SystemCodec() {
  const Codec* codec = FindCodec(static_cast<int>(::GetACP()));
  return codec ? *codec : RequireCodec(kDefaultCodePage);
}

std::wstring FilesToWide(std::string_view bytes) {
  const Codec& codec = SystemCodec();
  std::wstring wide;
  wide.reserve(bytes.size());
  for (char c : bytes) wide += static_cast<wchar_t>(codec.ToUnicode(static_cast<unsigned char>(c)));
  return wide;
}

// The folder as an absolute Windows path: a relative one is taken from the current folder (the
// INI functions would look for a bare name in the Windows folder), "/" becomes "\" and a
// trailing separator goes, since every path is the folder followed by "\name". "\\?\" and UNC
// forms pass as they are.
std::wstring AbsoluteFolder(const std::string& hostDir) {
  const std::wstring given = Utf8ToWide(hostDir);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size =
        ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) {
      full = given;
      break;
    }
    if (size < full.size()) {
      full.resize(size);
      break;
    }
    full.resize(size);
  }
  while (full.size() > 1 && (full.back() == L'\\' || full.back() == L'/') &&
         full[full.size() - 2] != L':') {
    full.pop_back();
  }
  return full;
}

class WindowsInstallation : public Installation {
 public:
  WindowsInstallation() = default;
  // A folder given on the command line stands in for the registry entry.
  explicit WindowsInstallation(const std::string& hostDir) {
    const std::string absolute = WideToUtf8(AbsoluteFolder(hostDir));
    try {
      folder_ = SystemCodec().FromUtf8(absolute);
    } catch (const Refusal& refusal) {
      throw Refusal("the folder " + absolute + " cannot be the game folder: " + refusal.what());
    }
    hostFolder_ = absolute;
  }

  std::string ReadRegistryString(RegistryRoot root, const std::string& key,
                                 const std::string& value) const override {
    if (root != RegistryRoot::LocalMachine) return {};
    if (!folder_) {
      RegistryText read = ReadRegistry(key, value);
      if (EqualsNoCase(key, kGameRegistryKey, SystemCodec()) &&
          EqualsNoCase(value, kGameRegistryValue, SystemCodec())) {
        gameFolderType_ = read.otherType;
      }
      return std::move(read.text);
    }
    if (EqualsNoCase(key, kGameRegistryKey, SystemCodec()) &&
        EqualsNoCase(value, kGameRegistryValue, SystemCodec())) {
      return *folder_;
    }
    return {};
  }

  std::string HostPath(const std::string& gamePath) const override {
    return SystemCodec().ToUtf8(gamePath);
  }

  // The system's INI calls take no path of MAX_PATH characters or more; there the program's own
  // INI layer, which gives the same bytes, reads and writes the file.
  std::string ReadIniString(const std::string& section, const std::string& key,
                            const std::string& iniPath) const override {
    const std::string lowered = LowerCp1252(key);
    if (TooDeepForTheSystem(iniPath)) {
      return ReadIniFile(SystemCodec().ToUtf8(iniPath), section, lowered, SystemCodec());
    }
    char buffer[750] = {};
    const DWORD count = ::GetPrivateProfileStringA(section.c_str(), lowered.c_str(), "", buffer,
                                                   sizeof buffer, iniPath.c_str());
    return std::string(buffer, count);
  }

  bool WriteIniString(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& iniPath) const override {
    if (TooDeepForTheSystem(iniPath)) {
      return WriteIniFile(SystemCodec().ToUtf8(iniPath), section, key, value, SystemCodec());
    }
    return ::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                        iniPath.c_str()) != 0;
  }

  // Hidden and system files count: the backup, the restore and the page writer must see the
  // game's pages whatever their attributes.
  // Through the file layer, which takes every name literally: a folder named with a trailing
  // space is looked for as the file paths built on it are.
  bool FileExists(const std::string& gamePath) const override {
    return !gamePath.empty() && IsRegularFile(SystemCodec().ToUtf8(gamePath));
  }

  std::string DescribeLookup() const override {
    if (folder_) return "the folder " + hostFolder_ + " given with --game-folder";
    std::string described = std::string("registry value \"") + kGameRegistryValue +
                            "\" of HKEY_LOCAL_MACHINE\\" + kGameRegistryKey;
    // A value there of another type (REG_EXPAND_SZ most likely) is not read: say so.
    if (gameFolderType_ != 0) {
      described += " (it is of type " + RegistryTypeName(gameFolderType_) + ", which is not read)";
    }
    return described;
  }

  // The files are text in the system's code page.
  int CodePage() const override { return static_cast<int>(::GetACP()); }

 private:
  static bool TooDeepForTheSystem(const std::string& iniPath) {
    return FilesToWide(iniPath).size() >= MAX_PATH;
  }

  std::optional<std::string> folder_;  // in the files' code page
  mutable DWORD gameFolderType_ = 0;   // the game's value as last read, when not plain text
  std::string hostFolder_;             // the same as UTF-8
};

}  // namespace

bool SystemHasRegistry() {
  return true;
}

std::string ChooseWinePrefix(const std::optional<std::string>& winePrefix) {
  return winePrefix.value_or(std::string());
}

// Windows has its own registry; a Wine prefix has no meaning there.
std::unique_ptr<Installation> MakeSystemInstallation(const std::optional<std::string>&) {
  return std::make_unique<WindowsInstallation>();
}

std::unique_ptr<Installation> MakeFolderInstallation(const std::string& hostDir) {
  return std::make_unique<WindowsInstallation>(hostDir);
}

}  // namespace vosk

// The game's own registry entry and the system's INI functions, on Windows.
#include <windows.h>

#include "gamefolder/installation.h"
#include "gamefolder/name_compare.h"

namespace vosk {
namespace {

// Open, ask for type and size, read into a buffer of that size, close.
std::string ReadFromView(HKEY root, const std::string& key, const std::string& value,
                         REGSAM access) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExA(root, key.c_str(), 0, access, &opened) != ERROR_SUCCESS) return {};
  std::string result;
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExA(opened, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    std::string buffer(size, ' ');
    DWORD got = size;
    if (::RegQueryValueExA(opened, value.c_str(), nullptr, nullptr,
                           reinterpret_cast<BYTE*>(buffer.data()), &got) == ERROR_SUCCESS) {
      result = CutAtNul(buffer);
    }
  }
  ::RegCloseKey(opened);
  return result;
}

class WindowsInstallation : public Installation {
 public:
  std::string ReadRegistryString(RegistryRoot root, const std::string& key,
                                 const std::string& value) const override {
    if (root != RegistryRoot::LocalMachine) return {};
#ifdef _WIN64
    // The game is a 32-bit program and registers in the 32-bit view.
    std::string text =
        ReadFromView(HKEY_LOCAL_MACHINE, key, value, KEY_QUERY_VALUE | KEY_WOW64_32KEY);
    if (text.empty()) {
      text = ReadFromView(HKEY_LOCAL_MACHINE, key, value, KEY_QUERY_VALUE | KEY_WOW64_64KEY);
    }
    return text;
#else
    return ReadFromView(HKEY_LOCAL_MACHINE, key, value, KEY_QUERY_VALUE);
#endif
  }

  std::string HostPath(const std::string& gamePath) const override {
    return gamePath;
  }

  std::string ReadIniString(const std::string& section, const std::string& key,
                            const std::string& iniPath) const override {
    const std::string lowered = LowerCp1252(key);
    char buffer[750] = {};
    const DWORD count = ::GetPrivateProfileStringA(section.c_str(), lowered.c_str(), "", buffer,
                                                   sizeof buffer, iniPath.c_str());
    return std::string(buffer, count);
  }

  bool WriteIniString(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& iniPath) const override {
    return ::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                        iniPath.c_str()) != 0;
  }

  bool FileExists(const std::string& gamePath) const override {
    if (gamePath.empty()) return false;
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA(gamePath.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    // As a listing without attributes: folders, hidden and system files are not listed.
    constexpr DWORD kUnlisted =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    bool listed = false;
    do {
      listed = (found.dwFileAttributes & kUnlisted) == 0;
    } while (!listed && ::FindNextFileA(search, &found));
    ::FindClose(search);
    return listed;
  }

  std::string DescribeLookup() const override {
    return std::string("registry value \"") + kGameRegistryValue + "\" of HKEY_LOCAL_MACHINE\\" +
           kGameRegistryKey;
  }
};

}  // namespace

std::string ChooseWinePrefix(const std::optional<std::string>& winePrefix) {
  return winePrefix.value_or(std::string());
}

// Windows has its own registry; a Wine prefix has no meaning there.
std::unique_ptr<Installation> MakeSystemInstallation(const std::optional<std::string>&) {
  return std::make_unique<WindowsInstallation>();
}

}  // namespace vosk

// The editor's own INI reader and writer, with the observable results of the Win32 profile
// functions: lines split at CR or LF and trimmed; "[section]" up to the last "]"; key up to
// the first "=", right-trimmed; value left-trimmed, one pair of matching surrounding quotes
// removed; section and key matched without regard to case, the first match winning.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vosk {

// The value of `key` in `section` of an INI text, at most bufferSize - 1 characters; empty
// when the section or key is missing.
std::string IniRead(std::string_view fileText, std::string_view section, std::string_view key,
                    std::size_t bufferSize = 750);

// The INI text with `key` in `section` set to `value`: an existing value is replaced in
// place keeping the key's spelling; a new key is appended to its section, a new section to
// the end of the text. Lines written are "key=value" ending CR LF.
std::string IniWrite(std::string_view fileText, std::string_view section, std::string_view key,
                     std::string_view value);

// The same on a file (host path): a missing file reads as empty; the write creates the file
// and writes atomically. The write returns false when the file could not be read or written.
std::string ReadIniFile(const std::string& hostPath, std::string_view section,
                        std::string_view key);
bool WriteIniFile(const std::string& hostPath, std::string_view section, std::string_view key,
                  std::string_view value);

}  // namespace vosk

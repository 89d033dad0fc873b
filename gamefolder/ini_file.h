// The editor's own INI reader and writer, giving the bytes the Win32 profile functions give
// (GetPrivateProfileStringA / WritePrivateProfileStringA, as Wine implements them):
// - The file is text in the files' code page (`codec`, the installation's), or UTF-8 or UTF-16
//   after a byte-order mark; names and values pass in that code page and are converted to the
//   file's encoding.
// - Lines end at CR or LF; blanks (tab to CR, Ctrl+Z, space) are trimmed around each line.
//   "[section]" runs to the last "]" (its name trimmed); any other line is a key, up to the
//   first "=" (right-trimmed), with the value after it (left-trimmed) or none without "=".
// - Sections and keys are matched without regard to case; the first section of a name is the
//   only one looked in, and the first key of a name in it wins. A read removes one pair of
//   matching surrounding quotes and gives at most size - 1 characters.
// - A write stores the value with leading blanks removed. When the key already holds exactly
//   that value the text is left as it is; otherwise the whole text is written again as the
//   system does: the byte-order mark kept, "[section]" and "key=value" lines (a key without a
//   value as its bare name) ending CR LF, blank lines dropped, a new key at the end of its
//   section, a new section at the end of the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "gamefolder/codepage.h"

namespace vosk {

// The value of `key` in `section` of an INI file's bytes; empty when the section or key is
// missing.
std::string IniRead(std::string_view fileBytes, std::string_view section, std::string_view key,
                    const Codec& codec, std::size_t bufferSize = 750);

// The file's bytes after `key` in `section` is set to `value` (the same bytes when nothing
// changes).
std::string IniWrite(std::string_view fileBytes, std::string_view section, std::string_view key,
                     std::string_view value, const Codec& codec);

// No INI file the game uses comes near this; a larger one is refused rather than held.
inline constexpr std::size_t kMaxIniFileSize = std::size_t{64} << 10;

// The INI file's bytes, read only up to kMaxIniFileSize; nullopt when it does not exist. A larger
// file, or one that cannot be read, throws FileError naming it.
std::optional<std::string> ReadIniBytes(const std::string& hostPath);

// The same on a file (host path): a missing file reads as empty; the write creates the file
// and writes atomically, and leaves the file untouched when nothing changes. The write returns
// false when the file could not be read or written. A file larger than kMaxIniFileSize is
// never read past that size: the read throws FileError ("Cannot read PATH: larger than
// 64 KiB ..."), the write returns false.
std::string ReadIniFile(const std::string& hostPath, std::string_view section, std::string_view key,
                        const Codec& codec);
bool WriteIniFile(const std::string& hostPath, std::string_view section, std::string_view key,
                  std::string_view value, const Codec& codec);

}  // namespace vosk

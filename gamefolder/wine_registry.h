// Reading a Wine registry file (system.reg: "WINE REGISTRY Version 2") as text. The reader
// does no I/O of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vosk {

// The plain-text value `valueName` ("" for the default value "@") of the key `keyPath`
// ('\'-separated, relative to the file's root, Windows-1252), converted to Windows-1252
// (characters it has no byte for become '?') and cut at its first NUL. Empty when the file
// is not a Wine registry, the key or value is missing, or the value is of another type
// than plain text (REG_SZ). Key and value names are compared without regard to case; when
// a key or value appears twice, the first one counts.
std::string ReadWineRegistryValue(std::string_view fileText, std::string_view keyPath,
                                  std::string_view valueName);

// As ReadWineRegistryValue for each of `keyPaths`, in one pass over the text: the first of
// them that gives a value.
std::string ReadFirstWineRegistryValue(std::string_view fileText,
                                       const std::vector<std::string>& keyPaths,
                                       std::string_view valueName);

// The key paths a 32-bit program's lookup of `keyPath` visits under a 64-bit Wine: below
// "Software" the 32-bit view ("Software\Wow6432Node\...") first, then the path as written.
std::vector<std::string> WineLookupOrder(std::string_view keyPath);

}  // namespace vosk

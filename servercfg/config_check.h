// What is wrong in a vosk.cfg, for `check`: each finding with the line (counted as a text editor
// counts them: CR LF, CR and LF each end one) where it is. Pure over the file's bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamefolder/codepage.h"
#include "servercfg/server_settings.h"

namespace vosk::servercfg {

enum class FindingKind {
  kByteOrderMark,   // a UTF-8 BOM before the first line
  kLoneLf,          // a line ending with LF alone: the key reader joins it with the next
  kMissingLine,     // no line of a setting's: the editor reads an empty value
  kDuplicateKey,    // a key on several lines
  kBadNumber,       // not digits, or out of the command line's range
  kBadListValue,    // no entry of the setting's list
  kBadSwitch,       // a switch other than 0 or 1
  kTrailingBlanks,  // blanks after a value
};

// "lone-lf", "duplicate-key", ...: the name scripts see.
const char* FindingName(FindingKind kind);

struct Finding {
  FindingKind kind;
  std::size_t line = 0;            // 0: no line (a missing setting)
  std::optional<Setting> setting;  // the setting it is about, if any
  std::string message;             // UTF-8, without the line number
};

// Every finding, ordered by line (missing settings last, in the table's order).
std::vector<Finding> CheckConfigText(std::string_view text, const Codec& codec);

}  // namespace vosk::servercfg

/*
 * Decides whether a value may become part of a configuration line, and words the refusal when it
 * may not. SettingValueProblem looks first for characters that break the line, then for ones that
 * would not read back, and in strict mode ends with StrictProblem for the rules of each kind. The
 * first problem found becomes the whole message, so the order of the checks decides what the user
 * is told. CheckSettingValue and TypedToBytes turn such a message into a thrown Refusal. Typed
 * text is UTF-8 until TypedToBytes converts it; the setting checks work on code page bytes, one
 * byte to a character.
 */
#include "servercfg/setting_check.h"

#include <cstdio>

#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"

namespace vosk::servercfg {
namespace {

using K = SettingKind;

// Takes a decoded code point, not a raw byte: in code page 1252 the byte 0x80 is the euro sign,
// U+20AC, and so is not a control character here.
bool IsControl(char32_t ch) {
  return ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0);
}

// Pads to at least four hex digits, so '=' gives U+003D. Even eight digits fit the buffer with the
// prefix and the ending NUL.
std::string UPlus(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

// A character as a message names it: "CR (U+000D)", "space (U+0020)", "'=' (U+003D)".
std::string CharacterName(char byte, const Codec& codec) {
  // The cast comes first because char may be signed; a byte such as 0xE9 would otherwise arrive as
  // a negative number.
  const char32_t ch = codec.ToUnicode(static_cast<unsigned char>(byte));
  std::string name;
  switch (ch) {
    case U'\r':
      name = "CR";
      break;
    case U'\n':
      name = "LF";
      break;
    case U'\0':
      name = "NUL";
      break;
    case U'\t':
      name = "tab";
      break;
    case U' ':
      name = "space";
      break;
    default:
      if (IsControl(ch)) {
        name = "a control character";
      } else {
        name = codec.ToUtf8({&byte, 1});
        name.insert(name.begin(), '\'');
        name += '\'';
      }
  }
  return name + " (" + UPlus(ch) + ")";
}

// The value as a message shows it, in UTF-8, control characters escaped; a password only by its
// length, so a message never shows it.
std::string ShownInMessage(const ServerSetting& setting, std::string_view value,
                           const Codec& codec) {
  // This test must stay ahead of the loop, which copies the value into the message.
  if (IsPassword(setting.kind)) {
    return "the password given (" + std::to_string(value.size()) + " characters)";
  }
  std::string out = "\"";
  for (char byte : value) {
    const char32_t ch = codec.ToUnicode(static_cast<unsigned char>(byte));
    if (ch == U'\r') {
      out += "\\r";
    } else if (ch == U'\n') {
      out += "\\n";
    } else if (ch == U'\t') {
      out += "\\t";
    } else if (ch == U'\0') {
      out += "\\0";
    } else if (IsControl(ch)) {
      char escaped[8];
      // Prints the byte as stored, not its code point, in four characters plus the NUL.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
      out += escaped;
    } else {
      out += codec.ToUtf8({&byte, 1});
    }
  }
  return out + "\"";
}

// Compares text, not numbers: "02" does not match an entry "2".
bool IsEntry(const ServerSetting& setting, std::string_view value) {
  for (const char* entry : setting.entries) {
    if (value == entry) return true;
  }
  return false;
}

// What the setting takes, as the end of a message.
std::string Allowed(const ServerSetting& setting, CheckMode mode) {
  // In strict mode the list kinds read the first and last entry or the entry count, so their
  // tables must not be empty. An edited password leaves the switch and gets the same general
  // wording as kLine mode.
  const std::string key = setting.key;
  if (mode == CheckMode::kStrict) {
    switch (setting.kind) {
      case K::kNumber:
        return key + " takes 1 to " + std::to_string(setting.boxLength) + " digits.";
      case K::kNumberList:
        return key + " takes a number from " + setting.entries.front() + " to " +
               setting.entries.back() + ".";
      case K::kPositionList:
        return key + " takes a position from 0 to " + std::to_string(setting.entries.size() - 1) +
               ".";
      case K::kSwitch:
      case K::kInvertedSwitch:
        return key + " takes 0 or 1.";
      case K::kText:
      case K::kPassword:
        return key + " takes at most " + std::to_string(setting.boxLength) +
               " characters, without '\"', '=', CR, LF or NUL.";
      case K::kEditedPassword:
        break;
    }
  }
  if (IsQuoted(setting.kind)) return key + " takes text without '\"', '=', CR, LF or NUL.";
  return key + " takes a value without spaces, '\"', '=', CR, LF or NUL.";
}

// `at` is a zero-based index that must lie inside the value, since value[at] is read. The message
// counts from 1: for "1a" the fault is at index 1 and is reported as character 2.
std::string AtFault(const ServerSetting& setting, std::string_view value, std::size_t at,
                    const char* why, CheckMode mode, const Codec& codec) {
  return std::string(setting.key) + ": " + ShownInMessage(setting, value, codec) +
         " cannot be written: " + CharacterName(value[at], codec) + " at character " +
         std::to_string(at + 1) + " " + why + ". " + Allowed(setting, mode);
}

// For faults of the value as a whole. `why` follows "cannot be written" directly, so it brings its
// own colon and space, or is empty when the list of allowed values says enough.
std::string Unusable(const ServerSetting& setting, std::string_view value, const char* why,
                     CheckMode mode, const Codec& codec) {
  return std::string(setting.key) + ": " + ShownInMessage(setting, value, codec) +
         " cannot be written" + why + ". " + Allowed(setting, mode);
}

// The characters the key reader drops from the setting's line, or that change how it reads it.
bool ReadsBack(const ServerSetting& setting, char c) {
  if (c == '"' || c == '=') return false;
  return IsQuoted(setting.kind) || c != ' ';
}

// Relies on SettingValueProblem having run its character checks first: the text kinds are tested
// here for length alone.
std::optional<std::string> StrictProblem(const ServerSetting& setting, std::string_view value,
                                         const Codec& codec) {
  const CheckMode mode = CheckMode::kStrict;
  switch (setting.kind) {
    case K::kNumber:
      // Digits are checked before length, so a long value with a letter in it is reported for the
      // letter. An empty value passes the loop and is caught just below.
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') {
          return AtFault(setting, value, i, "is not a digit", mode, codec);
        }
      }
      if (value.empty()) return Unusable(setting, value, ": it is empty", mode, codec);
      if (value.size() > static_cast<std::size_t>(setting.boxLength)) {
        return Unusable(setting, value, ": it has too many digits", mode, codec);
      }
      return std::nullopt;
    case K::kNumberList:
    case K::kPositionList:
    case K::kSwitch:
    case K::kInvertedSwitch: {
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') {
          return AtFault(setting, value, i, "is not a digit", mode, codec);
        }
      }
      // A number list wants the value to be one of its entries, a position list wants an index
      // into them, and a switch wants exactly "0" or "1", so "01" is refused.
      const bool fits = setting.kind == K::kNumberList ? IsEntry(setting, value)
                        : setting.kind == K::kPositionList
                            ? ListPosition(setting, value).has_value()
                            : value == "0" || value == "1";
      if (fits) return std::nullopt;
      return Unusable(setting, value, value.empty() ? ": it is empty" : "", mode, codec);
    }
    case K::kText:
    case K::kPassword:
      if (value.size() > static_cast<std::size_t>(setting.boxLength)) {
        return Unusable(setting, value,
                        (": it has " + std::to_string(value.size()) + " characters").c_str(), mode,
                        codec);
      }
      return std::nullopt;
    case K::kEditedPassword:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> SettingValueProblem(Setting id, std::string_view value,
                                               const Codec& codec, CheckMode mode) {
  const ServerSetting& setting = TableRow(id);
  // Runs in both modes and before everything else, so a line end is reported as breaking the line
  // even where a later check would also refuse it.
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r' || value[i] == '\n' || value[i] == '\0') {
      return AtFault(setting, value, i, "would break the line", mode, codec);
    }
  }
  // For the digit kinds StrictProblem gives the closer message: a strict "1 2" is refused because
  // the space at character 2 "is not a digit", not because it would not be read back.
  const bool strictShape = mode == CheckMode::kStrict && !IsQuoted(setting.kind);
  if (!strictShape) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!ReadsBack(setting, value[i])) {
        return AtFault(setting, value, i, "would not be read back from vosk.cfg", mode, codec);
      }
    }
  }
  if (mode == CheckMode::kStrict) return StrictProblem(setting, value, codec);
  return std::nullopt;
}

void CheckSettingValue(Setting setting, std::string_view value, const Codec& codec,
                       CheckMode mode) {
  if (auto problem = SettingValueProblem(setting, value, codec, mode)) throw Refusal(*problem);
}

void CheckShownSettings(const ServerState& state, const ShownSettings& shown, const Codec& codec) {
  // Stops at the first refusal by throwing, so the table's order decides which setting is
  // reported.
  for (const ServerSetting& setting : ServerSettingTable) {
    const std::string& lastRead = state.lastReadOf(setting.id);
    // No value means that the save would leave this setting alone.
    const std::optional<std::string> value = ValueToWrite(setting.id, lastRead, shown[setting.id]);
    // A value written back as it was read changes no line, whatever it holds.
    if (!value || *value == lastRead) continue;
    CheckSettingValue(setting.id, *value, codec, CheckMode::kLine);
  }
}

std::optional<std::string> TypedTextProblem(std::string_view what, std::string_view utf8,
                                            const Codec& codec, bool secret) {
  // `position` counts characters for the message while `at` counts bytes. In "éΩ" the second
  // character starts at byte 2 but is reported at position 2 because é takes two bytes and counts
  // once.
  std::size_t position = 1;
  for (std::size_t at = 0; at < utf8.size(); ++position) {
    const std::optional<Utf8Char> decoded = DecodeUtf8(utf8.substr(at));
    if (!decoded) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(utf8[at]));
      return std::string(what) + ": the text is not valid UTF-8 (byte " + byte + " at position " +
             std::to_string(position) + ")";
    }
    // A negative result means that the code page has no byte for this character.
    if (codec.FromUnicode(decoded->ch) < 0) {
      std::string character;
      if (secret) {
        character = "a character ";
      } else if (IsControl(decoded->ch)) {
        character = "a control character (" + UPlus(decoded->ch) + ") ";
      } else {
        character = "'";
        AppendUtf8(character, decoded->ch);
        character += "' (" + UPlus(decoded->ch) + ") ";
      }
      return std::string(what) + ": " + character + "at position " + std::to_string(position) +
             " cannot be written in code page " + codec.Describe();
    }
    // Moves on by the whole encoded character; the loop ends only because a decoded character is
    // at least one byte long.
    at += decoded->length;
  }
  return std::nullopt;
}

std::string TypedToBytes(std::string_view what, std::string_view utf8, const Codec& codec,
                         bool secret) {
  // The check has to come before the conversion, so FromUtf8 only sees text whose every character
  // has a byte in the code page.
  if (auto problem = TypedTextProblem(what, utf8, codec, secret)) throw Refusal(*problem);
  return codec.FromUtf8(utf8);
}

// Checks nothing itself, so the value must already have passed SettingValueProblem. Only the
// closing quote is added here; an opening one has to be part of the prefix.
std::string WrittenLine(Setting id, std::string_view value) {
  const ServerSetting& setting = TableRow(id);
  std::string line = setting.prefix;
  line += value;
  if (IsQuoted(setting.kind)) line += '"';
  return line;
}

}  // namespace vosk::servercfg

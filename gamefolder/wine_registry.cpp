#include "gamefolder/wine_registry.h"

#include <optional>

#include "gamefolder/codepage.h"
#include "gamefolder/installation.h"
#include "gamefolder/name_compare.h"

namespace vosk {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
constexpr unsigned kPlainText = 1;  // REG_SZ

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A character that is not ASCII, taken as UTF-8 when it is, else as the byte's own code.
char32_t DecodeRaw(std::string_view s, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const int length = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length > 0 && at + length <= s.size()) {
    char32_t ch = lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length && valid; ++k) {
      const auto next = static_cast<unsigned char>(s[at + k]);
      valid = (next & 0xC0) == 0x80;
      ch = (ch << 6) | (next & 0x3F);
    }
    if (valid) {
      at += length;
      return ch;
    }
  }
  ++at;
  return lead;
}

enum class Step { kChar, kDelimiter, kEnd };

// Reads the next character of a quoted name or string at s[at], undoing the file's escapes.
// kDelimiter at the unescaped `delimiter` (which is then passed), kEnd at the end of the line.
Step NextChar(std::string_view s, std::size_t& at, char delimiter, char32_t& ch) {
  if (at >= s.size()) return Step::kEnd;
  const char c = s[at];
  if (c == delimiter) {
    ++at;
    return Step::kDelimiter;
  }
  if (c != '\\') {
    if (static_cast<unsigned char>(c) < 0x80) {
      ++at;
      ch = static_cast<unsigned char>(c);
    } else {
      ch = DecodeRaw(s, at);
    }
    return Step::kChar;
  }
  if (++at >= s.size()) return Step::kEnd;
  const char e = s[at++];
  switch (e) {
    case 'a':
      ch = '\a';
      return Step::kChar;
    case 'b':
      ch = '\b';
      return Step::kChar;
    case 't':
      ch = '\t';
      return Step::kChar;
    case 'n':
      ch = '\n';
      return Step::kChar;
    case 'v':
      ch = '\v';
      return Step::kChar;
    case 'f':
      ch = '\f';
      return Step::kChar;
    case 'r':
      ch = '\r';
      return Step::kChar;
    case 'e':
      ch = 0x1B;
      return Step::kChar;
    case 'x': {
      ch = 0;
      int digits = 0;
      for (; digits < 4 && at < s.size() && HexDigit(s[at]) >= 0; ++digits) {
        ch = (ch << 4) | static_cast<char32_t>(HexDigit(s[at++]));
      }
      if (digits == 0) ch = 'x';
      return Step::kChar;
    }
    default:
      if (e >= '0' && e <= '7') {
        ch = static_cast<char32_t>(e - '0');
        for (int digits = 1; digits < 3 && at < s.size() && s[at] >= '0' && s[at] <= '7';
             ++digits) {
          ch = (ch << 3) | static_cast<char32_t>(s[at++] - '0');
        }
        return Step::kChar;
      }
      ch = static_cast<unsigned char>(e);  // "\\", "\"", "\]" and the like
      return Step::kChar;
  }
}

// A name as the reader compares it: each character lowered.
using FoldedName = std::u32string;

FoldedName Fold(std::string_view cp1252) {
  FoldedName out;
  out.reserve(cp1252.size());
  for (char c : cp1252) out += LowerUnicode(Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

// Whether the escaped name starting at line[at] and ending at `delimiter` equals `wanted`.
// Stops at the first difference, so most names cost a few characters.
bool NameEquals(std::string_view line, std::size_t at, char delimiter, const FoldedName& wanted,
                std::size_t* after = nullptr) {
  char32_t ch = 0;
  for (char32_t w : wanted) {
    if (NextChar(line, at, delimiter, ch) != Step::kChar || LowerUnicode(ch) != w) return false;
  }
  if (NextChar(line, at, delimiter, ch) != Step::kDelimiter) return false;
  if (after) *after = at;
  return true;
}

// UTF-16 units to the code page; a surrogate pair is one character, which it cannot hold.
std::string ToCp1252(const std::u32string& units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      ++i;
    }
    const int byte = UnicodeToCp1252(u);
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return CutAtNul(out);
}

std::string_view TrimLeft(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

// "(N):" after "str" or "hex": the type number (hexadecimal, as Wine writes it).
std::optional<unsigned> TypeSuffix(std::string_view& data) {
  if (data.starts_with(':')) {
    data.remove_prefix(1);
    return std::nullopt;
  }
  if (!data.starts_with('(')) return 0u;
  const std::size_t close = data.find(')');
  if (close == std::string_view::npos || close + 1 >= data.size() || data[close + 1] != ':' ||
      close == 1) {
    return 0u;
  }
  unsigned type = 0;
  for (std::size_t i = 1; i < close; ++i) {
    const int digit = HexDigit(data[i]);
    if (digit < 0) return 0u;
    type = type * 16 + static_cast<unsigned>(digit);
  }
  data.remove_prefix(close + 2);
  return type;
}

// Walks the text line by line.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  bool Next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(at_, end - at_);
    if (line.ends_with('\r')) line.remove_suffix(1);
    at_ = end + 1;
    return true;
  }

  // Moves to the next line that starts with "[" (a key line), without looking at the
  // lines between: '[' starts nothing else at the beginning of a line.
  void SkipToKeyLine() {
    while (at_ < text_.size() && text_[at_] != '[') {
      const std::size_t bracket = text_.find('[', at_);
      if (bracket == std::string_view::npos) {
        at_ = text_.size();
      } else if (text_[bracket - 1] == '\n') {
        at_ = bracket;
      } else {
        at_ = text_.find('\n', bracket);
        at_ = at_ == std::string_view::npos ? text_.size() : at_ + 1;
      }
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The text of the value whose data starts at `data`, or empty for another type. Hex data
// continues on the next lines while a line ends with "\".
std::string ParseData(std::string_view data, Lines& lines) {
  data = TrimLeft(data);
  unsigned type = 0;
  bool hex = false;
  if (data.starts_with('"')) {
    type = kPlainText;
  } else if (data.starts_with("str")) {
    data.remove_prefix(3);
    type = TypeSuffix(data).value_or(kPlainText);
  } else if (data.starts_with("hex")) {
    data.remove_prefix(3);
    type = TypeSuffix(data).value_or(3);  // REG_BINARY
    hex = true;
  } else {
    return {};  // dword: and anything unknown
  }
  if (type != kPlainText) return {};

  std::u32string units;
  if (!hex) {
    if (!data.starts_with('"')) return {};
    std::size_t at = 1;
    char32_t ch = 0;
    Step step;
    while ((step = NextChar(data, at, '"', ch)) == Step::kChar) units += ch;
    if (step != Step::kDelimiter) return {};  // no closing quote
    return ToCp1252(units);
  }

  // hex(1): UTF-16LE bytes.
  std::string bytes;
  for (;;) {
    int high = -1;
    bool more = false;
    for (char c : data) {
      const int digit = HexDigit(c);
      if (digit >= 0) {
        if (high < 0) {
          high = digit;
        } else {
          bytes += static_cast<char>(high * 16 + digit);
          high = -1;
        }
      } else if (c == '\\') {
        more = true;
        break;
      }
    }
    if (!more || !lines.Next(data)) break;
  }
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return ToCp1252(units);
}

// A wanted key name: folded for the exact comparison, and as lowered code page bytes for
// the quick one that most key lines end in.
struct WantedKey {
  FoldedName folded;
  std::string lowered;
};

enum class Match { kYes, kNo, kUnsure };

// Compares the key line's name with `wanted` as long as both are plain ASCII and the only
// escape is "\\"; anything else is left to the exact comparison.
Match QuickKeyMatch(std::string_view line, const std::string& wanted) {
  std::size_t at = 1;
  for (char w : wanted) {
    if (at >= line.size()) return Match::kNo;
    const char c = line[at];
    if (c == '\\') {
      if (w != '\\' || at + 1 >= line.size() || line[at + 1] != '\\') return Match::kUnsure;
      at += 2;
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(w) >= 0x80) {
      return Match::kUnsure;
    }
    if (c != w && !(c >= 'A' && c <= 'Z' && c + 0x20 == w)) return Match::kNo;
    ++at;
  }
  if (at >= line.size()) return Match::kNo;
  if (line[at] == ']') return Match::kYes;
  return line[at] == '\\' ? Match::kUnsure : Match::kNo;
}

bool KeyLineNames(std::string_view line, const WantedKey& wanted) {
  switch (QuickKeyMatch(line, wanted.lowered)) {
    case Match::kYes:
      return true;
    case Match::kNo:
      return false;
    case Match::kUnsure:
      return NameEquals(line, 1, ']', wanted.folded);
  }
  return false;
}

}  // namespace

std::string ReadFirstWineRegistryValue(std::string_view fileText,
                                       const std::vector<std::string>& keyPaths,
                                       std::string_view valueName) {
  if (!fileText.starts_with(kHeader)) return {};
  const std::size_t count = keyPaths.size();
  std::vector<WantedKey> keys;
  for (const std::string& key : keyPaths) keys.push_back({Fold(key), LowerCp1252(key)});
  const FoldedName value = Fold(valueName);

  std::vector<std::optional<std::string>> found(count);
  std::vector<bool> seen(count, false);  // the first block of a key counts
  std::size_t current = count;           // the wanted key whose block we are in, if any

  Lines lines(fileText);
  std::string_view line;
  for (;;) {
    if (current == count) lines.SkipToKeyLine();  // nothing wanted before the next key
    if (!lines.Next(line)) break;
    if (line.empty()) continue;
    if (line.front() == '[') {
      current = count;
      for (std::size_t i = 0; i < count; ++i) {
        if (!seen[i] && KeyLineNames(line, keys[i])) {
          current = i;
          seen[i] = true;
          break;
        }
      }
      continue;
    }
    if (found[current]) continue;
    std::size_t after = 0;
    if (line.front() == '@') {
      if (!value.empty()) continue;
      after = 1;
    } else if (line.front() != '"' || !NameEquals(line, 1, '"', value, &after)) {
      continue;
    }
    const std::string_view rest = TrimLeft(line.substr(after));
    if (!rest.starts_with('=')) continue;
    found[current] = ParseData(rest.substr(1), lines);
    if (current == 0 && !found[0]->empty()) return *found[0];
  }
  for (const auto& text : found) {
    if (text && !text->empty()) return *text;
  }
  return {};
}

std::string ReadWineRegistryValue(std::string_view fileText, std::string_view keyPath,
                                  std::string_view valueName) {
  return ReadFirstWineRegistryValue(fileText, {std::string(keyPath)}, valueName);
}

std::vector<std::string> WineLookupOrder(std::string_view keyPath) {
  constexpr std::string_view kSoftware = "software\\";
  if (keyPath.size() > kSoftware.size() &&
      EqualsNoCase(keyPath.substr(0, kSoftware.size()), kSoftware) &&
      !EqualsNoCase(keyPath.substr(kSoftware.size(), 12), "wow6432node\\")) {
    std::string wow(keyPath.substr(0, kSoftware.size()));
    wow += "Wow6432Node\\";
    wow += keyPath.substr(kSoftware.size());
    return {wow, std::string(keyPath)};
  }
  return {std::string(keyPath)};
}

}  // namespace vosk

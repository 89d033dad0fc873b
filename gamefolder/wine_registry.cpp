#include "gamefolder/wine_registry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

// The one-letter escapes of quoted names and strings, as Wine writes them: the character each
// letter stands for, 0 for a letter that is no such escape.
constexpr std::array<char32_t, 128> kLetterEscapes = [] {
  std::array<char32_t, 128> table{};
  const std::pair<char, char32_t> escapes[] = {
      {'a', U'\a'}, {'b', U'\b'}, {'t', U'\t'}, {'n', U'\n'},
      {'v', U'\v'}, {'f', U'\f'}, {'r', U'\r'}, {'e', 0x1B},
  };
  for (const auto& [letter, ch] : escapes) table[static_cast<unsigned char>(letter)] = ch;
  return table;
}();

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
  const auto e = static_cast<unsigned char>(s[at++]);
  if (e < kLetterEscapes.size() && kLetterEscapes[e] != 0) {
    ch = kLetterEscapes[e];
  } else if (e == 'x') {
    ch = 0;
    int digits = 0;
    for (; digits < 4 && at < s.size() && HexDigit(s[at]) >= 0; ++digits) {
      ch = (ch << 4) | static_cast<char32_t>(HexDigit(s[at++]));
    }
    if (digits == 0) ch = 'x';
  } else if (e >= '0' && e <= '7') {
    ch = static_cast<char32_t>(e - '0');
    for (int digits = 1; digits < 3 && at < s.size() && s[at] >= '0' && s[at] <= '7'; ++digits) {
      ch = (ch << 3) | static_cast<char32_t>(s[at++] - '0');
    }
  } else {
    ch = e;  // "\\", "\"", "\]" and the like
  }
  return Step::kChar;
}

// A name as the reader compares it: each character lowered.
using FoldedName = std::u32string;

// Names are folded in Windows-1252: the file escapes every character beyond ASCII, and the
// prefix's own code page is read in the same pass.
FoldedName Fold(std::string_view bytes) {
  const Codec& codec = RequireCodec(kDefaultCodePage);
  FoldedName out;
  out.reserve(bytes.size());
  for (char c : bytes) out += LowerUnicode(codec.ToUnicode(static_cast<unsigned char>(c)));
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

// UTF-16 units to the code page, as the registry's "A" calls give them: a character the code
// page cannot hold becomes '?', a surrogate pair is one such character.
std::string ToCodePage(const std::u32string& units, const Codec& codec) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      ++i;
    }
    const int byte = codec.FromUnicode(u);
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

// Adds the line's hex byte pairs to `bytes`; true when a "\" says the data goes on on the
// next line.
bool AddHexLine(std::string_view line, std::string& bytes) {
  int high = -1;
  for (char c : line) {
    const int digit = HexDigit(c);
    if (digit >= 0) {
      if (high < 0) {
        high = digit;
      } else {
        bytes += static_cast<char>(high * 16 + digit);
        high = -1;
      }
    } else if (c == '\\') {
      return true;
    }
  }
  return false;
}

// hex(1) data: UTF-16LE.
std::u32string HexText(std::string_view bytes) {
  std::u32string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return units;
}

// The offset of the first byte that differs in two words loaded from memory.
std::size_t FirstDifferentByte(std::uint64_t diff) {
  const int bit =
      std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
  return static_cast<std::size_t>(bit / 8);
}

}  // namespace

std::optional<WineRegistryLookup::QuickKey> WineRegistryLookup::QuickKey::For(
    std::string_view name) {
  QuickKey key;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    key.escaped += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
    if (c == '\\') key.escaped += c;
  }
  for (std::size_t at = 0; at < key.escaped.size(); at += 8) {
    char bytes[8] = {};
    char letters[8] = {};
    char used[8] = {};
    for (std::size_t i = 0; i < 8 && at + i < key.escaped.size(); ++i) {
      const char c = key.escaped[at + i];
      bytes[i] = c;
      letters[i] = c >= 'a' && c <= 'z' ? 0x20 : 0;
      used[i] = '\xFF';
    }
    Word word;
    std::memcpy(&word.bytes, bytes, 8);
    std::memcpy(&word.letters, letters, 8);
    std::memcpy(&word.used, used, 8);
    key.words.push_back(word);
  }
  if (key.words.empty()) return std::nullopt;
  return key;
}

// Only the first difference decides: where it is a plain ASCII byte, or the line ends the name
// early or late, the names differ. A backslash, a byte outside ASCII, or another escape inside a
// doubled backslash may spell the same character another way, and is left to the exact
// comparison.
bool WineRegistryLookup::QuickKey::SurelyNotFrom(const char* name, std::size_t same) const {
  const char c = name[same];
  if (same == escaped.size()) return c != ']';  // anything else makes the name longer
  if (c == '\\' || static_cast<unsigned char>(c) >= 0x80) return false;
  if (escaped[same] != '\\') return true;
  std::size_t run = 0;  // backslashes before, to tell the second of a pair
  while (run < same && escaped[same - 1 - run] == '\\') ++run;
  return run % 2 == 0;
}

WineRegistryLookup::WineRegistryLookup(const std::vector<std::string>& keyPaths,
                                       std::string_view valueName) {
  Add(keyPaths, valueName);
}

std::size_t WineRegistryLookup::Add(const std::vector<std::string>& keyPaths,
                                    std::string_view valueName) {
  const std::size_t lookup = values_.size();
  values_.push_back(Fold(valueName));
  for (const std::string& key : keyPaths) {
    keys_.push_back({Fold(key), QuickKey::For(key), lookup});
    if (keys_.back().quick) {
      reach_ = std::max(reach_, keys_.back().quick->words.size() * 8 + 1);
    }
    pending_.push_back(keys_.size() - 1);
  }
  found_.resize(keys_.size());
  types_.resize(keys_.size());
  current_ = keys_.size();
  QuickPending();
  return lookup;
}

void WineRegistryLookup::QuickPending() {
  quickWords_.clear();
  quickSpans_.clear();
  allQuick_ = true;
  for (const std::size_t i : pending_) {
    const std::optional<QuickKey>& quick = keys_[i].quick;
    if (!quick) {
      allQuick_ = false;
      continue;
    }
    QuickSpan span;
    span.first = quickWords_.size();
    span.count = quick->words.size();
    span.escaped = quick->escaped.data();
    span.size = quick->escaped.size();
    span.key = &*quick;
    quickSpans_.push_back(span);
    quickWords_.insert(quickWords_.end(), quick->words.begin(), quick->words.end());
  }
  if (quickSpans_.empty()) return;
  // Against the first key (the lead) a line is compared first. What the others make of a line
  // follows in part from that: up to the words they share with the lead, their comparison is
  // the lead's; past them, the line holds the lead's bytes there (but for the case of its
  // letters), which decide once for all lines. Keys below one root share words; the others
  // mostly differ within the first.
  const QuickSpan& lead = quickSpans_[0];
  const QuickKey::Word* leadWords = quickWords_.data() + lead.first;
  for (std::size_t k = 1; k < quickSpans_.size(); ++k) {
    QuickSpan& span = quickSpans_[k];
    const QuickKey::Word* words = quickWords_.data() + span.first;
    std::size_t shared = 0;
    while (shared < lead.count && shared < span.count && words[shared].used == ~std::uint64_t{0} &&
           words[shared].bytes == leadWords[shared].bytes &&
           words[shared].letters == leadWords[shared].letters &&
           leadWords[shared].used == ~std::uint64_t{0}) {
      ++shared;
    }
    span.shared = shared;
    if (shared >= lead.count || shared >= span.count ||
        leadWords[shared].used != ~std::uint64_t{0}) {
      continue;
    }
    span.memo = true;
    const std::uint64_t diff =
        ((leadWords[shared].bytes | words[shared].letters) ^ words[shared].bytes) &
        words[shared].used;
    const std::size_t same = diff ? shared * 8 + FirstDifferentByte(diff) : span.size;
    span.decided = same < (shared + 1) * 8 && span.key->SurelyNotFrom(lead.escaped, same);
  }
}

bool WineRegistryLookup::Skipping() const {
  return !inHex_ && (current_ == keys_.size() || found_[current_]);
}

bool WineRegistryLookup::Feed(std::string_view piece) {
  if (done_) return false;
  if (!headChecked_) {
    const std::string_view start = piece.substr(0, kHeader.size() - head_.size());
    head_ += start;
    if (head_.size() < kHeader.size()) return true;
    headChecked_ = true;
    if (head_ != kHeader) {
      done_ = true;
      return false;
    }
    Scan(head_);
    piece.remove_prefix(start.size());
  }
  Scan(piece);
  return !done_;
}

// A capital letter gains 0x20 where the key has a small one; nothing else can match there.
inline std::size_t WineRegistryLookup::QuickKey::FirstDifference(const char* name,
                                                                 const Word* words, std::size_t at,
                                                                 std::size_t count,
                                                                 std::size_t size) {
  for (; at < count; ++at) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, name + at * 8, 8);
    const std::uint64_t diff = ((bytes | words[at].letters) ^ words[at].bytes) & words[at].used;
    if (diff != 0) return at * 8 + FirstDifferentByte(diff);
  }
  return size;
}

inline bool WineRegistryLookup::NamesNoWantedKey(std::string_view text) const {
  if (text.size() <= reach_ || !allQuick_) return false;
  const char* name = text.data() + 1;
  std::size_t lead = 0;  // the words the line shares with the lead
  for (const QuickSpan& span : quickSpans_) {
    const QuickKey::Word* words = quickWords_.data() + span.first;
    std::size_t at = 0;
    if (&span != quickSpans_.data() && span.memo) {
      if (lead < span.shared) continue;  // the lead's answer
      if (lead > span.shared) {
        if (span.decided) continue;
        return false;
      }
      at = span.shared;
    }
    const std::size_t same = QuickKey::FirstDifference(name, words, at, span.count, span.size);
    if (&span == quickSpans_.data()) lead = same / 8;
    // SurelyNotFrom, its common cases first.
    const auto c = static_cast<unsigned char>(name[same]);
    if (same == span.size) {
      if (c == ']') return false;
    } else if (c == '\\' || c >= 0x80) {
      return false;
    } else if (span.escaped[same] == '\\' && !span.key->SurelyNotFrom(name, same)) {
      return false;
    }
  }
  return true;
}

void WineRegistryLookup::Scan(std::string_view piece) {
  std::size_t at = 0;
  bool lineStart = atLineStart_;
  while (at < piece.size() && !done_) {
    if (skippingLine_) {
      const std::size_t end = piece.find('\n', at);
      if (end == std::string_view::npos) {
        atLineStart_ = false;
        return;
      }
      skippingLine_ = false;
      at = end + 1;
      lineStart = true;
      continue;
    }
    if (partial_) {
      const std::size_t end = piece.find('\n', at);
      const std::size_t more = (end == std::string_view::npos ? piece.size() : end) - at;
      if (carry_.size() + more > kMaxRegistryLine) {
        SkipOverlongLine();
        continue;
      }
      if (end == std::string_view::npos) {
        carry_ += piece.substr(at);
        atLineStart_ = false;
        return;
      }
      carry_ += piece.substr(at, end - at);
      partial_ = false;
      at = end + 1;
      lineStart = true;
      Line(carry_);
      carry_.clear();
      continue;
    }
    if (Skipping()) {
      // Nothing wanted before the next key line, and '[' starts nothing else at the beginning
      // of a line: look at no other line, and at most key lines only as far as the quick
      // comparison reaches.
      std::size_t bracket = at;
      for (;; ++bracket) {
        bracket = piece.find('[', bracket);
        if (bracket == std::string_view::npos) {
          atLineStart_ = piece.back() == '\n';
          return;
        }
        if (!(bracket == at ? lineStart : piece[bracket - 1] == '\n')) continue;
        if (!NamesNoWantedKey(piece.substr(bracket))) break;
        current_ = keys_.size();  // a key line of no wanted key ends the block we were in
      }
      at = bracket;
    }
    const std::size_t end = piece.find('\n', at);
    const std::size_t length = (end == std::string_view::npos ? piece.size() : end) - at;
    if (length > kMaxRegistryLine) {
      SkipOverlongLine();
      continue;
    }
    if (end == std::string_view::npos) {
      carry_.assign(piece.substr(at));
      partial_ = true;
      atLineStart_ = false;
      return;
    }
    Line(piece.substr(at, end - at));
    at = end + 1;
    lineStart = true;
  }
  atLineStart_ = lineStart;
}

// The line being read is too long: it goes unread up to its end, as if it were not there (hex
// data it continued is dropped with it).
void WineRegistryLookup::SkipOverlongLine() {
  ++overlongLinesSkipped_;
  std::string().swap(carry_);
  partial_ = false;
  skippingLine_ = true;
  if (inHex_) {
    inHex_ = false;
    std::string().swap(hexBytes_);
  }
}

void WineRegistryLookup::Line(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (inHex_) {
    HexLine(line);
    return;
  }
  if (line.empty()) return;
  if (line.front() == '[') {
    KeyLine(line);
    return;
  }
  if (Skipping()) return;
  const FoldedName& value = values_[keys_[current_].lookup];
  std::size_t after = 0;
  if (line.front() == '@') {
    if (!value.empty()) return;
    after = 1;
  } else if (line.front() != '"' || !NameEquals(line, 1, '"', value, &after)) {
    return;
  }
  const std::string_view rest = TrimLeft(line.substr(after));
  if (rest.starts_with('=')) ValueData(rest.substr(1));
}

void WineRegistryLookup::KeyLine(std::string_view line) {
  current_ = keys_.size();
  for (auto i = pending_.begin(); i != pending_.end(); ++i) {
    if (NameEquals(line, 1, ']', keys_[*i].folded)) {
      current_ = *i;
      pending_.erase(i);  // the first block of a key counts
      QuickPending();
      return;
    }
  }
}

// The data of the wanted value: its text, or empty for another type. Hex data goes on on the
// next lines while a line ends with "\".
void WineRegistryLookup::ValueData(std::string_view data) {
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
  } else if (data.starts_with("dword:")) {
    type = 4;  // REG_DWORD
  }
  // dword: and anything unknown hold no text.
  if (type != kPlainText) {
    types_[current_] = type;
    return Found({});
  }

  if (hex) {
    hexBytes_.clear();
    inHex_ = true;
    HexLine(data);
    return;
  }
  if (!data.starts_with('"')) return Found({});
  std::u32string units;
  std::size_t at = 1;
  char32_t ch = 0;
  Step step;
  while ((step = NextChar(data, at, '"', ch)) == Step::kChar) units += ch;
  if (step != Step::kDelimiter) return Found({});  // no closing quote
  Found(std::move(units));
}

void WineRegistryLookup::HexLine(std::string_view line) {
  if (hexDropped_) hexBytes_.clear();  // past the limit: the lines are read, not kept
  const bool more = AddHexLine(line, hexBytes_);
  if (!hexDropped_ && hexBytes_.size() > kMaxRegistryLine) {
    // Data over many lines is one line of the value: as long, it is skipped as one.
    ++overlongLinesSkipped_;
    hexDropped_ = true;
    std::string().swap(hexBytes_);
  }
  if (more) return;
  inHex_ = false;
  if (hexDropped_) {
    hexDropped_ = false;
    return;
  }
  Found(HexText(hexBytes_));
}

void WineRegistryLookup::Found(std::u32string units) {
  found_[current_] = std::move(units);
  bool all = true;
  for (std::size_t lookup = 0; lookup < values_.size(); ++lookup) {
    if (!Settled(lookup)) {
      all = false;
    } else if (lookup == keys_[current_].lookup) {
      // Its other keys can change nothing now: no line needs comparing with them.
      std::erase_if(pending_, [&](std::size_t i) { return keys_[i].lookup == lookup; });
      QuickPending();
    }
  }
  done_ = all;
}

// A lookup's first key with a value is the answer; a later one's must wait for the keys before
// it, unless their blocks have passed without one.
bool WineRegistryLookup::Settled(std::size_t lookup) const {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].lookup != lookup) continue;
    if (found_[i]) {
      if (!found_[i]->empty() && (*found_[i])[0] != 0) return true;  // no text before a NUL
      continue;
    }
    const bool passed =
        i != current_ && std::find(pending_.begin(), pending_.end(), i) == pending_.end();
    if (!passed) return false;
  }
  return true;
}

std::string WineRegistryLookup::Finish() {
  if (headChecked_ && !done_) {
    if (partial_) {
      partial_ = false;
      Line(carry_);  // the last line, with no line end
    }
    if (inHex_) {  // the data's last line said it went on
      inHex_ = false;
      if (!hexDropped_) Found(HexText(hexBytes_));
    }
  }
  finished_ = true;
  return Value(0, RequireCodec(kDefaultCodePage));
}

unsigned WineRegistryLookup::OtherType(std::size_t lookup) const {
  if (!headChecked_ || !finished_) return 0;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].lookup != lookup || !found_[i]) continue;
    if (types_[i] != 0) return types_[i];
    if (!found_[i]->empty() && (*found_[i])[0] != 0) return 0;
  }
  return 0;
}

std::string WineRegistryLookup::Value(std::size_t lookup, const Codec& codec) const {
  if (!headChecked_ || !finished_) return {};
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].lookup != lookup || !found_[i]) continue;
    std::string text = ToCodePage(*found_[i], codec);
    if (!text.empty()) return text;
  }
  return {};
}

std::string ReadFirstWineRegistryValue(std::string_view fileText,
                                       const std::vector<std::string>& keyPaths,
                                       std::string_view valueName) {
  WineRegistryLookup lookup(keyPaths, valueName);
  lookup.Feed(fileText);
  return lookup.Finish();
}

std::string ReadWineRegistryValue(std::string_view fileText, std::string_view keyPath,
                                  std::string_view valueName) {
  return ReadFirstWineRegistryValue(fileText, {std::string(keyPath)}, valueName);
}

std::string RegistryTypeName(unsigned type) {
  static constexpr const char* kNames[] = {"REG_NONE",
                                           "REG_SZ",
                                           "REG_EXPAND_SZ",
                                           "REG_BINARY",
                                           "REG_DWORD",
                                           "REG_DWORD_BIG_ENDIAN",
                                           "REG_LINK",
                                           "REG_MULTI_SZ",
                                           "REG_RESOURCE_LIST",
                                           "REG_FULL_RESOURCE_DESCRIPTOR",
                                           "REG_RESOURCE_REQUIREMENTS_LIST",
                                           "REG_QWORD"};
  if (type < std::size(kNames)) return kNames[type];
  return "type " + std::to_string(type);
}

std::vector<std::string> WineLookupOrder(std::string_view keyPath) {
  constexpr std::string_view kSoftware = "software\\";
  if (keyPath.size() > kSoftware.size() &&
      EqualsNoCase(keyPath.substr(0, kSoftware.size()), kSoftware,
                   RequireCodec(kDefaultCodePage)) &&
      !EqualsNoCase(keyPath.substr(kSoftware.size(), 12), "wow6432node\\",
                    RequireCodec(kDefaultCodePage))) {
    std::string wow(keyPath.substr(0, kSoftware.size()));
    wow += "Wow6432Node\\";
    wow += keyPath.substr(kSoftware.size());
    return {wow, std::string(keyPath)};
  }
  return {std::string(keyPath)};
}

}  // namespace vosk

// The system.reg reader.
//
// Two kinds of input. A well-formed registry built from the fuzz bytes (keys and values in any
// case, every escape Wine's format allows, plain and other types, hex data over several
// lines), where the reader must give exactly what a plain model of the file gives, and give it
// again with unrelated keys put before and after. And any bytes at all. For both:
// - fed in pieces of any sizes (each piece in a buffer of its own size, so a read past a
//   piece is seen) the lookup gives what the whole text gives;
// - once Feed says the answer is known, the text up to there gives the same answer;
// - ReadFirstWineRegistryValue gives the first non-empty of ReadWineRegistryValue of its keys;
// - a value holds no NUL.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "gamefolder/codepage.h"
#include "gamefolder/wine_registry.h"

namespace {

using vosk::fuzz::ExactBuffer;
using vosk::fuzz::Shown;

constexpr std::string_view kHeader = "WINE REGISTRY Version 2\n";

// The keys looked up, in the code page.
constexpr const char* kWantedKeys[] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vosk.exe", "Software\\Game",
    "Software\\\xC9quipe\\Vosk",  // not ASCII: no quick comparison
    "System\\Vosk",               // no 32-bit view
};
constexpr const char* kValueNames[] = {"Path", "", "\xC9tat", "p"};

std::u32string FromCp1252(std::string_view text) {
  std::u32string out;
  for (char c : text) out += vosk::Cp1252ToUnicode(static_cast<unsigned char>(c));
  return out;
}

char32_t Lower(char32_t ch) {
  if ((ch >= U'A' && ch <= U'Z') || ch == 0xC9) return ch + 0x20;
  return ch;
}

bool SameName(std::u32string_view a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// What the reader gives for characters: each one byte of the code page or '?', cut at a NUL.
std::string ToCp1252(std::u32string_view chars) {
  std::string out;
  for (char32_t ch : chars) {
    const int byte = vosk::UnicodeToCp1252(ch);
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out.substr(0, out.find('\0'));
}

std::string Hex(unsigned value, int digits, bool capitals) {
  char text[16];
  std::snprintf(text, sizeof text, capitals ? "%0*X" : "%0*x", digits, value);
  return text;
}

// Writes a registry text from the fuzz bytes and keeps the model's answer.
class RegistryWriter {
 public:
  RegistryWriter(FuzzedDataProvider& in, std::vector<std::u32string> wanted, std::u32string value)
      : in_(in),
        wanted_(std::move(wanted)),
        value_(std::move(value)),
        found_(wanted_.size()),
        seen_(wanted_.size(), false) {}

  std::string Blocks(int count, bool wantedToo) {
    std::string text;
    for (int i = 0; i < count && in_.remaining_bytes() > 0; ++i) text += Block(wantedToo);
    return text;
  }

  // The first non-empty value of the wanted keys' first blocks.
  std::string Answer() const {
    for (const std::string& text : found_) {
      if (!text.empty()) return text;
    }
    return {};
  }

 private:
  std::string End() { return in_.ConsumeIntegralInRange(0, 3) == 0 ? "\r\n" : "\n"; }

  // One character of a quoted name or string, spelled in one of the ways the format allows.
  std::string Spell(char32_t ch, char delimiter) {
    const int way = in_.ConsumeIntegralInRange(0, 3);
    if (ch >= 0x10000) {  // a raw UTF-8 character or a pair of escapes
      if (way == 0) {
        const char32_t v = ch - 0x10000;
        return "\\x" + Hex(0xD800 + (v >> 10), 4, false) + "\\x" +
               Hex(0xDC00 + (v & 0x3FF), 4, false);
      }
      std::string raw;
      vosk::AppendUtf8(raw, ch);
      return raw;
    }
    if (way == 0) return "\\x" + Hex(ch, 4, in_.ConsumeBool());
    if (way == 1 && ch < 0x200) return "\\" + OctalOf(ch);
    static constexpr std::pair<char32_t, char> kLetters[] = {
        {U'\a', 'a'}, {U'\b', 'b'}, {U'\t', 't'}, {U'\n', 'n'},
        {U'\v', 'v'}, {U'\f', 'f'}, {U'\r', 'r'}, {0x1B, 'e'},
    };
    for (const auto& [letter, escape] : kLetters) {
      if (ch == letter) return std::string("\\") + escape;
    }
    if (ch == U'\\' || ch == static_cast<char32_t>(delimiter) || ch == U'"') {
      return std::string("\\") + static_cast<char>(ch);
    }
    if (ch < 0x20 || (ch >= 0xD800 && ch <= 0xDFFF)) return "\\x" + Hex(ch, 4, false);
    if (ch >= 0x80) {
      std::string raw;
      vosk::AppendUtf8(raw, ch);
      return raw;
    }
    // A printable character, as it is or escaped where the escape means the character itself.
    const char c = static_cast<char>(ch);
    const bool plainEscape = !(c >= '0' && c <= '7') && c != 'x' && c != 'a' && c != 'b' &&
                             c != 't' && c != 'n' && c != 'v' && c != 'f' && c != 'r' && c != 'e';
    return way == 2 && plainEscape ? std::string("\\") + c : std::string(1, c);
  }

  static std::string OctalOf(char32_t ch) {
    char text[8];
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(ch));
    return text;
  }

  std::string Quoted(std::u32string_view chars, char delimiter) {
    std::string out;
    for (char32_t ch : chars) out += Spell(ch, delimiter);
    return out;
  }

  // A name in the other case here and there.
  std::u32string Recase(std::u32string name) {
    for (char32_t& ch : name) {
      if (in_.ConsumeBool()) continue;
      if ((ch >= U'a' && ch <= U'z') || ch == 0xE9) {
        ch -= 0x20;
      } else if ((ch >= U'A' && ch <= U'Z') || ch == 0xC9) {
        ch += 0x20;
      }
    }
    return name;
  }

  std::u32string Chars(std::size_t most) {
    static constexpr char32_t kSome[] = {U'C',   U':',    U'\\',  U'"', U' ',  0xE9, 0x20AC, 0x81,
                                         0x4E2D, 0x1F600, 0xDC00, 0,    U'\n', U']', U'x',   U'7'};
    std::u32string chars;
    const std::size_t count = in_.ConsumeIntegralInRange<std::size_t>(0, most);
    for (std::size_t i = 0; i < count && in_.remaining_bytes() > 0; ++i) {
      if (in_.ConsumeBool()) {
        chars += static_cast<char32_t>(in_.ConsumeIntegralInRange(0x20, 0x7E));
      } else {
        chars += kSome[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kSome) - 1)];
      }
    }
    return chars;
  }

  std::u32string KeyName(bool wantedToo) {
    const std::u32string& first = wanted_[0];
    switch (in_.ConsumeIntegralInRange(0, wantedToo ? 6 : 3)) {
      case 0:
        return first + U"x";
      case 1:
        return first.substr(0, first.rfind(U'\\'));
      case 2:
        return U"Software\\Other";
      case 3:
        return Chars(8);
      default:
        return wanted_[in_.ConsumeIntegralInRange<std::size_t>(0, wanted_.size() - 1)];
    }
  }

  std::u32string ValueName(bool* isDefault) {
    *isDefault = false;
    switch (in_.ConsumeIntegralInRange(0, 4)) {
      case 0:
        *isDefault = true;
        return U"";
      case 1:
        return value_ + U"x";
      case 2:
        return Chars(4);
      default:
        return value_;
    }
  }

  // The data of a value line, and the text the reader takes from it ("" for another type).
  std::string Data(std::u32string& text) {
    const std::u32string chars = Chars(20);
    switch (in_.ConsumeIntegralInRange(0, 7)) {
      case 0:
        text = chars;
        return "str:\"" + Quoted(chars, '"') + "\"";
      case 1:
        text = chars;
        return "str(1):\"" + Quoted(chars, '"') + "\"";
      case 2:
        return "str(2):\"" + Quoted(chars, '"') + "\"";
      case 3:
        return "dword:" + Hex(in_.ConsumeIntegral<std::uint32_t>(), 8, false);
      case 4:
      case 5: {
        const bool plain = in_.ConsumeIntegralInRange(0, 3) != 0;
        if (plain) text = chars;
        std::string out = plain ? "hex(1):" : "hex(2):";
        std::u16string units;
        for (char32_t ch : chars) {
          if (ch >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
          } else {
            units += static_cast<char16_t>(ch);
          }
        }
        units += u'\0';
        bool firstByte = true;
        for (char16_t unit : units) {
          for (unsigned byte : {unit & 0xFFu, unsigned(unit) >> 8}) {
            if (!firstByte) {
              out += ',';
              if (in_.ConsumeIntegralInRange(0, 7) == 0) out += "\\" + End() + "  ";
            }
            firstByte = false;
            out += Hex(byte, 2, in_.ConsumeIntegralInRange(0, 7) == 0);
          }
        }
        return out;
      }
      default:
        text = chars;
        return "\"" + Quoted(chars, '"') + "\"";
    }
  }

  std::string Block(bool wantedToo) {
    const std::u32string name = KeyName(wantedToo);
    std::size_t key = wanted_.size();
    for (std::size_t i = 0; i < wanted_.size() && key == wanted_.size(); ++i) {
      if (SameName(name, wanted_[i])) key = i;
    }
    const bool counts = key < wanted_.size() && !seen_[key];  // the first block of a key counts
    if (key < wanted_.size()) seen_[key] = true;
    bool valueSeen = false;

    std::string text = End() + "[" + Quoted(Recase(name), ']') + "]";
    if (in_.ConsumeBool()) text += " 1703001234";
    text += End();
    if (in_.ConsumeBool()) text += "#time=1da3c0a7b8e9f12" + End();
    const int values = in_.ConsumeIntegralInRange(0, 4);
    for (int v = 0; v < values && in_.remaining_bytes() > 0; ++v) {
      bool isDefault = false;
      const std::u32string valueName = ValueName(&isDefault);
      std::u32string chars;
      const std::string data = Data(chars);
      text += isDefault ? "@" : "\"" + Quoted(Recase(valueName), '"') + "\"";
      if (in_.ConsumeIntegralInRange(0, 7) == 0) text += " ";
      text += "=";
      if (in_.ConsumeIntegralInRange(0, 7) == 0) text += "\t";
      text += data + End();
      // A quoted empty name is the default value too, as "@" is.
      const bool matches = value_.empty() ? isDefault || valueName.empty()
                                          : !isDefault && SameName(valueName, value_);
      if (counts && matches && !valueSeen) {
        valueSeen = true;
        found_[key] = ToCp1252(chars);
      }
    }
    return text;
  }

  FuzzedDataProvider& in_;
  std::vector<std::u32string> wanted_;
  std::u32string value_;
  std::vector<std::string> found_;
  std::vector<bool> seen_;
};

// The lookup fed in pieces; `known` gets the bytes fed when Feed said the answer was known.
std::string InPieces(std::string_view text, const std::vector<std::string>& keys,
                     std::string_view value, FuzzedDataProvider& in, std::size_t* known) {
  vosk::WineRegistryLookup lookup(keys, value);
  *known = std::string_view::npos;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t size = in.ConsumeIntegralInRange<std::size_t>(1, in.ConsumeBool() ? 9 : 300);
    const ExactBuffer piece(text.substr(at, size));
    at += piece.view().size();
    if (!lookup.Feed(piece.view())) {
      *known = at;
      break;
    }
  }
  return lookup.Finish();
}

void CheckText(std::string_view bytes, const std::vector<std::string>& keys, std::string_view value,
               FuzzedDataProvider& in, const std::string* expected) {
  const ExactBuffer buffer(bytes);
  const std::string_view text = buffer.view();
  const std::string whole = vosk::ReadFirstWineRegistryValue(text, keys, value);
  const auto detail = [&] {
    std::string out = "keys";
    for (const std::string& key : keys) out += " " + Shown(key);
    return out + ", value " + Shown(value) + " in " + Shown(text) + " gives " + Shown(whole);
  };

  if (expected) FUZZ_CHECK(whole == *expected, detail() + ", model " + Shown(*expected));
  FUZZ_CHECK(whole.find('\0') == std::string::npos, detail());

  std::string first;
  for (const std::string& key : keys) {
    const std::string alone = vosk::ReadWineRegistryValue(text, key, value);
    if (first.empty()) first = alone;
  }
  FUZZ_CHECK(whole == first, detail() + ", key by key " + Shown(first));

  std::size_t known = 0;
  const std::string pieces = InPieces(text, keys, value, in, &known);
  FUZZ_CHECK(pieces == whole, detail() + ", in pieces " + Shown(pieces));
  if (known != std::string_view::npos) {
    const ExactBuffer head(text.substr(0, known));
    const std::string upToKnown = vosk::ReadFirstWineRegistryValue(head.view(), keys, value);
    FUZZ_CHECK(upToKnown == whole, detail() + ", known after " + std::to_string(known) +
                                       " bytes, which give " + Shown(upToKnown));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string wantedKey = kWantedKeys[in.ConsumeIntegralInRange<std::size_t>(0, 3)];
  const std::string valueName = kValueNames[in.ConsumeIntegralInRange<std::size_t>(0, 3)];
  const std::vector<std::string> keys =
      in.ConsumeBool() ? vosk::WineLookupOrder(wantedKey) : std::vector<std::string>{wantedKey};

  if (in.ConsumeBool()) {
    std::string text = in.ConsumeBool() ? std::string(kHeader) : std::string();
    text += in.ConsumeRandomLengthString(4096);
    CheckText(text, keys, valueName, in, nullptr);
    return 0;
  }

  std::vector<std::u32string> wanted;
  for (const std::string& key : keys) wanted.push_back(FromCp1252(key));
  RegistryWriter writer(in, wanted, FromCp1252(valueName));
  const std::string head = std::string(kHeader) + ";; All keys relative to \\\\Machine\n";
  const std::string body = writer.Blocks(in.ConsumeIntegralInRange(0, 8), true);
  const std::string expected = writer.Answer();
  CheckText(head + body, keys, valueName, in, &expected);
  // Keys of no interest before and after change nothing.
  const std::string before = writer.Blocks(in.ConsumeIntegralInRange(0, 3), false);
  const std::string after = writer.Blocks(in.ConsumeIntegralInRange(1, 3), false);
  CheckText(head + before + body + after, keys, valueName, in, &expected);
  return 0;
}

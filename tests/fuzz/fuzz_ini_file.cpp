// The INI reader and writer (readin.ini outside Windows).
//
// For a section, key and value of one line each (no CR, LF or NUL; a key with a name, without
// "=" and not starting with "["):
// - in any file without a byte-order mark, NUL bytes too, the written file is exactly what a
//   plain reference predicts: every line of the other sections (and of the other keys) as it
//   was, trimmed and ended CR LF, blank lines dropped; the key's line replaced, or added (its
//   name trimmed, as the section's is) at the end of its section, or the section added at the
//   end; and the file unchanged when the key already held the value;
// - in any file without NUL bytes, a write then a read gives the value as the reader gives
//   values: trimmed, one pair of surrounding quotes removed, at most size - 1 characters; names
//   match without regard to case;
// - writing the same again changes no byte (the key then holds exactly the value), unless the
//   value ends in blanks the reader trims; it still reads the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "gamefolder/ini_file.h"
#include "gamefolder/text.h"

namespace {

using vosk::fuzz::Shown;

bool IsBlank(char c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == ' ';
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}
std::string_view Trim(std::string_view s) {
  return TrimRight(TrimLeft(s));
}
std::string_view CutAtNul(std::string_view s) {
  return s.substr(0, s.find('\0'));
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (vosk::FoldCase(a[i], vosk::RequireCodec(1252)) !=
        vosk::FoldCase(b[i], vosk::RequireCodec(1252)))
      return false;
  }
  return true;
}

// A line of the file as the writer writes it back.
struct Line {
  bool header = false;
  std::string name;
  std::optional<std::string> value;

  std::string Text() const {
    if (header) return name.empty() ? std::string() : "[" + name + "]\r\n";
    return name + (value ? "=" + *value : "") + "\r\n";
  }
};

// The file's lines in the code page: blank ones dropped, each trimmed; "[name]" up to the last
// "]"; names and values cut at a NUL; a nameless key ("=x") right after a key whose name is
// empty is dropped.
std::vector<Line> Lines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t stop = text.find_first_of("\r\n");
    const std::string_view line = Trim(text.substr(0, stop));
    text.remove_prefix(stop == std::string_view::npos ? text.size() : stop + 1);
    if (line.empty()) continue;
    const std::size_t close = line.rfind(']');
    if (line.front() == '[' && close != std::string_view::npos) {
      lines.push_back({true, std::string(CutAtNul(Trim(line.substr(1, close - 1)))), {}});
      continue;
    }
    const std::size_t equals = line.find('=');
    const std::string_view name = TrimRight(line.substr(0, equals));
    if (name.empty() && !lines.empty() && !lines.back().header && lines.back().name.empty()) {
      continue;
    }
    Line key{false, std::string(CutAtNul(name)), std::nullopt};
    if (equals != std::string_view::npos) key.value = CutAtNul(TrimLeft(line.substr(equals + 1)));
    lines.push_back(std::move(key));
  }
  return lines;
}

// What the write of `key` = `value` in `section` leaves, for a file without a byte-order mark.
std::string ExpectedWrite(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view value) {
  std::vector<Line> lines = Lines(file);
  const std::string newValue(TrimLeft(value));
  // The section's first block: the lines before any header for a name that trims to nothing.
  std::size_t begin = 0;
  bool found = Trim(section).empty();
  if (!found) {
    for (std::size_t i = 0; i < lines.size() && !found; ++i) {
      found = lines[i].header && SameName(lines[i].name, Trim(section));
      begin = i + 1;
    }
  }
  if (!found) {
    lines.push_back({true, std::string(Trim(section)), {}});
    begin = lines.size();
  }
  std::size_t end = begin;
  while (end < lines.size() && !lines[end].header) ++end;
  std::size_t at = begin;
  while (at < end && !SameName(lines[at].name, Trim(key))) ++at;
  if (at == end) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end),
                 // A new key is written as given, blanks after it kept, as the system does.
                 Line{false, std::string(TrimLeft(key)), std::nullopt});
  }
  if (lines[at].value == newValue) return std::string(file);
  lines[at].value = newValue;
  std::string out;
  for (const Line& line : lines) out += line.Text();
  return out;
}

// What a read gives for the value once written: trimmed, one pair of quotes removed.
std::string ValueAsRead(std::string_view value, std::size_t bufferSize) {
  if (bufferSize == 0) return {};
  std::string_view read = Trim(value);
  if (read.size() >= 2 && (read.front() == '"' || read.front() == '\'') &&
      read.back() == read.front()) {
    read = read.substr(1, read.size() - 2);
  }
  return std::string(read.substr(0, bufferSize - 1));
}

// A name or value of one line: no CR, LF or NUL.
std::string OneLine(FuzzedDataProvider& in, std::size_t most) {
  std::string text = in.ConsumeRandomLengthString(most);
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  return text;
}

// Letters of the name in the other case where they are ASCII.
std::string OtherCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::string section = OneLine(in, 12);
  std::string key = OneLine(in, 12);
  const std::string value = OneLine(in, 40);
  const std::size_t bufferSize = in.ConsumeBool() ? 750 : in.ConsumeIntegralInRange(0, 50);
  const std::string file = in.ConsumeRemainingBytesAsString();
  const std::string_view keyName = Trim(key);
  if (keyName.empty() || keyName.front() == '[' || key.find('=') != std::string::npos) {
    return 0;  // not a key's name: its line could read back as a section or another key
  }

  const std::string written = vosk::IniWrite(file, section, key, value, vosk::RequireCodec(1252));
  const auto marked = [](std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
           bytes.starts_with("\xFE\xFF");
  };
  // A file in the code page whose first line comes to start with the bytes of a byte-order mark
  // ("\xFF\xFE" is "ÿþ") reads back as Unicode, with the system's reader too: no round trip.
  const std::string again = vosk::IniWrite(written, section, key, value, vosk::RequireCodec(1252));
  if (!marked(file) && (marked(written) || marked(again))) return 0;
  const auto detail = [&] {
    return "[" + Shown(section) + "] " + Shown(key) + " = " + Shown(value) + " in " + Shown(file) +
           " gives " + Shown(written);
  };

  if (!marked(file)) {
    const std::string reference = ExpectedWrite(file, section, key, value);
    FUZZ_CHECK(written == reference, detail() + "; reference " + Shown(reference));
  }
  // A NUL cuts a name where the system's strings end, leaving the blanks before it, so that a
  // name can come to match another one once written: such files are held to the reference only.
  if (file.find('\0') != std::string::npos) return 0;

  const std::string expected = ValueAsRead(value, bufferSize);
  const std::string read =
      vosk::IniRead(written, section, key, vosk::RequireCodec(1252), bufferSize);
  FUZZ_CHECK(read == expected, detail() + "; reads " + Shown(read));
  const std::string readOtherCase = vosk::IniRead(written, OtherCase(section), OtherCase(key),
                                                  vosk::RequireCodec(1252), bufferSize);
  FUZZ_CHECK(readOtherCase == expected,
             detail() + "; in the other case reads " + Shown(readOtherCase));

  // The key now holds exactly the value, unless the value ends in blanks the reader trims.
  if (TrimRight(value).size() == value.size()) {
    FUZZ_CHECK(again == written, detail() + "; written again gives " + Shown(again));
  } else {
    FUZZ_CHECK(vosk::IniRead(again, section, key, vosk::RequireCodec(1252), bufferSize) == expected,
               detail() + "; written again gives " + Shown(again));
  }

  return 0;
}

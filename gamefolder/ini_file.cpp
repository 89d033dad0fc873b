/*
 * Reads and changes single INI values by decoding the whole file to UTF-32, parsing it into
 * ordered sections and keys, and looking the names up there. A read converts the value found back
 * to the code page. A write edits the parsed form, serializes it and encodes it as the file was
 * encoded, unless the value is already there, when the original bytes are returned. The byte-level
 * functions touch no disk; the file-level ones wrap them with a size limit and turn most file
 * errors into an empty or false result.
 */
#include "gamefolder/ini_file.h"

#include <optional>
#include <vector>

#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/name_compare.h"

namespace vosk {
namespace {

// The file as characters, with the encoding it is written back in.
enum class Encoding { kCodePage, kUtf8, kUtf16Le, kUtf16Be };

struct Decoded {
  Encoding encoding = Encoding::kCodePage;
  std::u32string text;
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

std::u32string FromCodePage(std::string_view bytes, const Codec& codec) {
  std::u32string text;
  text.reserve(bytes.size());
  for (char c : bytes) text += codec.ToUnicode(static_cast<unsigned char>(c));
  return text;
}

// What the system's conversion gives: a character the code page lacks becomes '?'.
std::string ToCodePage(std::u32string_view text, const Codec& codec) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char32_t ch : text) {
    const int byte = codec.FromUnicode(ch);
    // A negative result from the codec means that it has no byte for the character.
    bytes += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return bytes;
}

std::u32string FromUtf16(std::string_view bytes, bool bigEndian) {
  std::u32string text;
  // A last odd byte is dropped, since it makes no whole unit.
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    const char32_t unit = bigEndian ? (first << 8 | second) : (second << 8 | first);
    if (unit >= 0xDC00 && unit <= 0xDFFF && !text.empty() && text.back() >= 0xD800 &&
        text.back() <= 0xDBFF) {
      // Joins a surrogate pair: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
      // joined character lies above the high surrogates, so it cannot pair again; a surrogate
      // without a partner stays as a unit of its own.
      text.back() = 0x10000 + ((text.back() - 0xD800) << 10) + (unit - 0xDC00);
    } else {
      text += unit;
    }
  }
  return text;
}

Decoded Decode(std::string_view bytes, const Codec& codec) {
  Decoded decoded;
  if (bytes.starts_with(kUtf8Mark)) {
    decoded.encoding = Encoding::kUtf8;
    bytes.remove_prefix(kUtf8Mark.size());
    while (!bytes.empty()) {
      const std::optional<Utf8Char> ch = DecodeUtf8(bytes);
      decoded.text += ch ? ch->ch : kReplacement;
      // A malformed sequence gives up one byte at a time, so the loop always advances and decoding
      // resumes at the next byte that fits.
      bytes.remove_prefix(ch ? ch->length : 1);
    }
  } else if (bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) {
    const bool bigEndian = bytes.starts_with(kUtf16BeMark);
    decoded.encoding = bigEndian ? Encoding::kUtf16Be : Encoding::kUtf16Le;
    decoded.text = FromUtf16(bytes.substr(2), bigEndian);
  } else {
    decoded.text = FromCodePage(bytes, codec);
  }
  return decoded;
}

void AppendUtf16(std::string& out, char32_t ch, bool bigEndian) {
  const auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  if (ch >= 0x10000) {
    // The reverse of the joining in FromUtf16: 0x1F600 leaves 0xF600, whose upper bits give D83D
    // and whose low ten bits give DE00.
    unit(0xD800 + ((ch - 0x10000) >> 10));
    unit(0xDC00 + ((ch - 0x10000) & 0x3FF));
  } else {
    unit(ch);
  }
}

std::string Encode(Encoding encoding, std::u32string_view text, const Codec& codec) {
  if (encoding == Encoding::kCodePage) return ToCodePage(text, codec);
  // Decode took the mark off the text, so it has to be put back here for the next read to
  // recognise the encoding.
  std::string out(encoding == Encoding::kUtf8      ? kUtf8Mark
                  : encoding == Encoding::kUtf16Le ? kUtf16LeMark
                                                   : kUtf16BeMark);
  for (char32_t ch : text) {
    if (encoding == Encoding::kUtf8) {
      AppendUtf8(out, ch);
    } else {
      AppendUtf16(out, ch, encoding == Encoding::kUtf16Be);
    }
  }
  return out;
}

// Ctrl+Z counts as a blank: DOS editors ended files with it.
bool IsBlank(char32_t ch) {
  return (ch >= 0x09 && ch <= 0x0D) || ch == 0x1A || ch == 0x20;
}

std::u32string_view TrimLeft(std::u32string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::u32string_view TrimRight(std::u32string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::u32string_view Trim(std::u32string_view text) {
  return TrimRight(TrimLeft(text));
}

// Names and values end at a NUL, as the system's strings do.
std::u32string CutAtNul(std::u32string_view text) {
  return std::u32string(text.substr(0, text.find(U'\0')));
}

bool SameName(std::u32string_view a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Lowering maps one character to one, which is why names of different length can be rejected
    // before this loop.
    if (a[i] != b[i] && LowerUnicode(a[i]) != LowerUnicode(b[i])) return false;
  }
  return true;
}

struct Key {
  std::u32string name;
  std::optional<std::u32string> value;  // none for a line without "="
};

struct Section {
  std::u32string name;  // empty for the lines before the first section
  std::vector<Key> keys;
};

std::vector<Section> Parse(std::u32string_view text) {
  // Starting with one nameless section means that sections.back() is valid even when the text
  // opens with a key line.
  std::vector<Section> sections(1);
  while (!text.empty()) {
    const std::size_t stop = text.find_first_of(U"\r\n");
    const std::u32string_view line = Trim(text.substr(0, stop));
    // Only one line-end character is consumed, so CR LF yields an extra empty line, which is
    // skipped below.
    text.remove_prefix(stop == std::u32string_view::npos ? text.size() : stop + 1);
    if (line.empty()) continue;
    // The last bracket counts: "[a]b]" names the section "a]b", and in "[a] note" the text after
    // the bracket is not kept.
    const std::size_t close = line.rfind(U']');
    if (line.front() == U'[' && close != std::u32string_view::npos) {
      sections.push_back({CutAtNul(Trim(line.substr(1, close - 1))), {}});
      continue;
    }
    const std::size_t equals = line.find(U'=');
    // Without "=" the whole line is the name. Comment lines get no special treatment: "; note"
    // becomes a key without a value, and "; a = b" a key "; a" with the value "b", so both survive
    // a rewrite.
    const std::u32string_view name = TrimRight(line.substr(0, equals));
    std::vector<Key>& keys = sections.back().keys;
    // Of a run of nameless lines ("=x"), only the first is kept.
    if (name.empty() && !keys.empty() && keys.back().name.empty()) continue;
    Key key{CutAtNul(name), std::nullopt};
    if (equals != std::u32string_view::npos)
      key.value = CutAtNul(TrimLeft(line.substr(equals + 1)));
    keys.push_back(std::move(key));
  }
  return sections;
}

std::u32string Serialize(const std::vector<Section>& sections) {
  std::u32string out;
  for (const Section& section : sections) {
    if (!section.name.empty()) out += U"[" + section.name + U"]\r\n";
    for (const Key& key : section.keys) {
      out += key.name;
      if (key.value) out += U"=" + *key.value;
      out += U"\r\n";
    }
  }
  return out;
}

// The pointer returned points into the vector and is good only until a section is added.
Section* FindSection(std::vector<Section>& sections, std::u32string_view name) {
  for (Section& section : sections) {
    if (SameName(section.name, Trim(name))) return &section;
  }
  return nullptr;
}

Key* FindKey(Section& section, std::u32string_view name) {
  for (Key& key : section.keys) {
    if (SameName(key.name, Trim(name))) return &key;
  }
  return nullptr;
}

}  // namespace

std::string IniRead(std::string_view fileBytes, std::string_view section, std::string_view key,
                    const Codec& codec, std::size_t bufferSize) {
  // Without this test, bufferSize - 1 would wrap round and the value would be returned uncut.
  if (bufferSize == 0) return {};
  std::vector<Section> sections = Parse(Decode(fileBytes, codec).text);
  Section* found = FindSection(sections, FromCodePage(section, codec));
  const Key* entry = found ? FindKey(*found, FromCodePage(key, codec)) : nullptr;
  if (!entry || !entry->value) return {};
  std::u32string_view value = *entry->value;
  // The length test keeps a lone quote from counting as both ends. Quotes come off before the cut,
  // so they take no room: the default 750 leaves 749 characters of the value itself.
  if (value.size() >= 2 && (value.front() == U'"' || value.front() == U'\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return ToCodePage(value.substr(0, bufferSize - 1), codec);
}

std::string IniWrite(std::string_view fileBytes, std::string_view section, std::string_view key,
                     std::string_view value, const Codec& codec) {
  const Decoded decoded = Decode(fileBytes, codec);
  std::vector<Section> sections = Parse(decoded.text);
  const std::u32string sectionName = FromCodePage(section, codec);
  const std::u32string keyName = FromCodePage(key, codec);
  // Parsed values have no leading blanks, so the new one must lose its own before the two are
  // compared.
  const std::u32string newValue(TrimLeft(FromCodePage(value, codec)));

  Section* found = FindSection(sections, sectionName);
  // Adding a section may move the others, so found is taken from the new element.
  if (!found) found = &sections.emplace_back(Section{std::u32string(Trim(sectionName)), {}});
  Key* entry = FindKey(*found, keyName);
  if (!entry) entry = &found->keys.emplace_back(Key{std::u32string(TrimLeft(keyName)), {}});
  // The comparison sees the stored text with its quotes, so writing 1 over "1" in quotes is a
  // change. A key without a value differs even from an empty one, so a newly added key always
  // leads to a rewrite.
  if (entry->value == newValue) return std::string(fileBytes);
  entry->value = newValue;
  return Encode(decoded.encoding, Serialize(sections), codec);
}

namespace {

// Never more than one byte past kMaxIniFileSize is read.
std::optional<FileSpan> ReadIniSpan(const std::string& hostPath) {
  // The extra byte lets IniBytes tell a file of exactly the limit from a longer one.
  return ReadFileSpanIfExists(hostPath, 0, kMaxIniFileSize + 1);
}

// The file's bytes; a file past the limit is a FileError naming it.
std::optional<std::string> IniBytes(const std::string& hostPath, std::optional<FileSpan> span) {
  if (!span) return std::nullopt;
  // 65536 bytes pass and 65537 do not. Either the reported size or the bytes in hand is enough to
  // refuse the file.
  if (span->fileSize > kMaxIniFileSize || span->bytes.size() > kMaxIniFileSize) {
    throw FileError("Cannot read", hostPath,
                    "larger than " + std::to_string(kMaxIniFileSize >> 10) +
                        " KiB, more than this program reads");
  }
  return std::move(span->bytes);
}

}  // namespace

std::optional<std::string> ReadIniBytes(const std::string& hostPath) {
  return IniBytes(hostPath, ReadIniSpan(hostPath));
}

std::string ReadIniFile(const std::string& hostPath, std::string_view section, std::string_view key,
                        const Codec& codec) {
  std::optional<FileSpan> span;
  try {
    span = ReadIniSpan(hostPath);
  } catch (const FileError&) {
    return {};  // an unreadable file reads as a missing one, as the system's own call does
  }
  // Kept outside the try block so that the error for an oversized file reaches the caller, while a
  // failed read gives an empty string.
  const std::optional<std::string> text = IniBytes(hostPath, std::move(span));
  return text ? IniRead(*text, section, key, codec) : std::string();
}

bool WriteIniFile(const std::string& hostPath, std::string_view section, std::string_view key,
                  std::string_view value, const Codec& codec) {
  try {
    const std::optional<std::string> text = IniBytes(hostPath, ReadIniSpan(hostPath));
    const std::string written = IniWrite(text.value_or(std::string()), section, key, value, codec);
    // A missing file is edited as empty text and then created; an existing one is replaced only
    // when its bytes differ.
    if (!text || written != *text) WriteFileAtomic(hostPath, written);
    return true;
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace vosk

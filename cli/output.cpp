/*
 * Turns text and JSON values into the bytes the program prints, escaped to suit where they go. A
 * Sink settles at construction whether its stream is a terminal, then passes that answer to
 * ForDisplay for plain text and to Json::Dump for documents. Json values are built as a tree with
 * Set and Add and written out recursively by DumpTo, with JsonQuote handling strings and keys.
 * Utf8Length underlies both the replacement of bad bytes and the test for adding exact bytes in
 * hex. Finish belongs after the last write, as it reports a failed one.
 */
#include "cli/output.h"

#include "cli/terminal.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "gamefolder/file_error.h"

#ifdef _WIN32
#include <io.h>
#define VOSK_ISATTY _isatty
#else
#include <unistd.h>
#define VOSK_ISATTY ::isatty
#endif

namespace vosk::cli {
namespace {

std::string Hex(unsigned value, int digits) {
  char text[12];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// The length of the UTF-8 character at `at`, or 0 when the bytes there are not one.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // Must come before the later bytes are read: a three-byte lead with only one byte after it
  // returns 0 here instead of reading past the end.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The text with U+FFFD in place of each byte that is not part of a UTF-8 character.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Steps one byte, not the length the lead byte announces, so a good character after a broken
      // one survives: E2 82 41 gives two U+FFFD and then "A".
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string HexBytes(std::string_view text) {
  std::string out;
  for (char c : text) out += Hex(static_cast<unsigned char>(c), 2);
  return out;
}

}  // namespace

std::string ForDisplay(std::string_view utf8, bool terminal, bool keepLineEnds) {
  if (!terminal) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c < 0x20 || c == 0x7F) && !(keepLineEnds && c == '\n')) {
      out += "\\x" + Hex(c, 2);
    } else if (c == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // C1 controls (U+0080..U+009F), which some terminals take as escape sequences.
      out += "\\u00" + Hex(static_cast<unsigned char>(utf8[i + 1]), 2);
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool IsTerminal(const std::ostream& stream) {
  // Streams are told apart by address, so a string or file stream counts as no terminal and its
  // text stays exact.
  if (&stream == &std::cout) return VOSK_ISATTY(1);
  if (&stream == &std::cerr) return VOSK_ISATTY(2);
  return false;
}

bool IsTerminal(const std::istream& stream) {
  // On Windows a character device such as NUL passes isatty: the console's own test decides.
  return &stream == &std::cin && StandardInputIsTerminal();
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string JsonQuote(std::string_view utf8, bool terminal) {
  // With the bad bytes replaced first, 0xC2 is sure to be followed by a byte from 0x80 up, so the
  // C1 test below checks only the upper bound.
  const std::string text = ValidUtf8(utf8);
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00" + Hex(c, 2);
        } else if (terminal && c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
          out += "\\u00" + Hex(static_cast<unsigned char>(text[++i]), 2);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

Json Json::String(std::string_view utf8) {
  Json value;
  value.kind_ = Kind::kString;
  value.text_ = utf8;
  return value;
}

Json Json::Null() {
  return Json();
}

Json Json::Object() {
  Json value;
  value.kind_ = Kind::kObject;
  return value;
}

Json Json::Array() {
  Json value;
  value.kind_ = Kind::kArray;
  return value;
}

Json Json::Number(long long number) {
  Json value;
  // Raw text is dumped without quotes or escaping, so this kind is kept for text made here:
  // numbers, true and false.
  value.kind_ = Kind::kRaw;
  value.text_ = std::to_string(number);
  return value;
}

Json Json::Bool(bool flag) {
  Json value;
  value.kind_ = Kind::kRaw;
  value.text_ = flag ? "true" : "false";
  return value;
}

Json& Json::Set(std::string_view key, Json value) {
  // Appends without looking for the key, so a caller that sets one key twice gets it twice in the
  // output.
  members_.emplace_back(std::string(key), std::move(value));
  return *this;
}

Json& Json::SetText(std::string_view key, std::string_view text) {
  Set(key, String(text));
  if (!IsUtf8(text)) Set(std::string(key) + "_bytes", String(HexBytes(text)));
  return *this;
}

Json& Json::SetTexts(std::string_view key, const std::vector<std::string>& texts) {
  Json list = Array();
  Json bytes = Array();
  bool exact = true;
  for (const std::string& text : texts) {
    list.Add(String(text));
    const bool valid = IsUtf8(text);
    // The null keeps both lists in step, so entry i of the bytes belongs to entry i of the texts.
    bytes.Add(valid ? Null() : String(HexBytes(text)));
    exact = exact && valid;
  }
  Set(key, std::move(list));
  if (!exact) Set(std::string(key) + "_bytes", std::move(bytes));
  return *this;
}

Json& Json::Add(Json value) {
  members_.emplace_back(std::string(), std::move(value));
  return *this;
}

std::string Json::Dump(bool terminal) const {
  std::string out;
  DumpTo(out, 0, terminal);
  return out + "\n";
}

// The caller has already indented the value's first line; `indent` serves the lines after it. An
// object at 0 puts its members at 2, and an object nested in it closes its brace at 2.
void Json::DumpTo(std::string& out, int indent, bool terminal) const {
  switch (kind_) {
    case Kind::kNull:
      out += "null";
      return;
    case Kind::kString:
      out += JsonQuote(text_, terminal);
      return;
    case Kind::kRaw:
      out += text_;
      return;
    case Kind::kObject:
    case Kind::kArray: {
      const bool object = kind_ == Kind::kObject;
      if (members_.empty()) {
        out += object ? "{}" : "[]";
        return;
      }
      out += object ? "{\n" : "[\n";
      const std::string inner(static_cast<std::size_t>(indent + 2), ' ');
      for (std::size_t i = 0; i < members_.size(); ++i) {
        out += inner;
        if (object) out += JsonQuote(members_[i].first, terminal) + ": ";
        members_[i].second.DumpTo(out, indent + 2, terminal);
        out += i + 1 < members_.size() ? ",\n" : "\n";
      }
      out += std::string(static_cast<std::size_t>(indent), ' ');
      out += object ? "}" : "]";
      return;
    }
  }
}

Sink::Sink(std::ostream& stream) : Sink(stream, IsTerminal(stream)) {}

Sink::Sink(std::ostream& stream, bool terminal) : stream_(stream), terminal_(terminal) {}

Sink& Sink::operator<<(std::string_view text) {
  stream_ << ForDisplay(text, terminal_, true);
  return *this;
}

Sink& Sink::operator<<(Foreign text) {
  // LF is escaped here too, so a line break inside outside text shows as \x0A and cannot start a
  // line that looks like the program's own.
  stream_ << ForDisplay(text.utf8, terminal_);
  return *this;
}

void Sink::Message(std::string_view text) {
  *this << "voskedit-cli: " << text << "\n";
}

void Sink::Document(const Json& document) {
  stream_ << document.Dump(terminal_);
}

void Sink::Flush() {
  stream_.flush();
}

std::optional<std::string> Sink::Finish() {
  // A successful call does not reset errno, so an older error would otherwise be reported as the
  // reason.
  errno = 0;
  stream_.flush();
  if (!stream_.fail()) return std::nullopt;
  // A write that failed earlier left its bytes in the buffer: try them once more for the reason.
  if (errno == 0) {
    // A stream in a failed state does not write on flush; clearing the state lets the system be
    // asked again and set errno.
    stream_.clear();
    stream_.flush();
  }
  // The earlier failure stands even if the retry goes through: with errno still 0 the result is
  // "write error", not nullopt.
  const int error = errno;
  return error ? SystemReason(error) : std::string("write error");
}

}  // namespace vosk::cli

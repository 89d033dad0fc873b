// What voskedit-cli prints: text for a terminal or a pipe, and JSON documents. Every byte the
// program prints goes through a Sink.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vosk::cli {

// Control characters shown escaped ("\x1B", "\u009B") for a terminal; a pipe or a file gets
// the exact text so scripts round-trip. `utf8` is already converted for the terminal.
// `keepLineEnds` lets LF through (the program's own messages span lines).
std::string ForDisplay(std::string_view utf8, bool terminal, bool keepLineEnds = false);

// True when the stream is the process's standard output or error and that is a terminal.
bool IsTerminal(const std::ostream& stream);
bool IsTerminal(const std::istream& stream);

// True when `text` is valid UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text);

// A small JSON writer: values are strings (UTF-8), numbers, booleans, null, or nested objects
// and arrays. What it writes is always valid UTF-8: a byte that is not is written as U+FFFD.
class Json {
 public:
  static Json String(std::string_view utf8);
  static Json Null();
  static Json Object();
  static Json Array();
  static Json Number(long long value);
  static Json Bool(bool value);

  // Objects keep their members in the order added.
  Json& Set(std::string_view key, Json value);
  // A path, an environment value or an argument: when it is not valid UTF-8 the member holds
  // U+FFFD for each bad byte and a sibling "<key>_bytes" the exact bytes in hex.
  Json& SetText(std::string_view key, std::string_view text);
  // The same for a list: "<key>_bytes" holds each text's bytes, or null for one that is UTF-8.
  Json& SetTexts(std::string_view key, const std::vector<std::string>& texts);
  Json& Add(Json value);

  // Two-space indented, one trailing newline. `terminal` escapes the C1 controls too.
  std::string Dump(bool terminal = false) const;

 private:
  enum class Kind { kString, kNull, kObject, kArray, kRaw };
  void DumpTo(std::string& out, int indent, bool terminal) const;

  Kind kind_ = Kind::kNull;
  std::string text_;
  std::vector<std::pair<std::string, Json>> members_;
};

// The text as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view utf8, bool terminal = false);

// Text that came from outside the program: a file, the registry, a path, the environment or an
// argument, in UTF-8. A sink escapes every control character of it at a terminal, LF included.
struct Foreign {
  std::string_view utf8;
};

// Standard output or error. The program's own words pass with their line ends; any other
// control character, and every one of Foreign text, is escaped when the stream is a terminal.
class Sink {
 public:
  explicit Sink(std::ostream& stream);  // a terminal when the stream is the process's
  Sink(std::ostream& stream, bool terminal);

  bool terminal() const { return terminal_; }
  // The stream itself, for a sink of one installation's run among several.
  std::ostream& stream() const { return stream_; }

  Sink& operator<<(std::string_view text);
  Sink& operator<<(const std::string& text) { return *this << std::string_view(text); }
  Sink& operator<<(const char* text) { return *this << std::string_view(text); }
  Sink& operator<<(char c) { return *this << std::string_view(&c, 1); }
  Sink& operator<<(Foreign text);
  template <typename Number>
  requires std::is_integral_v<Number> Sink& operator<<(Number number) {
    return *this << std::string_view(std::to_string(number));
  }

  // "voskedit-cli: TEXT" and a line end.
  void Message(std::string_view text);
  // One JSON document.
  void Document(const Json& document);
  // Writes out what is buffered (before reading an answer at a prompt).
  void Flush();
  // Flushes; on a failed write, the system's reason (nullopt when all was written).
  std::optional<std::string> Finish();

 private:
  std::ostream& stream_;
  bool terminal_;
};

}  // namespace vosk::cli

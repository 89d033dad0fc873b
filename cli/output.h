// What voskedit-cli prints: text for a terminal or a pipe, and JSON documents.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vosk::cli {

// Control characters shown escaped ("\x1b", "\u009b") for a terminal; a pipe or a file gets
// the exact text so scripts round-trip. `utf8` is already converted for the terminal.
std::string ForDisplay(std::string_view utf8, bool terminal);

// True when the stream is the process's standard output or error and that is a terminal.
bool IsTerminal(const std::ostream& stream);
bool IsTerminal(const std::istream& stream);

// A small JSON writer: values are strings (UTF-8), null, or nested objects and arrays.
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
  Json& Add(Json value);

  // Two-space indented, one trailing newline.
  std::string Dump() const;

 private:
  enum class Kind { kString, kNull, kObject, kArray, kRaw };
  void DumpTo(std::string& out, int indent) const;

  Kind kind_ = Kind::kNull;
  std::string text_;
  std::vector<std::pair<std::string, Json>> members_;
};

// The text as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view utf8);

}  // namespace vosk::cli

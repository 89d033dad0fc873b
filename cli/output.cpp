#include "cli/output.h"

#include <cstdio>
#include <iostream>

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

}  // namespace

std::string ForDisplay(std::string_view utf8, bool terminal) {
  if (!terminal) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) {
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
  if (&stream == &std::cout) return VOSK_ISATTY(1);
  if (&stream == &std::cerr) return VOSK_ISATTY(2);
  return false;
}

bool IsTerminal(const std::istream& stream) {
  return &stream == &std::cin && VOSK_ISATTY(0);
}

std::string JsonQuote(std::string_view utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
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
        } else {
          out += ch;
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
  members_.emplace_back(std::string(key), std::move(value));
  return *this;
}

Json& Json::Add(Json value) {
  members_.emplace_back(std::string(), std::move(value));
  return *this;
}

std::string Json::Dump() const {
  std::string out;
  DumpTo(out, 0);
  return out + "\n";
}

void Json::DumpTo(std::string& out, int indent) const {
  switch (kind_) {
    case Kind::kNull:
      out += "null";
      return;
    case Kind::kString:
      out += JsonQuote(text_);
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
        if (object) out += JsonQuote(members_[i].first) + ": ";
        members_[i].second.DumpTo(out, indent + 2);
        out += i + 1 < members_.size() ? ",\n" : "\n";
      }
      out += std::string(static_cast<std::size_t>(indent), ' ');
      out += object ? "}" : "]";
      return;
    }
  }
}

}  // namespace vosk::cli

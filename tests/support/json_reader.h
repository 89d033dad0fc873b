// Reads back the JSON documents the command line prints, so tests check their structure rather
// than their spacing. Strict enough to refuse what a JSON parser would.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vosk::testing {

// One parsed value of whatever kind: `text` holds scalars, `items` is filled only for arrays and
// `members` only for objects, so a value of another kind leaves them empty.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  std::string text;  // a string's value, or a number's / bool's spelling
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // Both lookups go through at(), so a missing key, an index past the end or a value of the wrong
  // kind throws std::out_of_range instead of yielding a null.
  const JsonValue& operator[](const std::string& key) const { return members.at(key); }
  const JsonValue& operator[](std::size_t index) const { return items.at(index); }
  bool IsNull() const { return kind == Kind::kNull; }
};

class JsonReader {
 public:
  // The whole text must be one value: trailing whitespace is skipped first, then anything left is
  // refused, as in "{} x". The result owns its strings and does not refer to `text`.
  static JsonValue Parse(std::string_view text) {
    JsonReader reader(text);
    JsonValue value = reader.Value();
    reader.Space();
    if (reader.at_ != text.size()) throw std::runtime_error("text after the JSON value");
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  // Skips whitespace but does not consume the character it returns. It throws at the end of the
  // text, so callers may then read text_[at_] without a check of their own.
  char Peek() {
    Space();
    if (at_ >= text_.size()) throw std::runtime_error("JSON ends early");
    return text_[at_];
  }
  void Expect(char c) {
    if (Peek() != c) throw std::runtime_error(std::string("expected ") + c);
    ++at_;
  }
  // Moves on only when the word matches, so several words can be tried in turn from the same
  // position.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // Recursive descent on the first character; nested values advance the same at_, so each call
  // returns with at_ just past its own value.
  JsonValue Value() {
    JsonValue value;
    const char c = Peek();
    if (c == '{') {
      value.kind = JsonValue::Kind::kObject;
      ++at_;
      // The empty object is settled before the loop, so after a comma a key must follow and
      // {"a":1,} is refused.
      if (Peek() == '}') return ++at_, value;
      for (;;) {
        if (Peek() != '"') throw std::runtime_error("expected a key");
        std::string key = String();
        Expect(':');
        // The value is parsed before the key is inserted; emplace reports a key already present,
        // which ends the parse rather than dropping one of the two.
        if (!value.members.emplace(key, Value()).second) throw std::runtime_error("key twice");
        if (Peek() == ',') {
          ++at_;
          continue;
        }
        Expect('}');
        return value;
      }
    }
    if (c == '[') {
      value.kind = JsonValue::Kind::kArray;
      ++at_;
      if (Peek() == ']') return ++at_, value;
      for (;;) {
        value.items.push_back(Value());
        if (Peek() == ',') {
          ++at_;
          continue;
        }
        Expect(']');
        return value;
      }
    }
    if (c == '"') {
      value.kind = JsonValue::Kind::kString;
      value.text = String();
      return value;
    }
    if (Word("null")) return value;
    if (Word("true") || Word("false")) {
      value.kind = JsonValue::Kind::kBool;
      // The word is already consumed, so its last two letters tell which it was: "ue" for true,
      // "se" for false.
      value.text = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u' ? "true" : "false";
      return value;
    }
    // Takes an optional minus and digits, and keeps the spelling unconverted. A fraction is not
    // consumed: for 1.5 the text is "1" and the caller then refuses the ".".
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    if (at_ == start) throw std::runtime_error("not a JSON value");
    value.kind = JsonValue::Kind::kNumber;
    value.text = std::string(text_.substr(start, at_ - start));
    return value;
  }

  std::string String() {
    Expect('"');
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
      // characters below 0x20.
      const unsigned char c = static_cast<unsigned char>(text_[at_++]);
      if (c < 0x20) throw std::runtime_error("raw control character in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      // A backslash as the last character leaves the loop, and the closing Expect then reports the
      // early end.
      if (at_ >= text_.size()) break;
      const char e = text_[at_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          const unsigned code = std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16);
          at_ += 4;
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          throw std::runtime_error("bad escape");
      }
    }
    Expect('"');
    return out;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace vosk::testing

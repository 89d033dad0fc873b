// What the fuzz targets share: a property check that stops the run with the values that broke
// it, and texts shown so that a finding can be read from the log.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vosk::fuzz {

// The bytes as a C-style literal: printable ASCII as it is, everything else escaped.
inline std::string Shown(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

inline std::string Shown(const std::string& bytes) {
  return Shown(std::string_view(bytes));
}
inline std::string Shown(const char* bytes) {
  return Shown(std::string_view(bytes));
}
inline std::string Shown(const std::optional<std::string>& value) {
  return value ? Shown(*value) : "nullopt";
}

[[noreturn]] inline void Fail(const char* file, int line, const char* condition,
                              const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: property broken: %s\n%s\n", file, line, condition, detail.c_str());
  std::abort();
}

// A copy of the bytes in a buffer of exactly their size, so that AddressSanitizer sees any read
// past the end of the text (a std::string has room behind its last byte).
class ExactBuffer {
 public:
  explicit ExactBuffer(std::string_view bytes)
      : data_(bytes.empty() ? nullptr : new char[bytes.size()]), size_(bytes.size()) {
    if (size_ > 0) std::copy(bytes.begin(), bytes.end(), data_.get());
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
};

}  // namespace vosk::fuzz

// Stops the run when `condition` is false; `detail` (a std::string expression) says what was
// compared.
#define FUZZ_CHECK(condition, detail)                                               \
  do {                                                                              \
    if (!(condition)) ::vosk::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (0)

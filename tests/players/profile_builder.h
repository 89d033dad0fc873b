// Profile files for the tests: patterned bytes with no NUL, so every byte that changes shows,
// and the byte ranges that the editor's writes may touch.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "players/profile_file.h"

namespace vosk::testing {

// `size` bytes, none of them NUL, neighbours differing.
inline std::string PatternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(1 + (i * 37) % 255);
  return bytes;
}

// A text as the field holds it: followed by NUL up to the width.
inline std::string Field(std::string_view text, std::size_t width) {
  std::string bytes(text);
  bytes.resize(width, '\0');
  return bytes;
}

struct ByteRange {
  std::size_t offset;
  std::size_t size;
};

// The eleven fields a save of the slot writes.
inline std::vector<ByteRange> TextFieldRanges(int slot) {
  std::vector<ByteRange> ranges{{std::size_t(players::NamePosition(slot) - 1), 15}};
  for (int i = 1; i <= 10; ++i)
    ranges.push_back({std::size_t(players::MacroPosition(slot, i) - 1), 39});
  return ranges;
}

inline ByteRange BlockRange(int slot) {
  return {std::size_t(players::SettingsBlockPosition(slot) - 1), 1432};
}

// Every byte outside `ranges` is the same in both (a shorter side reads as NUL there).
inline void ExpectSameOutside(const std::string& before, const std::string& after,
                              const std::vector<ByteRange>& ranges) {
  std::vector<bool> inside(std::max(before.size(), after.size()), false);
  for (const ByteRange& range : ranges) {
    for (std::size_t k = range.offset; k < range.offset + range.size && k < inside.size(); ++k) {
      inside[k] = true;
    }
  }
  int reported = 0;
  for (std::size_t k = 0; k < inside.size() && reported < 5; ++k) {
    if (inside[k]) continue;
    const char a = k < before.size() ? before[k] : '\0';
    const char b = k < after.size() ? after[k] : '\0';
    if (a != b) {
      ADD_FAILURE() << "byte at offset " << k << " changed from "
                    << int(static_cast<unsigned char>(a)) << " to "
                    << int(static_cast<unsigned char>(b));
      ++reported;
    }
  }
}

}  // namespace vosk::testing

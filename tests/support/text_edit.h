// Fixture texts made from a base text by small edits.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vosk::testing {

// The text with the first occurrence of `from` replaced by `to`; `from` must be there.
inline std::string WithLine(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace vosk::testing

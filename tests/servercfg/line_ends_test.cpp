#include "servercfg/line_ends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/part_bytes.h"

namespace vosk::servercfg {
namespace {

TEST(LoneLineFeeds, CountsLfWithoutCrAndNamesItsLine) {
  const struct {
    const char* name;
    std::string text;
    std::size_t count;
    std::vector<std::size_t> lines;
  } cases[] = {
      {"CR LF throughout", "a = 1\r\nb = 2\r\n", 0, {}},
      {"LF throughout", "a = 1\nb = 2\nc\n", 3, {1, 2, 3}},
      {"one stray LF among CR LF", "a\r\nb\nc\r\n", 1, {2}},
      {"LF first", "\n\r\n", 1, {1}},
      {"a CR alone ends a line, as an editor shows it", "a\rb\n", 1, {2}},
      {"CR CR LF", "a\r\r\nb\n", 1, {3}},
      {"empty", "", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoneLineFeedCounter whole = CountLoneLineFeeds(c.text);
    EXPECT_EQ(whole.count(), c.count);
    EXPECT_EQ(whole.lines(), c.lines);
    // Byte by byte: a CR at the end of one piece still pairs with the LF that starts the next.
    LoneLineFeedCounter pieces;
    for (char byte : c.text) pieces.Feed(std::string_view(&byte, 1));
    EXPECT_EQ(pieces.count(), c.count);
    EXPECT_EQ(pieces.lines(), c.lines);
  }
}

// The counter against the plain rule, a byte at a time, on random texts of CR, LF and letters
// fed in random pieces.
TEST(LoneLineFeeds, CountsAsTheRuleSaysInPiecesOfAnySize) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 400, 'a');
    for (char& c : text) c = "\r\nab"[random() % 4];
    std::size_t count = 0, line = 1;
    std::vector<std::size_t> lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        if (i == 0 || text[i - 1] != '\r') {
          ++count;
          lines.push_back(line);
        }
        ++line;
      } else if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
        ++line;
      }
    }
    LoneLineFeedCounter counter(1000);
    LoneLineFeedCounter countOnly(0);  // no line numbers: the faster way
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t size = 1 + random() % 40;
      counter.Feed(std::string_view(text).substr(at, size));
      countOnly.Feed(std::string_view(text).substr(at, size));
      at += size;
    }
    ASSERT_EQ(counter.count(), count) << text;
    ASSERT_EQ(countOnly.count(), count) << text;
    ASSERT_EQ(LoneLineFeedCount(text), count) << text;
    {
      const testing::ScopedPartBytes parts(1 + random() % 50);  // counted in parts at once
      ASSERT_EQ(LoneLineFeedCount(text), count) << text;
    }
    ASSERT_EQ(counter.lines(), lines) << text;
  }
}

TEST(LoneLineFeeds, KeepsTheFirstLinesAndCountsThemAll) {
  const std::string text(LoneLineFeedCounter::kLinesKept + 50, '\n');
  const LoneLineFeedCounter counter = CountLoneLineFeeds(text);
  EXPECT_EQ(counter.count(), text.size());
  ASSERT_EQ(counter.lines().size(), LoneLineFeedCounter::kLinesKept);
  EXPECT_EQ(counter.lines().back(), LoneLineFeedCounter::kLinesKept);
}

}  // namespace
}  // namespace vosk::servercfg

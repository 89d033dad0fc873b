// Lone LFs in vosk.cfg. The key reader ends a line at CR LF alone, so a file saved with LF line
// ends reads as one long line and every setting as empty. The file is still read that way; these
// tell the user why (the warnings of get, settings and set), and `check` says where.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vosk::servercfg {

// Counts the LFs that no CR stands before, over a file fed in pieces of any size.
class LoneLineFeedCounter {
 public:
  // The line numbers kept by default: the first ones, enough to point at, however many there are.
  static constexpr std::size_t kLinesKept = 100;

  // linesKept 0: the count alone, which is faster to take.
  explicit LoneLineFeedCounter(std::size_t linesKept = kLinesKept) : linesKept_(linesKept) {}

  void Feed(std::string_view piece);

  std::size_t count() const { return count_; }
  // The number (from 1; CR LF, a CR alone and a LF alone each end a line, as a text editor
  // counts) of the line each of the first lone LFs ends.
  const std::vector<std::size_t>& lines() const { return lines_; }

 private:
  void CountOnly(std::string_view piece);

  std::size_t linesKept_;
  std::size_t count_ = 0;
  std::size_t crs_ = 0;  // the CRs fed so far, while line numbers are kept
  bool afterCr_ = false;
  std::vector<std::size_t> lines_;
};

// The same over a whole text.
LoneLineFeedCounter CountLoneLineFeeds(std::string_view text);

// How many lone LFs the text holds.
std::size_t LoneLineFeedCount(std::string_view text);

// Every line (numbered as the counter numbers them) that a lone LF ends.
std::vector<std::size_t> LoneLfLines(std::string_view text);

// The text with every lone LF made CR LF; every other byte as it was.
std::string WithCrLfLineEnds(std::string_view text);

// The command line's warning, for standard error: the file (as the user reads its path), how many
// lone LFs it holds and what mends it.
std::string LoneLineFeedWarning(const std::string& file, std::size_t count);

}  // namespace vosk::servercfg

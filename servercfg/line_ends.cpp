#include "servercfg/line_ends.h"

#include <algorithm>
#include <cstring>

namespace vosk::servercfg {

void LoneLineFeedCounter::Feed(std::string_view piece) {
  // Lines numbered as a text editor shows them: CR LF, a CR alone and a LF alone each end one.
  // The scan goes from LF to LF (memchr) and counts the CRs between (std::count): a large file
  // is passed at the speed of those, not a byte at a time.
  if (piece.empty()) return;
  const char* const begin = piece.data();
  const char* const end = begin + piece.size();
  const auto crs = [](const char* from, const char* to) {
    return static_cast<std::size_t>(std::count(from, to, '\r'));
  };
  const char* at = begin;
  // A CR that ended the last piece pairs with a LF that starts this one, or ended a line alone.
  if (afterCr_ && *at != '\n') ++line_;
  for (;;) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (!found) break;
    const char* lf = static_cast<const char*>(found);
    const bool paired = lf == begin ? afterCr_ : lf[-1] == '\r';
    if (lines_.size() < linesKept_) line_ += crs(at, lf) - (paired && lf != begin ? 1 : 0);
    if (!paired) {
      ++count_;
      if (lines_.size() < linesKept_) lines_.push_back(line_);
    }
    ++line_;
    at = lf + 1;
  }
  afterCr_ = end[-1] == '\r';
  if (lines_.size() < linesKept_) line_ += crs(at, end) - (afterCr_ ? 1 : 0);
}

LoneLineFeedCounter CountLoneLineFeeds(std::string_view text) {
  LoneLineFeedCounter counter;
  counter.Feed(text);
  return counter;
}

std::vector<std::size_t> LoneLfLines(std::string_view text) {
  LoneLineFeedCounter counter(text.size());
  counter.Feed(text);
  return counter.lines();
}

std::string WithCrLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string LoneLineFeedWarning(const std::string& file, std::size_t count) {
  return file + " holds " + std::to_string(count) +
         (count == 1 ? " line end that is a lone LF" : " line ends that are lone LFs") +
         "; the game and the editor end a line at CR LF only, so the lines around " +
         (count == 1 ? "it" : "them") +
         " read as one. 'voskedit-cli check --fix' gives the file CR LF line ends.";
}

}  // namespace vosk::servercfg

#include "servercfg/line_ends.h"

namespace vosk::servercfg {

void LoneLineFeedCounter::Feed(std::string_view piece) {
  for (char c : piece) {
    if (c == '\n') {
      if (!afterCr_) {
        ++count_;
        if (lines_.size() < kLinesKept) lines_.push_back(line_);
      }
      ++line_;
    }
    afterCr_ = c == '\r';
  }
}

LoneLineFeedCounter CountLoneLineFeeds(std::string_view text) {
  LoneLineFeedCounter counter;
  counter.Feed(text);
  return counter;
}

std::string LoneLineFeedWarning(const std::string& file, std::size_t count) {
  return file + " holds " + std::to_string(count) +
         (count == 1 ? " line end that is a lone LF" : " line ends that are lone LFs") +
         "; the game and the editor end a line at CR LF only, so the lines around " +
         (count == 1 ? "it" : "them") +
         " read as one. 'voskedit-cli check --fix' gives the file CR LF line ends.";
}

}  // namespace vosk::servercfg

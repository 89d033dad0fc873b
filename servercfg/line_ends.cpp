#include "servercfg/line_ends.h"

namespace vosk::servercfg {

void LoneLineFeedCounter::Feed(std::string_view piece) {
  // Lines numbered as a text editor shows them: CR LF, a CR alone and a LF alone each end one.
  for (char c : piece) {
    if (c == '\n') {
      if (!afterCr_) {
        ++count_;
        if (lines_.size() < linesKept_) lines_.push_back(line_);
      }
      ++line_;
      afterCr_ = false;
    } else {
      if (afterCr_) ++line_;  // the CR before ended a line alone
      afterCr_ = c == '\r';
    }
  }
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

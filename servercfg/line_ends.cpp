#include "servercfg/line_ends.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "servercfg/parts.h"

namespace vosk::servercfg {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kLowSeven = 0x7f7f7f7f7f7f7f7f;

// 0x80 in each byte of `word` that is `byte`, 0 in every other: exact, as no sum carries from
// one byte into the next.
std::uint64_t BytesThatAre(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kEveryByte * byte);
  return ~(((x & kLowSeven) + kLowSeven) | x | kLowSeven);
}

// The bytes marked in a mask of BytesThatAre (without a population count instruction, which
// not every x86-64 has).
std::size_t Marked(std::uint64_t marks) {
  return static_cast<std::size_t>(((marks >> 7) * kEveryByte) >> 56);
}

}  // namespace

void LoneLineFeedCounter::Feed(std::string_view piece) {
  // Lines numbered as a text editor shows them: CR LF, a CR alone and a LF alone each end one,
  // so the line a lone LF ends is 1 + the CRs before it + the lone LFs before it. Eight bytes
  // are looked at in one step: a large file passes at the speed of memory. The CRs are counted
  // only while line numbers are still kept; once none is, only lone LFs are counted, from LF
  // to LF.
  if (piece.empty()) return;
  if (lines_.size() >= linesKept_) {
    CountOnly(piece);
    return;
  }
  const auto* at = reinterpret_cast<const unsigned char*>(piece.data());
  const auto* const end = at + piece.size();
  const auto keep = [&](std::size_t crsBefore) { lines_.push_back(1 + crs_ + crsBefore + count_); };
  if constexpr (std::endian::native == std::endian::little) {
    // Bit 7 of byte 0 stands for "a CR came just before this word".
    std::uint64_t crBefore = afterCr_ ? 0x80 : 0;
    for (; end - at >= 8; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      const std::uint64_t crs = BytesThatAre(word, '\r');
      std::uint64_t lone = BytesThatAre(word, '\n') & ~((crs << 8) | crBefore);
      crBefore = crs >> 56;
      const bool numbering = lines_.size() < linesKept_;
      if (lone != 0) {
        if (!numbering) {
          count_ += Marked(lone);
        } else {
          for (; lone != 0 && lines_.size() < linesKept_; lone &= lone - 1) {
            const std::uint64_t below = (lone & (~lone + 1)) - 1;
            keep(Marked(crs & below));
            ++count_;
          }
          count_ += Marked(lone);
        }
      }
      if (numbering) crs_ += Marked(crs);
    }
    afterCr_ = crBefore != 0;
  }
  for (; at != end; ++at) {
    if (*at == '\n' && !afterCr_) {
      if (lines_.size() < linesKept_) keep(0);
      ++count_;
    }
    afterCr_ = *at == '\r';
    if (afterCr_ && lines_.size() < linesKept_) ++crs_;
  }
}

void LoneLineFeedCounter::CountOnly(std::string_view piece) {
  const char* const begin = piece.data();
  const char* const end = begin + piece.size();
  for (const char* at = begin;;) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (!found) break;
    const char* lf = static_cast<const char*>(found);
    if (lf == begin ? !afterCr_ : lf[-1] != '\r') ++count_;
    at = lf + 1;
  }
  afterCr_ = end[-1] == '\r';
}

LoneLineFeedCounter CountLoneLineFeeds(std::string_view text) {
  LoneLineFeedCounter counter;
  counter.Feed(text);
  return counter;
}

std::size_t LoneLineFeedCount(std::string_view text) {
  // A large text is counted in parts at once; no part starts between a CR and its LF, so each
  // part's count is its own.
  const std::vector<std::size_t> bounds = ByteBoundedParts(text, PartsFor(text.size()));
  std::vector<std::size_t> counts(bounds.size() - 1);
  RunParts(counts.size(), [&](std::size_t i) {
    LoneLineFeedCounter counter(0);
    counter.Feed(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
    counts[i] = counter.count();
  });
  std::size_t count = 0;
  for (const std::size_t part : counts) count += part;
  return count;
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

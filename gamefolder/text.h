// Text primitives over the files' bytes (one byte per character, in the code page the caller
// gives): spaces stripped, letters compared without regard to case, every occurrence of a text
// replaced. Shared by the configuration file and the address code, so neither depends on the
// other.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "gamefolder/codepage.h"

namespace vosk {

// The text without its space characters (code 32); tabs and other white space stay.
std::string StripSpaces(std::string_view text);

// The code page's case fold (LowerTable) of every byte, as a table for loops that fold a lot of
// text.
using FoldTable = std::array<unsigned char, 256>;
const FoldTable& CaseFoldTable(const Codec& codec);
char FoldCase(char byte, const Codec& codec);

// True when `find` stands at `at` in `text`, letters compared without regard to case.
// `at + find.size()` must not pass the end of `text`.
bool EqualsFoldedAt(std::string_view text, std::size_t at, std::string_view find,
                    const FoldTable& fold);

// The first position at or after `from` where `find` occurs without regard to case, or npos.
// An empty `find` is found at `from`.
std::size_t FindFolded(std::string_view text, std::string_view find, const Codec& codec,
                       std::size_t from = 0);

// Successive occurrences of `find` in `text` without regard to case. The positions asked for
// must not go back; the search stays linear in the text's length however they advance.
class FoldedSearch {
 public:
  FoldedSearch(std::string_view text, std::string_view find, const FoldTable& fold);
  // The first occurrence at or after `from`, or npos.
  std::size_t Next(std::size_t from);

 private:
  std::size_t NextFirstByte(std::size_t from);

  struct Variant {
    char byte = 0;
    std::size_t at = 0;
    bool known = false;
  };
  static constexpr int kMaxVariants = 4;
  std::string_view text_;
  std::string_view find_;
  const FoldTable& fold_;
  Variant variants_[kMaxVariants];
  int variantCount_ = 0;
  bool everyPosition_ = false;  // a fold class too large for memchr: look at every position
};

// Replaces every occurrence of `find` (letters compared without regard to case) by
// `replacement`; the search goes on after each inserted replacement and never looks into
// it, nor finds an occurrence formed by a removal. An empty `find` leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement,
                       const Codec& codec);

// ReplaceAll that replaces only the occurrences `accept` takes; it is given the text and the
// offset just past the occurrence. `replaced` (when given) receives how many were replaced.
using AcceptOccurrence = std::function<bool(std::string_view text, std::size_t end)>;
std::string ReplaceAllWhere(std::string_view text, std::string_view find,
                            std::string_view replacement, const Codec& codec,
                            const AcceptOccurrence& accept, std::size_t* replaced = nullptr);

}  // namespace vosk

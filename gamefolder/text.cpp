/*
 * Finds and replaces text byte by byte, with case folded through a 256-entry table of the code
 * page. A search first jumps to bytes that could begin a match, then compares the whole of `find`
 * there. Replacement drives one such search forward over the original text and builds its result
 * separately, so inserted text is never searched. The search object keeps only views and a
 * reference, so text, pattern and table must outlive it.
 */
#include "gamefolder/text.h"

#include <cstring>

#include "gamefolder/name_compare.h"

namespace vosk {

const FoldTable& CaseFoldTable(const Codec& codec) {
  return LowerTable(codec);
}

char FoldCase(char byte, const Codec& codec) {
  // The cast to unsigned matters: where char is signed, a byte such as 0xE9 would otherwise be a
  // negative index.
  return static_cast<char>(CaseFoldTable(codec)[static_cast<unsigned char>(byte)]);
}

bool EqualsFoldedAt(std::string_view text, std::size_t at, std::string_view find,
                    const FoldTable& fold) {
  const char* t = text.data() + at;
  for (std::size_t k = 0; k < find.size(); ++k) {
    const auto a = static_cast<unsigned char>(t[k]);
    const auto b = static_cast<unsigned char>(find[k]);
    // Equal bytes need no look in the table. The loop has no bounds check of its own and relies on
    // the caller for it.
    if (a != b && fold[a] != fold[b]) return false;
  }
  return true;
}

FoldedSearch::FoldedSearch(std::string_view text, std::string_view find, const FoldTable& fold)
    : text_(text), find_(find), fold_(fold) {
  if (find.empty()) return;
  // Collects every byte that folds like the first one of `find`: for "Key" typically 'K' and 'k'.
  // A fifth such byte does not fit, and the search then tries each position instead.
  const unsigned char target = fold[static_cast<unsigned char>(find[0])];
  for (int byte = 0; byte < 256; ++byte) {
    if (fold[byte] != target) continue;
    if (variantCount_ == kMaxVariants) {
      everyPosition_ = true;
      break;
    }
    variants_[variantCount_++].byte = static_cast<char>(byte);
  }
}

// Each byte of the first character's fold class is found with memchr on its own, remembered
// until the search passes it, so no stretch of text is searched twice for the same byte.
std::size_t FoldedSearch::NextFirstByte(std::size_t from) {
  if (from >= text_.size()) return std::string_view::npos;
  if (everyPosition_) return from;
  std::size_t best = std::string_view::npos;
  for (int i = 0; i < variantCount_; ++i) {
    Variant& v = variants_[i];
    // A remembered position still ahead stays valid, and npos stays so for good, since no later
    // start can find what an earlier one did not. This holds only while `from` never goes back.
    if (!v.known || (v.at < from && v.at != std::string_view::npos)) {
      const void* hit = std::memchr(text_.data() + from, v.byte, text_.size() - from);
      v.at = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data())
                 : std::string_view::npos;
      v.known = true;
    }
    if (v.at < best) best = v.at;
  }
  return best;
}

std::size_t FoldedSearch::Next(std::size_t from) {
  if (find_.empty()) return from <= text_.size() ? from : std::string_view::npos;
  if (text_.size() < find_.size()) return std::string_view::npos;
  const std::size_t last = text_.size() - find_.size();
  // `last` is the final offset where `find` still fits, 7 for 3 bytes in 10, which keeps
  // EqualsFoldedAt within the text. npos is larger than any such offset and ends the loop too.
  for (std::size_t at = NextFirstByte(from); at <= last; at = NextFirstByte(at + 1)) {
    if (EqualsFoldedAt(text_, at, find_, fold_)) return at;
  }
  return std::string_view::npos;
}

std::size_t FindFolded(std::string_view text, std::string_view find, const Codec& codec,
                       std::size_t from) {
  return FoldedSearch(text, find, CaseFoldTable(codec)).Next(from);
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement,
                       const Codec& codec) {
  return ReplaceAllWhere(text, find, replacement, codec, {});
}

std::string ReplaceAllWhere(std::string_view text, std::string_view find,
                            std::string_view replacement, const Codec& codec,
                            const AcceptOccurrence& accept, std::size_t* replaced) {
  if (replaced) *replaced = 0;
  // An empty `find` would match at 0 again and again without moving on, so it must leave here.
  if (find.empty() || text.size() < find.size()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  FoldedSearch search(text, find, CaseFoldTable(codec));
  std::size_t copied = 0;  // text before this offset is already in `out`
  for (std::size_t at = search.Next(0); at != std::string_view::npos;) {
    // `accept` sees the original text, not the result so far. Replacing "x" by "--" in "aXaxb"
    // copies "a", adds "--", copies "a", adds "--", and the tail "b" follows after the loop.
    if (!accept || accept(text, at + find.size())) {
      out.append(text, copied, at - copied);
      out.append(replacement);
      copied = at + find.size();
      if (replaced) ++*replaced;
      at = search.Next(copied);
    } else {
      // After a refusal the search moves on by one byte only, so an occurrence overlapping the
      // refused one still gets its turn. The refused bytes are copied later with the stretch they
      // belong to.
      at = search.Next(at + 1);
    }
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

std::string StripSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

}  // namespace vosk

#include "servercfg/config_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

#include "gamefolder/file_error.h"
#include "servercfg/parts.h"

namespace vosk::servercfg {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
// A quoted line's value starts at column 21; a shorter quoted line stops the reading.
constexpr std::size_t kQuotedValueColumn = 20;

std::string WithoutAny(std::string_view text, char a, char b) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != a && c != b) out += c;
  }
  return out;
}

// The rest of a line with no double quote: without spaces, then without "=".
std::string UnquotedValue(std::string_view rest) {
  return WithoutAny(rest, ' ', '=');
}

// A quoted line from column 21, cut at its first NUL, without "=" and double quotes.
std::string QuotedValue(std::string_view line) {
  std::string_view value = line.substr(kQuotedValueColumn);
  value = value.substr(0, value.find('\0'));
  return WithoutAny(value, '=', '"');
}

void RequireKey(std::string_view key) {
  if (key.empty()) throw std::invalid_argument("the key reader needs a key");
}

// Calls onLine(line) for every line of the text in order until it returns false. Lines end at
// CR LF or at a lone CR; a lone LF stays in the line; a last line without a line end counts.
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine&& onLine) {
  const char* const data = text.data();
  const char* const end = data + text.size();
  const char* start = data;
  while (start < end) {
    const auto* cr = static_cast<const char*>(std::memchr(start, '\r', end - start));
    if (!onLine(std::string_view(start, (cr ? cr : end) - start)) || !cr) return;
    start = cr + 1;
    if (start < end && *start == '\n') ++start;
  }
}

// line.starts_with(key), inline: most lines differ from a key in their first bytes, and a
// library call per line would cost more than the compare.
bool StartsWith(std::string_view line, std::string_view key) {
  if (line.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (line[i] != key[i]) return false;
  }
  return true;
}

bool IsValueEnd(char next, bool quoted) {
  if (next == '\r' || next == '\n') return true;
  return quoted ? next == '"' : (next == ' ' || next == '\t');
}

bool EndsStoredValue(std::string_view text, std::size_t after, bool quoted) {
  return after == text.size() || IsValueEnd(text[after], quoted);
}

std::uint64_t Load64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

std::uint64_t Avalanche(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}

// One rewrite's pass over the text, left to right as ReplaceAllWhere goes: an occurrence that
// ends a stored value is counted and replaced, and the search goes on behind it.
std::size_t RewriteOnce(std::string& text, const LineRewrite& rewrite, const FoldTable& fold,
                        bool& changed) {
  const std::string_view find = rewrite.find;
  if (find.empty() || text.size() < find.size()) return 0;
  const bool modifies = find != rewrite.replacement;
  const std::string_view in = text;
  std::string out;
  std::size_t count = 0;
  std::size_t copied = 0;
  FoldedSearch search(in, find, fold);
  for (std::size_t at = search.Next(0); at != kNone;) {
    if (!EndsStoredValue(in, at + find.size(), rewrite.quoted)) {
      at = search.Next(at + 1);
      continue;
    }
    ++count;
    if (modifies) {
      if (count == 1) out.reserve(in.size() + rewrite.replacement.size() + 2);
      out.append(in, copied, at - copied);
      out.append(rewrite.replacement);
      if (in.compare(at, find.size(), rewrite.replacement) != 0) changed = true;
    }
    copied = at + find.size();
    at = search.Next(copied);
  }
  if (modifies && count > 0) {
    out.append(in, copied, kNone);
    text = std::move(out);
  }
  return count;
}

// The one-pass rewrite. Every find holds "=" (each setting line's prefix does), so every
// occurrence of every find is met by visiting the text's "=" characters once: an occurrence of
// a find whose first "=" stands at offset k starts k before one of them.
//
// The pass gives what the rewrites one after another give as long as no rewrite can see text
// that an earlier one replaces. Two checks make sure of that, and a failed one sends the
// rewrites to the sequence instead:
// - in the text as it is, no occurrence of a find (accepted or not, with the character after
//   it) touches an occurrence that an earlier rewrite replaces (nor the character after it);
// - in the text as an earlier rewrite leaves it, no later find can match across the inserted
//   replacement: for every way a later find can overlap a replacement consistently, the text
//   around the replacement is compared with the rest of the find.
// Outside the places these checks look at, each rewrite meets exactly the text it would meet
// in the sequence, so it finds and replaces the same occurrences.
class OnePassRewrite {
 public:
  OnePassRewrite(std::string_view text, std::span<const LineRewrite> rewrites,
                 const FoldTable& fold)
      : text_(text), rewrites_(rewrites), fold_(fold), entries_(rewrites.size()) {}

  // False when the rewrites cannot be done in one pass (the sequence must do them).
  bool Plan(RewriteReport& report) {
    report.found.assign(rewrites_.size(), 0);
    for (std::size_t i = 0; i < rewrites_.size(); ++i) {
      const LineRewrite& rewrite = rewrites_[i];
      Entry& entry = entries_[i];
      if (rewrite.find.empty()) continue;  // finds nothing, as in the sequence
      if (rewrite.find.size() > kLongestOnePassLine) return false;
      const std::size_t anchor = rewrite.find.find('=');
      if (anchor == kNone) return false;
      entry.active = true;
      entry.modifies = rewrite.find != rewrite.replacement;
      AddToGroup(anchor, i);
    }
    if (!Scan(report.found)) return false;
    std::sort(regions_.begin(), regions_.end(),
              [](const Region& a, const Region& b) { return a.start < b.start; });
    return !AnyMatchAcrossReplacement();
  }

  // Builds the rewritten text; call after Plan succeeded. Leaves `text` alone when nothing is
  // replaced. Where the result fits the text's capacity the text is rewritten in place, else
  // into one new buffer (with room for a final line end).
  void Apply(std::string& text, RewriteReport& report) const {
    if (regions_.empty()) return;
    const std::size_t size = Describe(report);
    if (size <= text.capacity()) {
      ApplyInPlace(text, size);
      return;
    }
    std::string out;
    out.reserve(size + 2);
    std::size_t copied = 0;
    for (const Region& region : regions_) {
      const LineRewrite& rewrite = rewrites_[region.entry];
      out.append(text_, copied, region.start - copied);
      out.append(rewrite.replacement);
      copied = region.start + rewrite.find.size();
    }
    out.append(text_, copied, kNone);
    text = std::move(out);
  }

  // What Apply would replace, into the report (after Plan succeeded); the size of the result.
  std::size_t Describe(RewriteReport& report) const {
    report.replaced.reserve(regions_.size());
    for (const Region& region : regions_) report.replaced.push_back({region.start, region.entry});
    std::size_t size = text_.size();
    for (const Region& region : regions_) {
      const LineRewrite& rewrite = rewrites_[region.entry];
      size += rewrite.replacement.size();
      size -= rewrite.find.size();
      if (text_.compare(region.start, rewrite.find.size(), rewrite.replacement) != 0) {
        report.changed = true;
      }
    }
    return size;
  }

 private:
  struct Entry {
    bool active = false;
    bool modifies = false;
    std::size_t nextAllowed = 0;  // an occurrence before this overlaps the last one replaced
  };
  // Finds whose first "=" stands at the same offset, by the folded first byte.
  struct Group {
    std::size_t anchor;
    std::array<std::vector<std::size_t>, 256> byFirstByte;
  };
  // An occurrence in the original text, with the character after it: [start, last].
  struct Item {
    std::size_t start;
    std::size_t last;
    std::size_t entry;
    bool replaced;
  };
  struct Region {
    std::size_t start;
    std::size_t entry;
  };

  void AddToGroup(std::size_t anchor, std::size_t entry) {
    auto group = std::find_if(groups_.begin(), groups_.end(),
                              [anchor](const Group& g) { return g.anchor == anchor; });
    if (group == groups_.end()) {
      groups_.push_back(Group{anchor, {}});
      group = groups_.end() - 1;
    }
    const auto first = static_cast<unsigned char>(rewrites_[entry].find[0]);
    group->byFirstByte[fold_[first]].push_back(entry);
    longestAnchor_ = std::max(longestAnchor_, anchor);
  }

  // A place where a find matches: its first "=" at `equals`, the find's start at `start`.
  struct Match {
    std::size_t equals;
    std::size_t start;
    std::size_t entry;
  };

  // Every match whose first "=" lies in [from, to), in the order of the text (and of the
  // groups and their entries at one "="), handed to onMatch until it returns false. Only reads.
  template <typename OnMatch>
  bool Matches(std::size_t from, std::size_t to, OnMatch&& onMatch) const {
    const FoldTable& fold = fold_;
    const char* data = text_.data();
    const std::size_t size = text_.size();
    for (std::size_t q = from; q < to; ++q) {
      const void* hit = std::memchr(data + q, '=', to - q);
      if (!hit) break;
      q = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      for (const Group& group : groups_) {
        if (q < group.anchor) continue;
        const std::size_t start = q - group.anchor;
        for (std::size_t entry : group.byFirstByte[fold[static_cast<unsigned char>(data[start])]]) {
          const std::string_view find = rewrites_[entry].find;
          if (start + find.size() > size) continue;
          // Most lines that share a first letter with a setting differ in the second.
          if (find.size() > 1 && fold[static_cast<unsigned char>(data[start + 1])] !=
                                     fold[static_cast<unsigned char>(find[1])]) {
            continue;
          }
          if (!EqualsFoldedAt(text_, start, find, fold_)) continue;
          if (!onMatch(Match{q, start, entry})) return false;
        }
      }
    }
    return true;
  }

  // The matches are what takes the time, and finding them needs nothing but the text: a large
  // text is searched in parts at once, and the occurrences are then taken in order, as the
  // search of the whole would take them. A part with more matches than a file has settings
  // lines (so many that keeping them would cost memory) sends it back to one search.
  bool Scan(std::vector<std::size_t>& found) {
    const auto take = [&](const Match& match) {
      if (match.equals >= longestAnchor_) {
        // Every later occurrence starts here or on.
        const std::size_t horizon = match.equals - longestAnchor_;
        std::erase_if(alive_, [horizon](const Item& item) { return item.last < horizon; });
      }
      return Occurrence(match.entry, match.start, found);
    };
    if (const std::vector<std::size_t> bounds = ByteBoundedParts(text_, PartsFor(text_.size()));
        bounds.size() > 2) {
      const std::size_t parts = bounds.size() - 1;
      std::vector<std::vector<Match>> matches(parts);
      RunParts(parts, [&](std::size_t i) {
        Matches(bounds[i], bounds[i + 1], [&](const Match& match) {
          if (matches[i].size() == kMostKeyLines) return false;
          matches[i].push_back(match);
          return true;
        });
      });
      if (std::none_of(matches.begin(), matches.end(),
                       [](const std::vector<Match>& m) { return m.size() == kMostKeyLines; })) {
        for (const std::vector<Match>& part : matches) {
          for (const Match& match : part) {
            if (!take(match)) return false;
          }
        }
        return true;
      }
    }
    return Matches(0, text_.size(), take);
  }

  bool Occurrence(std::size_t entry, std::size_t start, std::vector<std::size_t>& found) {
    const LineRewrite& rewrite = rewrites_[entry];
    Entry& state = entries_[entry];
    const std::size_t end = start + rewrite.find.size();
    bool replaced = false;
    if (start >= state.nextAllowed && EndsStoredValue(text_, end, rewrite.quoted)) {
      ++found[entry];
      state.nextAllowed = end;
      replaced = state.modifies;
    }
    const Item item{start, end, entry, replaced};
    for (const Item& other : alive_) {
      if (other.entry == entry || other.last < item.start || item.last < other.start) continue;
      if (other.entry < entry ? other.replaced : item.replaced) return false;
    }
    alive_.push_back(item);
    if (replaced) regions_.push_back({start, entry});
    return true;
  }

  // The offsets at which `find` (a later rewrite's) overlaps `replacement` (an earlier one's)
  // by at least one character with every overlapping character equal without regard to case,
  // leaving out those where the character after the find lies inside the replacement and does
  // not end a stored value. Offset d puts find[i] at replacement[d + i].
  std::vector<std::ptrdiff_t> Overlaps(std::string_view replacement, const LineRewrite& later) {
    const FoldTable& fold = fold_;
    const std::string_view find = later.find;
    const auto n = static_cast<std::ptrdiff_t>(find.size());
    const auto m = static_cast<std::ptrdiff_t>(replacement.size());
    std::vector<std::ptrdiff_t> offsets;
    for (std::ptrdiff_t d = 1 - n; d < m; ++d) {
      const std::ptrdiff_t after = d + n;
      if (after >= 0 && after < m && !IsValueEnd(replacement[after], later.quoted)) continue;
      bool same = true;
      for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, -d); same && i < n && d + i < m; ++i) {
        same = fold[static_cast<unsigned char>(find[i])] ==
               fold[static_cast<unsigned char>(replacement[d + i])];
      }
      if (same) offsets.push_back(d);
    }
    return offsets;
  }

  const std::vector<std::ptrdiff_t>& OverlapsOf(std::size_t earlier, std::size_t later) {
    const std::size_t key = earlier * rewrites_.size() + later;
    auto it = overlaps_.find(key);
    if (it == overlaps_.end()) {
      it = overlaps_.emplace(key, Overlaps(rewrites_[earlier].replacement, rewrites_[later])).first;
    }
    return it->second;
  }

  bool AnyMatchAcrossReplacement() {
    for (std::size_t k = 0; k < regions_.size(); ++k) {
      const Region& region = regions_[k];
      const LineRewrite& earlier = rewrites_[region.entry];
      const std::size_t regionEnd = region.start + earlier.find.size();
      const auto m = static_cast<std::ptrdiff_t>(earlier.replacement.size());
      for (std::size_t later = region.entry + 1; later < rewrites_.size(); ++later) {
        if (!entries_[later].active) continue;
        const std::string_view find = rewrites_[later].find;
        const auto n = static_cast<std::ptrdiff_t>(find.size());
        for (std::ptrdiff_t d : OverlapsOf(region.entry, later)) {
          // The part of the find before the replacement meets the text before the region.
          if (d < 0) {
            const auto left = static_cast<std::size_t>(-d);
            if (left > region.start) continue;
            const std::size_t from = region.start - left;
            if (k > 0 && RegionEnd(k - 1) > from) return true;  // another replacement: unsure
            if (!EqualsFoldedAt(text_, from, find.substr(0, left), fold_)) continue;
          }
          // The part after it meets the text after the region.
          if (d + n > m) {
            const auto right = static_cast<std::size_t>(d + n - m);
            if (regionEnd + right > text_.size()) continue;
            if (k + 1 < regions_.size() && regions_[k + 1].start < regionEnd + right) return true;
            if (!EqualsFoldedAt(text_, regionEnd, find.substr(static_cast<std::size_t>(m - d)),
                                fold_)) {
              continue;
            }
          }
          return true;
        }
      }
    }
    return false;
  }

  // The text between the regions moves by what the replacements before it add or take away.
  // Pieces that move right are moved from the last one back, pieces that move left from the
  // first one on; as every piece's new place lies between its neighbours' new places, no move
  // overwrites a piece that has not moved yet. The replacements go into the gaps last.
  void ApplyInPlace(std::string& text, std::size_t size) const {
    const std::size_t oldSize = text.size();
    if (size > oldSize) text.resize(size);  // within the capacity: the buffer stays
    char* data = text.data();
    struct Piece {
      std::size_t from, length;
      std::ptrdiff_t shift;
    };
    std::vector<Piece> pieces;
    pieces.reserve(regions_.size() + 1);
    std::ptrdiff_t shift = 0;
    std::size_t from = 0;
    for (const Region& region : regions_) {
      const LineRewrite& rewrite = rewrites_[region.entry];
      pieces.push_back({from, region.start - from, shift});
      shift += static_cast<std::ptrdiff_t>(rewrite.replacement.size()) -
               static_cast<std::ptrdiff_t>(rewrite.find.size());
      from = region.start + rewrite.find.size();
    }
    pieces.push_back({from, oldSize - from, shift});
    auto move = [data](const Piece& piece) {
      if (piece.length > 0) {
        std::memmove(data + piece.from + piece.shift, data + piece.from, piece.length);
      }
    };
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
      if (piece->shift > 0) move(*piece);
    }
    for (const Piece& piece : pieces) {
      if (piece.shift < 0) move(piece);
    }
    for (std::size_t k = 0; k < regions_.size(); ++k) {
      const std::string_view replacement = rewrites_[regions_[k].entry].replacement;
      const std::size_t at = pieces[k].from + pieces[k].length + pieces[k].shift;
      if (!replacement.empty()) std::memcpy(data + at, replacement.data(), replacement.size());
    }
    if (size < oldSize) text.resize(size);
  }

  std::size_t RegionEnd(std::size_t k) const {
    return regions_[k].start + rewrites_[regions_[k].entry].find.size();
  }

  std::string_view text_;
  std::span<const LineRewrite> rewrites_;
  const FoldTable& fold_;
  std::vector<Entry> entries_;
  std::vector<Group> groups_;
  std::size_t longestAnchor_ = 0;
  std::vector<Item> alive_;  // occurrences that a later one may still touch
  std::vector<Region> regions_;
  std::unordered_map<std::size_t, std::vector<std::ptrdiff_t>> overlaps_;
};

}  // namespace

TextFingerprint FingerprintOf(std::string_view bytes) {
  // Four independent lanes of 8-byte words; each step is invertible, so two texts of the same
  // size that differ within one lane never give the same lane value.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                            0x082EFA98EC4E6C89ull};
  auto step = [](std::uint64_t lane, std::uint64_t word) {
    lane = (lane ^ word) * kMultiplier;
    return lane ^ (lane >> 29);
  };
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 32; p += 32, left -= 32) {
    for (int k = 0; k < 4; ++k) lanes[k] = step(lanes[k], Load64(p + 8 * k));
  }
  char tail[32] = {};
  std::memcpy(tail, p, left);
  for (int k = 0; k < 4; ++k) lanes[k] = step(lanes[k], Load64(tail + 8 * k));
  std::uint64_t hash = bytes.size();
  for (std::uint64_t lane : lanes) hash = (hash ^ Avalanche(lane)) * kMultiplier;
  return {bytes.size(), Avalanche(hash)};
}

void NoteOnDisk(ConfigDocument& document) {
  document.onDisk = FingerprintOf(document.text);
  document.onDiskPending = false;
  document.loaded = true;
  document.modified = false;
}

void NoteOnDiskAsText(ConfigDocument& document) {
  document.onDisk = {};
  document.onDiskPending = true;
  document.loaded = true;
  document.modified = false;
}

void NoteBeforeChange(ConfigDocument& document) {
  if (!document.onDiskPending) return;
  document.onDisk = FingerprintOf(document.text);
  document.onDiskPending = false;
}

std::optional<std::string> FindConfigValue(std::string_view text, std::string_view key) {
  RequireKey(key);
  std::optional<std::string> result;
  ForEachLine(text, [&](std::string_view line) {
    if (!StartsWith(line, key)) return true;
    if (line.find('"') == kNone) {
      result = UnquotedValue(line.substr(key.size()));
      return false;
    }
    if (line.size() < kQuotedValueColumn) {
      if (!result) result.emplace();
      return false;
    }
    result = QuotedValue(line);
    return true;
  });
  return result;
}

ConfigValuesReader::ConfigValuesReader(std::span<const std::string_view> keys)
    : keys_(keys.begin(), keys.end()), values_(keys.size()), open_(256), openCount_(keys.size()) {
  // The keys whose value may still change, by their first byte: a line whose first byte has
  // none costs one look-up.
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    RequireKey(keys_[i]);
    open_[static_cast<unsigned char>(keys_[i][0])].push_back(i);
  }
}

void ConfigValuesReader::Line(std::string_view line) {
  if (line.empty()) return;
  std::vector<std::size_t>& candidates = open_[static_cast<unsigned char>(line[0])];
  int quoted = -1;  // whether the line holds a double quote, looked up once it matters
  for (std::size_t c = 0; c < candidates.size();) {
    const std::size_t i = candidates[c];
    const std::string_view key = keys_[i];
    if (!StartsWith(line, key)) {
      ++c;
      continue;
    }
    if (quoted < 0) quoted = line.find('"') != kNone;
    if (quoted && line.size() >= kQuotedValueColumn) {
      values_[i] = QuotedValue(line);
      ++c;
      continue;
    }
    if (!quoted) {
      values_[i] = UnquotedValue(line.substr(key.size()));
    } else if (!values_[i]) {
      values_[i].emplace();  // a short quoted line: the value found so far, or empty
    }
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(c));
    --openCount_;
  }
}

bool ConfigValuesReader::Feed(std::string_view piece) {
  if (done()) return false;
  if (skipLineFeed_ && !piece.empty()) {
    // The last piece ended with CR: a LF that follows belongs to that line end.
    if (piece[0] == '\n') piece.remove_prefix(1);
    skipLineFeed_ = false;
  }
  if (!partial_.empty()) {
    // Finish the line the last piece began.
    const std::size_t cr = piece.find('\r');
    partial_.append(piece.substr(0, cr));
    if (cr == kNone) return true;
    Line(partial_);
    partial_.clear();
    piece.remove_prefix(cr);
    if (done()) return false;
  }
  const char* const data = piece.data();
  const char* const end = data + piece.size();
  const char* start = data;
  while (start < end) {
    const auto* cr = static_cast<const char*>(std::memchr(start, '\r', end - start));
    if (!cr) {
      partial_.assign(start, end);  // the rest of this line comes with the next piece
      return true;
    }
    if (cr > start) Line(std::string_view(start, cr - start));
    if (done()) return false;
    start = cr + 1;
    if (start == end) {
      skipLineFeed_ = true;
    } else if (*start == '\n') {
      ++start;
    }
  }
  return true;
}

std::vector<std::optional<std::string>> ConfigValuesReader::Finish() {
  if (!done() && !partial_.empty()) Line(partial_);
  partial_.clear();
  return std::move(values_);
}

std::vector<std::optional<std::string>> FindConfigValues(std::string_view text,
                                                         std::span<const std::string_view> keys) {
  ConfigValuesReader reader(keys);
  reader.Feed(text);
  return reader.Finish();
}

bool AddFinalLineEnd(ConfigDocument& document) {
  std::string& text = document.text;
  if (!document.loaded || (!text.empty() && (text.back() == '\r' || text.back() == '\n'))) {
    return false;
  }
  NoteBeforeChange(document);
  text += "\r\n";
  document.modified = true;
  return true;
}

RewriteReport RewriteLinesInSequence(std::string& text, std::span<const LineRewrite> rewrites,
                                     const Codec& codec) {
  const FoldTable& fold = CaseFoldTable(codec);
  RewriteReport report;
  report.onePass = false;
  report.found.reserve(rewrites.size());
  for (const LineRewrite& rewrite : rewrites) {
    report.found.push_back(RewriteOnce(text, rewrite, fold, report.changed));
  }
  return report;
}

RewriteReport RewriteLines(std::string& text, std::span<const LineRewrite> rewrites,
                           const Codec& codec) {
  return RewriteLines(text, rewrites, codec, {});
}

std::optional<RewriteReport> PlanRewriteLines(std::string_view text,
                                              std::span<const LineRewrite> rewrites,
                                              const Codec& codec) {
  RewriteReport report;
  OnePassRewrite pass(text, rewrites, CaseFoldTable(codec));
  if (!pass.Plan(report)) return std::nullopt;
  pass.Describe(report);
  return report;
}

RewriteReport RewriteLines(std::string& text, std::span<const LineRewrite> rewrites,
                           const Codec& codec, const RewriteCheck& goOn) {
  RewriteReport report;
  OnePassRewrite pass(text, rewrites, CaseFoldTable(codec));
  if (!pass.Plan(report)) {
    if (!goOn) return RewriteLinesInSequence(text, rewrites, codec);
    // The sequence cannot look before it changes the text: it works on a copy.
    std::string copy = text;
    report = RewriteLinesInSequence(copy, rewrites, codec);
    report.applied = goOn(report.found);
    if (report.applied) text = std::move(copy);
    return report;
  }
  if (goOn && !goOn(report.found)) {
    report.applied = false;
    return report;
  }
  pass.Apply(text, report);
  return report;
}

namespace {

// The keys by their first byte, to tell whether a line starts with any of them.
class KeyIndex {
 public:
  explicit KeyIndex(std::span<const std::string_view> keys) : keys_(keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      RequireKey(keys[i]);
      byFirstByte_[static_cast<unsigned char>(keys[i][0])].push_back(i);
    }
  }
  bool Starts(std::string_view line) const {
    if (line.empty()) return false;
    for (std::size_t i : byFirstByte_[static_cast<unsigned char>(line[0])]) {
      if (StartsWith(line, keys_[i])) return true;
    }
    return false;
  }

 private:
  std::span<const std::string_view> keys_;
  std::array<std::vector<std::size_t>, 256> byFirstByte_;
};

void AddKeyLine(KeyLines& lines, std::size_t start) {
  if (!lines.known) return;
  if (lines.starts.size() == kMostKeyLines) {
    lines = {};
    return;
  }
  lines.starts.push_back(start);
}

// The line that starts at `start`, without its line end.
std::string_view LineAt(std::string_view text, std::size_t start) {
  const std::size_t cr = text.find('\r', start);
  return text.substr(start, cr == kNone ? kNone : cr - start);
}

bool HoldsLineEnd(std::string_view bytes) {
  return bytes.find_first_of("\r\n") != kNone;
}

// The key lines of a large text, found in parts at once; not known where there are more than
// kMostKeyLines of them.
KeyLines KeyLinesInParts(std::string_view text, const KeyIndex& index,
                         const std::vector<std::size_t>& bounds) {
  const std::size_t parts = bounds.size() - 1;
  std::vector<KeyLines> found(parts);
  RunParts(parts, [&](std::size_t i) {
    KeyLines& lines = found[i];
    lines.known = true;
    ForEachLine(text.substr(bounds[i], bounds[i + 1] - bounds[i]), [&](std::string_view line) {
      if (index.Starts(line))
        AddKeyLine(lines, static_cast<std::size_t>(line.data() - text.data()));
      return lines.known;
    });
  });
  KeyLines lines;
  lines.known = true;
  for (const KeyLines& part : found) {
    if (!part.known || lines.starts.size() + part.starts.size() > kMostKeyLines) return {};
    lines.starts.insert(lines.starts.end(), part.starts.begin(), part.starts.end());
  }
  return lines;
}

}  // namespace

std::vector<std::optional<std::string>> FindConfigValues(std::string_view text,
                                                         std::span<const std::string_view> keys,
                                                         KeyLines& lines) {
  const KeyIndex index(keys);
  if (const std::vector<std::size_t> bounds = LineBoundedParts(text, PartsFor(text.size()));
      bounds.size() > 2) {
    // Only key lines give values: found at once in parts, they are read in order alone.
    lines = KeyLinesInParts(text, index, bounds);
    if (lines.known) return FindConfigValuesAt(text, keys, lines);
  }
  ConfigValuesReader reader(keys);
  lines = {};
  lines.known = true;
  // Only key lines can change a value: the others are passed over, so feeding these alone is
  // feeding the whole text.
  ForEachLine(text, [&](std::string_view line) {
    if (index.Starts(line)) {
      AddKeyLine(lines, static_cast<std::size_t>(line.data() - text.data()));
      reader.FeedLine(line);
    }
    return true;
  });
  return reader.Finish();
}

std::vector<std::optional<std::string>> FindConfigValuesAt(std::string_view text,
                                                           std::span<const std::string_view> keys,
                                                           const KeyLines& lines) {
  ConfigValuesReader reader(keys);
  for (std::size_t start : lines.starts) {
    if (reader.done()) break;
    reader.FeedLine(LineAt(text, start));
  }
  return reader.Finish();
}

KeyLines KeyLinesAfter(std::string_view rewritten, std::span<const std::string_view> keys,
                       const KeyLines& before, std::span<const LineRewrite> rewrites,
                       const RewriteReport& report) {
  if (!before.known || !report.onePass) return {};
  if (!report.applied || report.replaced.empty()) return before;
  for (const LineRewrite& rewrite : rewrites) {
    // A line end in either would move the lines themselves.
    if (HoldsLineEnd(rewrite.find) || HoldsLineEnd(rewrite.replacement)) return {};
  }
  const KeyIndex index(keys);
  // No occurrence holds a line end, so every line start stays a line start, moved by what the
  // replacements before it add or take away; only the lines holding a replacement change.
  std::vector<std::size_t> touched;  // their starts in the rewritten text
  std::vector<std::size_t> moved;    // the earlier key lines' starts, moved
  moved.reserve(before.starts.size());
  std::ptrdiff_t shift = 0;
  std::size_t next = 0;  // the next earlier key line to move
  std::size_t searchedTo = 0;
  std::size_t lineStart = 0;
  for (const Replaced& replaced : report.replaced) {
    for (; next < before.starts.size() && before.starts[next] <= replaced.start; ++next) {
      moved.push_back(
          static_cast<std::size_t>(static_cast<std::ptrdiff_t>(before.starts[next]) + shift));
    }
    const LineRewrite& rewrite = rewrites[replaced.rewrite];
    const auto at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(replaced.start) + shift);
    // The line's start: after the last CR (and its LF) since the last replacement, else the
    // start of the line that replacement stands in.
    const std::size_t cr = rewritten.substr(searchedTo, at - searchedTo).rfind('\r');
    if (cr != kNone) {
      lineStart = searchedTo + cr + 1;
      if (lineStart < at && rewritten[lineStart] == '\n') ++lineStart;
    }
    if (touched.empty() || touched.back() != lineStart) touched.push_back(lineStart);
    shift += static_cast<std::ptrdiff_t>(rewrite.replacement.size()) -
             static_cast<std::ptrdiff_t>(rewrite.find.size());
    searchedTo = at + rewrite.replacement.size();
  }
  for (; next < before.starts.size(); ++next) {
    moved.push_back(
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(before.starts[next]) + shift));
  }
  std::vector<std::size_t> all;
  all.reserve(moved.size() + touched.size());
  std::merge(moved.begin(), moved.end(), touched.begin(), touched.end(), std::back_inserter(all));
  all.erase(std::unique(all.begin(), all.end()), all.end());
  KeyLines after;
  after.known = true;
  for (std::size_t start : all) {
    if (index.Starts(LineAt(rewritten, start))) AddKeyLine(after, start);
  }
  return after;
}

}  // namespace vosk::servercfg

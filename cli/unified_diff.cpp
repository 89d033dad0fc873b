#include "cli/unified_diff.h"

#include <algorithm>
#include <vector>

namespace vosk::cli {
namespace {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

struct Change {
  std::size_t beforeStart, beforeEnd;  // [start, end) in before's lines
  std::size_t afterStart, afterEnd;
};

// The editor's rewrites change lines in place, so the two texts mostly pair line by line: a run
// of differing lines at the same place is one change. Where the line counts differ, the part
// between the common head and tail is one change.
std::vector<Change> Changes(const std::vector<std::string_view>& a,
                            const std::vector<std::string_view>& b) {
  std::vector<Change> changes;
  if (a.size() == b.size()) {
    std::size_t i = 0;
    while (i < a.size()) {
      if (a[i] == b[i]) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      while (i < a.size() && a[i] != b[i]) ++i;
      changes.push_back({start, i, start, i});
    }
    return changes;
  }
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  changes.push_back({head, a.size() - tail, head, b.size() - tail});
  return changes;
}

// One printed line: its mark (' ', '-', '+'), its text, LF. Appended piece by piece (GCC 12
// warns about the temporaries of "a" + b + "c").
void AppendLine(std::string& out, char mark, const std::string& text) {
  out += mark;
  out += text;
  out += '\n';
}

std::string Range(std::size_t start, std::size_t count) {
  // Unified diff numbers lines from 1; an empty range names the line before it.
  std::string range = std::to_string(count == 0 ? start : start + 1);
  if (count != 1) {
    range += ',';
    range += std::to_string(count);
  }
  return range;
}

}  // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after, std::string_view name,
                        const std::function<std::string(std::string_view)>& show, int context) {
  if (before == after) return {};
  const std::vector<std::string_view> a = Lines(before);
  const std::vector<std::string_view> b = Lines(after);
  const std::vector<Change> changes = Changes(a, b);
  if (changes.empty()) return {};  // only the line ends differ
  const std::size_t around = static_cast<std::size_t>(context);

  std::string out = "--- " + std::string(name) + "\n+++ " + std::string(name) + " (after)\n";
  std::size_t next = 0;
  while (next < changes.size()) {
    // Changes closer than twice the context share one hunk.
    std::size_t last = next;
    while (last + 1 < changes.size() &&
           changes[last + 1].beforeStart - changes[last].beforeEnd <= 2 * around) {
      ++last;
    }
    const std::size_t aStart =
        changes[next].beforeStart - std::min(around, changes[next].beforeStart);
    const std::size_t bStart = changes[next].afterStart - (changes[next].beforeStart - aStart);
    const std::size_t aEnd = std::min(a.size(), changes[last].beforeEnd + around);
    const std::size_t bEnd = changes[last].afterEnd + (aEnd - changes[last].beforeEnd);
    out += "@@ -" + Range(aStart, aEnd - aStart) + " +" + Range(bStart, bEnd - bStart) + " @@\n";
    std::size_t ai = aStart;
    for (std::size_t c = next; c <= last; ++c) {
      for (; ai < changes[c].beforeStart; ++ai) AppendLine(out, ' ', show(a[ai]));
      for (std::size_t k = changes[c].beforeStart; k < changes[c].beforeEnd; ++k) {
        AppendLine(out, '-', show(a[k]));
      }
      for (std::size_t k = changes[c].afterStart; k < changes[c].afterEnd; ++k) {
        AppendLine(out, '+', show(b[k]));
      }
      ai = changes[c].beforeEnd;
    }
    for (; ai < aEnd; ++ai) AppendLine(out, ' ', show(a[ai]));
    next = last + 1;
  }
  return out;
}

}  // namespace vosk::cli

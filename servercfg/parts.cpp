/*
 * Works out how many parts a text is worth and the offsets that bound them. Both splitters return
 * one offset more than there are parts, so part i runs from bounds[i] to bounds[i + 1]. An empty
 * text gives {0, 0}, one empty part.
 */
#include "servercfg/parts.h"

#include <algorithm>
#include <atomic>

namespace vosk::servercfg {
namespace {

// Below this a thread costs more than it saves.
constexpr std::size_t kPartBytes = std::size_t{4} << 20;
constexpr std::size_t kMostParts = 4;

std::atomic<std::size_t> partBytesForTesting{0};

}  // namespace

std::size_t PartsFor(std::size_t size) {
  if (const std::size_t bytes = partBytesForTesting.load(); bytes > 0) {
    return std::clamp<std::size_t>(size / bytes, 1, kMostParts);
  }
  // hardware_concurrency may return 0; at least 1 keeps the upper bound of the clamp from falling
  // below its lower one.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(size / kPartBytes, 1, std::min(cores, kMostParts));
}

void SetPartBytesForTesting(std::size_t bytes) {
  partBytesForTesting = bytes;
}

std::vector<std::size_t> LineBoundedParts(std::string_view text, std::size_t parts) {
  std::vector<std::size_t> bounds{0};
  for (std::size_t i = 1; i < parts; ++i) {
    const std::size_t from = std::max(text.size() / parts * i, bounds.back());
    const std::size_t cr = text.find('\r', from);
    // With no CR from here on, no later cut can exist either.
    if (cr == std::string_view::npos) break;
    std::size_t start = cr + 1;
    if (start < text.size() && text[start] == '\n') ++start;
    if (start >= text.size()) break;
    bounds.push_back(start);
  }
  bounds.push_back(text.size());
  return bounds;
}

std::vector<std::size_t> ByteBoundedParts(std::string_view text, std::size_t parts) {
  std::vector<std::size_t> bounds{0};
  for (std::size_t i = 1; i < parts; ++i) {
    // For 10 bytes in 4 parts the cuts are 2, 4 and 6, the last part taking the remainder.
    std::size_t at = text.size() / parts * i;
    if (at > 0 && at < text.size() && text[at - 1] == '\r' && text[at] == '\n') ++at;
    if (at <= bounds.back() || at >= text.size()) continue;
    bounds.push_back(at);
  }
  bounds.push_back(text.size());
  return bounds;
}

}  // namespace vosk::servercfg

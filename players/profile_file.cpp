/*
 * Reads fixed fields out of the head of a profile file and gathers changed fields into one patch.
 * Positions come in 1-based and become 0-based offsets here. A patch keeps its pieces in the order
 * they were added; offset and size work out the span that encloses them, and ApplyTo lays them
 * over the span's current bytes, so the caller must read that span from offset() first.
 */
#include "players/profile_file.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace vosk::players {
namespace {

void RequirePosition(int position) {
  if (position < 1) throw std::out_of_range("profile positions start at 1");
}

}  // namespace

std::string ProfilePath(const std::string& gameFolder) {
  return gameFolder + kProfileFileName;
}

std::string ReadProfileBytes(const ProfileHead& head, int position, int count) {
  RequirePosition(position);
  if (count < 0) throw std::out_of_range("negative byte count");
  const std::size_t offset = static_cast<std::size_t>(position - 1);
  std::string bytes;
  // substr throws when the offset lies past the end, hence the test. With a 100-byte head,
  // position 91 and count 20 give 10 real bytes and then 10 NULs.
  if (offset < head.bytes.size())
    bytes = head.bytes.substr(offset, static_cast<std::size_t>(count));
  bytes.resize(static_cast<std::size_t>(count), '\0');
  return bytes;
}

std::string ReadProfileText(const ProfileHead& head, int position, int count) {
  std::string bytes = ReadProfileBytes(head, position, count);
  // find returns npos, the largest size_t, when there is no NUL, so min then keeps the full count.
  bytes.resize(std::min(bytes.size(), bytes.find('\0')));
  return bytes;
}

void ProfilePatch::WriteProfileText(int position, std::string_view text, int width) {
  RequirePosition(position);
  if (width < 0 || text.size() > static_cast<std::size_t>(width)) {
    throw std::length_error("text longer than its profile field");
  }
  std::string bytes(text);
  // The padding wipes what a longer old text left behind: "Al" in a 15-byte field is written with
  // 13 NULs.
  bytes.resize(static_cast<std::size_t>(width), '\0');
  pieces_.push_back({position, std::move(bytes)});
}

void ProfilePatch::WriteProfileBytes(int position, std::string_view bytes) {
  RequirePosition(position);
  pieces_.push_back({position, std::string(bytes)});
}

std::uint64_t ProfilePatch::offset() const {
  std::uint64_t first = UINT64_MAX;
  for (const Piece& piece : pieces_) {
    first = std::min(first, static_cast<std::uint64_t>(piece.position - 1));
  }
  return pieces_.empty() ? 0 : first;
}

std::size_t ProfilePatch::size() const {
  std::uint64_t end = 0;
  for (const Piece& piece : pieces_) {
    // The furthest end counts, not the last piece's, since pieces may come in any order.
    end = std::max(end, static_cast<std::uint64_t>(piece.position - 1) + piece.bytes.size());
  }
  return pieces_.empty() ? 0 : static_cast<std::size_t>(end - offset());
}

std::string ProfilePatch::ApplyTo(std::string span) const {
  const std::uint64_t first = offset();
  span.resize(size(), '\0');
  for (const Piece& piece : pieces_) {
    // Each replacement has the length of what it replaces, so the span keeps its size. Where
    // pieces overlap, the one added later wins.
    span.replace(static_cast<std::size_t>(piece.position - 1 - first), piece.bytes.size(),
                 piece.bytes);
  }
  return span;
}

bool ProfilePatch::ChangesNothing(const ProfileHead& head) const {
  if (pieces_.empty()) return true;
  const std::uint64_t end = offset() + size();
  // Bytes beyond the file or beyond the head cannot be compared, so they count as a change.
  if (end > head.fileSize || end > head.bytes.size()) return false;
  const std::string old = head.bytes.substr(static_cast<std::size_t>(offset()), size());
  return ApplyTo(old) == old;
}

}  // namespace vosk::players

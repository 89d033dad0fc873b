#include "players/profile_file.h"

#include <algorithm>
#include <stdexcept>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

namespace vosk::players {
namespace {

void RequirePosition(int position) {
  if (position < 1) throw std::out_of_range("profile positions start at 1");
}

}  // namespace

std::string ProfilePath(const std::string& gameFolder) {
  return gameFolder + kProfileFileName;
}

std::string ProfileHostPath(const Installation& installation, const std::string& gameFolder) {
  return installation.HostPath(ProfilePath(gameFolder));
}

ProfileReader::ProfileReader(std::string hostPath) : hostPath_(std::move(hostPath)) {
  if (std::optional<FileSpan> head = ReadFileSpanIfExists(hostPath_, 0, kProfileSize)) {
    head_ = std::move(head->bytes);
    size_ = head->fileSize;
  }
}

std::string ProfileReader::ReadProfileBytes(int position, int count) {
  RequirePosition(position);
  if (count < 0) throw std::out_of_range("negative byte count");
  const std::uint64_t offset = static_cast<std::uint64_t>(position - 1);
  std::string bytes;
  if (offset + static_cast<std::uint64_t>(count) <= head_.size() || head_.size() == size_) {
    if (offset < head_.size()) bytes = head_.substr(static_cast<std::size_t>(offset), count);
  } else if (std::optional<FileSpan> span =
                 ReadFileSpanIfExists(hostPath_, offset, static_cast<std::size_t>(count))) {
    bytes = std::move(span->bytes);  // past the first bytes: a positioned read
  }
  // Past the end of the file (or of a file cut short meanwhile) every byte reads as NUL.
  bytes.resize(static_cast<std::size_t>(count), '\0');
  return bytes;
}

std::string ProfileReader::ReadProfileText(int position, int count) {
  return CutAtNul(ReadProfileBytes(position, count));
}

void ProfilePatch::WriteProfileText(int position, std::string_view text, int width) {
  RequirePosition(position);
  if (width < 0 || text.size() > static_cast<std::size_t>(width)) {
    throw std::length_error("text longer than its profile field");
  }
  std::string bytes(text);
  bytes.resize(static_cast<std::size_t>(width), '\0');
  pieces_.push_back({position, std::move(bytes)});
}

void ProfilePatch::WriteProfileBytes(int position, std::string_view bytes) {
  RequirePosition(position);
  pieces_.push_back({position, std::string(bytes)});
}

void WriteProfilePatch(const std::string& hostPath, const ProfilePatch& patch) {
  const std::vector<ProfilePatch::Piece>& pieces = patch.pieces();
  if (pieces.empty()) return;
  std::uint64_t first = UINT64_MAX;
  std::uint64_t end = 0;
  for (const ProfilePatch::Piece& piece : pieces) {
    const std::uint64_t offset = static_cast<std::uint64_t>(piece.position - 1);
    first = std::min(first, offset);
    end = std::max(end, offset + piece.bytes.size());
  }
  // One span from the first field to the last, the current bytes between them kept, so that
  // the slot is written in one go: all old or all new.
  PatchFileSpan(hostPath, first, static_cast<std::size_t>(end - first), [&](std::string& span) {
    for (const ProfilePatch::Piece& piece : pieces) {
      span.replace(static_cast<std::size_t>(piece.position - 1 - first), piece.bytes.size(),
                   piece.bytes);
    }
  });
}

}  // namespace vosk::players

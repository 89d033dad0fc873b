#include "players/profile_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

namespace vosk::players {
namespace {

namespace fs = std::filesystem;

// errno right after a failing stream call; streams do not always leave one.
std::string StreamReason() {
  const int error = errno;
  return SystemReason(error != 0 ? error : EIO);
}

void RequirePosition(int position) {
  if (position < 1) throw std::out_of_range("profile positions start at 1");
}

// What is at the path: false when nothing is there; anything but an ordinary file is refused
// so a folder is never taken for an empty profile.
bool RegularFileExists(const std::string& hostPath, const char* action) {
  std::error_code ec;
  const fs::file_status status = fs::status(hostPath, ec);
  if (status.type() == fs::file_type::not_found) return false;
  if (ec) throw FileError(action, hostPath, ec.message());
  if (status.type() == fs::file_type::directory) {
    throw FileError(action, hostPath, SystemReason(EISDIR));
  }
  if (status.type() != fs::file_type::regular) {
    throw FileError(action, hostPath, "not an ordinary file");
  }
  return true;
}

void ThrowIfInjected(std::string_view operation, const char* action, const std::string& hostPath) {
  if (const int fault = InjectedFileFault(operation, hostPath)) {
    throw FileError(action, hostPath, SystemReason(fault));
  }
}

}  // namespace

std::string ProfilePath(const std::string& gameFolder) {
  return gameFolder + kProfileFileName;
}

std::string ProfileHostPath(const Installation& installation, const std::string& gameFolder) {
  return installation.HostPath(ProfilePath(gameFolder));
}

ProfileReader::ProfileReader(std::string hostPath) : hostPath_(std::move(hostPath)) {
  ThrowIfInjected("read", "Cannot read", hostPath_);
  if (!RegularFileExists(hostPath_, "Cannot read")) {
    missing_ = true;
    return;
  }
  errno = 0;
  stream_.open(hostPath_, std::ios::in | std::ios::binary);
  if (!stream_) throw FileError("Cannot read", hostPath_, StreamReason());
  stream_.seekg(0, std::ios::end);
  const std::streamoff end = stream_.tellg();
  if (!stream_ || end < 0) throw FileError("Cannot read", hostPath_, StreamReason());
  size_ = static_cast<std::uint64_t>(end);
}

std::string ProfileReader::ReadProfileBytes(int position, int count) {
  RequirePosition(position);
  if (count < 0) throw std::out_of_range("negative byte count");
  std::string bytes(static_cast<std::size_t>(count), '\0');
  const std::uint64_t offset = static_cast<std::uint64_t>(position - 1);
  if (missing_ || offset >= size_) return bytes;
  const std::uint64_t inside = std::min<std::uint64_t>(bytes.size(), size_ - offset);
  errno = 0;
  stream_.seekg(static_cast<std::streamoff>(offset));
  stream_.read(bytes.data(), static_cast<std::streamsize>(inside));
  if (stream_.bad() || (stream_.fail() && !stream_.eof())) {
    throw FileError("Cannot read", hostPath_, StreamReason());
  }
  // A file cut short meanwhile reads as NUL past its new end, like any short file.
  const std::size_t got = static_cast<std::size_t>(stream_.gcount());
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), '\0');
  stream_.clear();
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
  const char* const action = "Cannot write";
  ThrowIfInjected("write", action, hostPath);
  const bool existed = RegularFileExists(hostPath, action);
  std::error_code ec;
  const std::uintmax_t oldSize = existed ? fs::file_size(hostPath, ec) : 0;
  if (ec) throw FileError(action, hostPath, ec.message());

  std::string reason;
  {
    if (!existed) {
      errno = 0;
      std::ofstream create(hostPath, std::ios::out | std::ios::binary);
      if (!create) throw FileError(action, hostPath, StreamReason());
    }
    errno = 0;
    std::fstream stream(hostPath, std::ios::in | std::ios::out | std::ios::binary);
    if (!stream) reason = StreamReason();
    for (const ProfilePatch::Piece& piece : patch.pieces()) {
      if (!reason.empty()) break;
      if (const int fault = InjectedFileFault("write", hostPath)) {
        reason = SystemReason(fault);
        break;
      }
      errno = 0;
      stream.seekp(static_cast<std::streamoff>(piece.position - 1));
      stream.write(piece.bytes.data(), static_cast<std::streamsize>(piece.bytes.size()));
      if (!stream) reason = StreamReason();
    }
    if (reason.empty()) {
      errno = 0;
      stream.flush();
      if (!stream) reason = StreamReason();
    }
    if (stream.is_open()) {
      errno = 0;
      stream.close();
      if (!stream && reason.empty()) reason = StreamReason();
    }
  }
  if (reason.empty()) return;

  // Undo what lies outside the fields: a created file goes, a grown one gets its length back.
  if (!existed) {
    fs::remove(hostPath, ec);
  } else if (fs::file_size(hostPath, ec) > oldSize && !ec) {
    fs::resize_file(hostPath, oldSize, ec);
  }
  throw FileError(action, hostPath, reason);
}

}  // namespace vosk::players

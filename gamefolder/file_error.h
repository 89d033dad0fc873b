// The one error shape of the core: what failed, on which file, and the system's reason.
#pragma once

#include <stdexcept>
#include <string>

namespace vosk {

// A file that could not be read or written. `path()` is the host path, `reason()` the
// system's own words (strerror or FormatMessage).
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& action, std::string path, std::string reason);

  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// The program's own refusal ("invalid IP", "Invalid Player Number", no game found): the
// operation was not done and nothing was written.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system's description of an errno value.
std::string SystemReason(int errorNumber);

}  // namespace vosk

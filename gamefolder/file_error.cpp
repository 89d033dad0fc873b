/*
 * Composes file error messages and puts errno values into words.
 */
#include "gamefolder/file_error.h"

#include <cstring>

namespace vosk {

// The base is built first, so the message reads both strings before they are moved.
FileError::FileError(const std::string& action, std::string path, std::string reason)
    : std::runtime_error(action + " " + path + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

std::string SystemReason(int errorNumber) {
  // Copied into a string, since strerror may reuse its buffer.
  return std::strerror(errorNumber);
}

}  // namespace vosk

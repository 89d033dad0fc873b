/*
 * Makes a uniquely named folder, hands out paths inside it and deletes the whole tree when the
 * owning object goes. The free functions work on any host path and open files in binary mode, so
 * line ends reach tests unchanged. Failure to make the folder, or to open a file for reading, is
 * thrown rather than returned.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace vosk::testing {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() /
                           ("vosk-test-" + std::to_string(random()) + std::to_string(attempt));
    // create_directory returns false when the folder already exists, so a name in use is never
    // adopted and another is tried.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view relative) const {
#ifdef _WIN32
  // In the system's own form, as the program's paths and messages have it.
  std::string path = path_ + "\\" + std::string(relative);
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(path_.size()), path.end(), '/', '\\');
  return path;
#else
  return path_ + "/" + std::string(relative);
#endif
}

void WriteBytes(const std::string& hostPath, std::string_view bytes) {
  // Makes missing parent folders first, so a nested name can be written directly.
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + hostPath);
}

std::string ReadBytes(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + hostPath);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& hostPath) {
  return std::filesystem::exists(hostPath);
}

}  // namespace vosk::testing

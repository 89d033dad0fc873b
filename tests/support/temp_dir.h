// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <string>
#include <string_view>

namespace vosk::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative; on Windows with '\\' for each '/'.
  std::string File(std::string_view relative) const;

 private:
  std::string path_;
};

// Small file helpers for fixtures and expectations (bytes unchanged).
void WriteBytes(const std::string& hostPath, std::string_view bytes);
std::string ReadBytes(const std::string& hostPath);
bool Exists(const std::string& hostPath);

}  // namespace vosk::testing

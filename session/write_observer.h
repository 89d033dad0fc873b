// Told about every write the session makes of vosk.cfg or voskplyr.sav, so that earlier
// versions can be kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vosk::session {

// Called with the host path and the file's bytes just before a file is replaced or patched,
// so earlier versions can be kept (history). Throwing stops the write.
class WriteObserver {
 public:
  virtual ~WriteObserver() = default;
  // `previous` is nullopt when the file does not exist yet.
  virtual void BeforeWrite(const std::string& hostPath, const std::optional<std::string>& previous,
                           std::string_view gameName) = 0;
  // The write failed after BeforeWrite: whatever it kept for it may go.
  virtual void WriteFailed(const std::string& hostPath) = 0;
  // The write succeeded with these bytes (the whole file after it).
  virtual void AfterWrite(const std::string& hostPath, std::string_view bytes) = 0;
};

}  // namespace vosk::session

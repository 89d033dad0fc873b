// The parts of the file primitives that are the same on every system.
#include <cerrno>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

namespace vosk {
namespace {

FileFaultHook& FaultHook() {
  static FileFaultHook hook;
  return hook;
}

}  // namespace

void SetFileFaultHookForTesting(FileFaultHook hook) {
  FaultHook() = std::move(hook);
}

int InjectedFileFault(std::string_view operation, const std::string& hostPath) {
  return FaultHook() ? FaultHook()(operation, hostPath) : 0;
}

std::string ReadWholeFile(const std::string& hostPath) {
  std::optional<std::string> bytes = ReadFileIfExists(hostPath);
  if (!bytes) throw FileError("Cannot read", hostPath, SystemReason(ENOENT));
  return std::move(*bytes);
}

}  // namespace vosk

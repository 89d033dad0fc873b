// The parts of the file layer that are the same on every system.
#include <cerrno>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

namespace vosk {
namespace {

struct FaultState {
  FileFault fault;
  int calls = 0;
};

FaultState& Fault() {
  static FaultState state;
  return state;
}

}  // namespace

std::string_view FileCallName(FileCall call) {
  switch (call) {
    case FileCall::kOpen:
      return "open";
    case FileCall::kStat:
      return "stat";
    case FileCall::kReadLink:
      return "readlink";
    case FileCall::kAccess:
      return "access";
    case FileCall::kList:
      return "list";
    case FileCall::kRead:
      return "read";
    case FileCall::kWrite:
      return "write";
    case FileCall::kSync:
      return "sync";
    case FileCall::kClose:
      return "close";
    case FileCall::kRename:
      return "rename";
    case FileCall::kUnlink:
      return "unlink";
    case FileCall::kChmod:
      return "chmod";
    case FileCall::kChown:
      return "chown";
    case FileCall::kTruncate:
      return "truncate";
    case FileCall::kMakeFolder:
      return "mkdir";
    case FileCall::kLock:
      return "lock";
  }
  return "?";
}

void SetFileFaultForTesting(FileFault fault) {
  Fault().fault = std::move(fault);
  Fault().calls = 0;
}

int FileCallCountForTesting() {
  return Fault().calls;
}

int FileCallFault(FileCall call, const std::string& path, const std::string& file, bool writing) {
  FaultState& state = Fault();
  if (!state.fault) return 0;
  const FileCallInfo info{call, path, file, writing, ++state.calls};
  return state.fault(info);
}

void SetFileFaultHookForTesting(FileFaultHook hook) {
  if (!hook) {
    SetFileFaultForTesting({});
    return;
  }
  SetFileFaultForTesting([hook = std::move(hook)](const FileCallInfo& info) {
    return hook(info.writing ? "write" : "read", info.file);
  });
}

int InjectedFileFault(std::string_view operation, const std::string& hostPath) {
  return FileCallFault(FileCall::kOpen, hostPath, hostPath, operation == "write");
}

std::string ReadWholeFile(const std::string& hostPath) {
  std::optional<std::string> bytes = ReadFileIfExists(hostPath);
  if (!bytes) throw FileError("Cannot read", hostPath, SystemReason(ENOENT));
  return std::move(*bytes);
}

void ReadFileChunks(const std::string& hostPath,
                    const std::function<void(std::string_view)>& sink) {
  if (!ReadFileChunksIfExists(hostPath, sink)) {
    throw FileError("Cannot read", hostPath, SystemReason(ENOENT));
  }
}

void PatchFileSpan(const std::string& hostPath, std::uint64_t offset, std::string_view bytes) {
  PatchFileSpan(hostPath, offset, bytes.size(), [bytes](std::string& span) { span = bytes; });
}

}  // namespace vosk

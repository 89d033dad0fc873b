// Whole-file reads and the atomic whole-file write that every writer of the program uses.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vosk {

// The whole file as bytes. Throws FileError ("Cannot read PATH: reason").
std::string ReadWholeFile(const std::string& hostPath);

// As ReadWholeFile, but a file that does not exist gives nullopt instead of an error.
std::optional<std::string> ReadFileIfExists(const std::string& hostPath);

// Replaces the file's content with `bytes`, or creates it: a temporary file in the same
// folder is written, flushed, synced and renamed over the target, keeping the target's
// permissions. On any failure the target is untouched, the temporary is removed and
// FileError ("Cannot write PATH: reason") is thrown.
void WriteFileAtomic(const std::string& hostPath, std::string_view bytes);

// True when the path names an existing ordinary file (not a folder).
bool IsRegularFile(const std::string& hostPath);
// True when the path names an existing folder.
bool IsDirectory(const std::string& hostPath);

// Tests use this to make file operations fail the way a full disk or a locked file would.
// The hook sees the operation ("read", "write") and the host path and returns an errno
// value to fail with, or 0 to let the operation run. Pass an empty function to remove it.
using FileFaultHook = std::function<int(std::string_view operation, const std::string& hostPath)>;
void SetFileFaultHookForTesting(FileFaultHook hook);
// Used by the file primitives: the errno the hook asks for, or 0.
int InjectedFileFault(std::string_view operation, const std::string& hostPath);

}  // namespace vosk

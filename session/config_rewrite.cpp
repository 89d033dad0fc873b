// The whole-text rewrite of vosk.cfg, beside the value-level edits of session.cpp.
#include "session/session.h"

#include "gamefolder/files.h"

namespace vosk::session {

// Runs `edit` once on the text in memory, even for a dry run, and finds the changes by comparing
// each setting's last read value with the one parsed from the new text.
ServerEditResult Session::RewriteConfigText(
    const std::function<std::string(std::string_view)>& edit, std::string_view summary,
    const EditOptions& options) {
  RequireOpen();
  ReadServerSettings();
  ServerEditResult result;
  std::string before = server_.config.text;
  std::string after = edit(before);
  const auto values = servercfg::ReadAllSettingValues(after);
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    if (server_.lastRead[row] == values[row]) continue;
    result.changes.push_back(
        {static_cast<servercfg::Setting>(row), server_.lastRead[row], values[row]});
  }
  // The texts decide, not the change list: an edit that alters no setting's value leaves `changes`
  // empty and is still saved.
  if (after == before) {
    result.status = SaveStatus::kUnchanged;
    return result;
  }
  if (options.dryRun) {
    result.oldText = std::move(before);
    result.newText = std::move(after);
    result.status = SaveStatus::kPreviewed;
    return result;
  }
  OnDisk disk;
  if (!AskIfChanged(options.ask, result.status, disk)) {
    // Nothing was written, so no changes may be reported.
    result.changes.clear();
    return result;
  }
  const std::string hostPath = ConfigHostPath();
  // Bytes found on disk take precedence over the session's own text as the earlier version.
  const std::string& previous = disk.bytes ? *disk.bytes : before;
  ReplaceWhole(hostPath, "vosk.cfg", &previous, after, summary);
  // Comes after the write, so a throw there leaves the session's config as it was.
  TakeConfig(std::move(after));
  result.status = SaveStatus::kSaved;
  return result;
}

// Any name but "vosk.cfg" reads the profile; a missing file gives "", just as an empty one does.
std::string Session::ReadGameFileNow(std::string_view gameName) const {
  const std::string hostPath = gameName == "vosk.cfg" ? ConfigHostPath() : ProfileHostPath();
  return ReadFileIfExists(hostPath).value_or("");
}

}  // namespace vosk::session

// history, undo: the earlier versions of vosk.cfg and voskplyr.sav kept outside the game folder.
#include <istream>
#include <ostream>

#include "cli/commands.h"
#include "cli/output.h"
#include "gamefolder/file_error.h"

namespace vosk::cli {
namespace {

std::string RequireFileName(const CliContext& context, const std::string& word) {
  if (word == "vosk.cfg" || word == "voskplyr.sav") return word;
  throw UsageError("FILE is vosk.cfg or voskplyr.sav, not " + context.ToTerminal(word));
}

// 20261222T061530.123456Z -> 2026-12-22 06:15:30.123456 UTC
std::string ReadableTime(const std::string& name) {
  if (name.size() < 16 || name[8] != 'T') return name;
  std::string out = name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " +
                    name.substr(9, 2) + ":" + name.substr(11, 2) + ":" + name.substr(13);
  if (!out.empty() && out.back() == 'Z') out.pop_back();
  return out + " UTC";
}

// 20261222T061530.123456Z -> 2026-12-22T06:15:30.123456Z
std::string Rfc3339Time(const std::string& name) {
  if (name.size() < 16 || name[8] != 'T') return name;
  return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + "T" +
         name.substr(9, 2) + ":" + name.substr(11, 2) + ":" + name.substr(13);
}

session::History& RequireHistory(session::Session& game) {
  game.EnableHistory(session::DefaultStateFolder());
  return *game.history();
}

}  // namespace

int RunHistory(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() > 1) throw UsageError("history takes at most one FILE");
  const std::string file =
      invocation.args.empty() ? "" : RequireFileName(context, invocation.args[0]);
  session::History& history = RequireHistory(context.game());
  if (invocation.Has("purge")) {
    if (!file.empty()) throw UsageError("history --purge removes every file's entries");
    const std::size_t removed = history.Purge();
    if (context.options().json) {
      context.out.Document(
          Json::Object().Set("removed", Json::Number(static_cast<long long>(removed))));
    } else {
      context.out << "removed " << removed << (removed == 1 ? " entry\n" : " entries\n");
    }
    return kExitDone;
  }
  const std::vector<session::HistoryEntry> entries = history.List(file);
  if (context.options().json) {
    Json list = Json::Array();
    for (const session::HistoryEntry& entry : entries) {
      list.Add(Json::Object()
                   .Set("file", Json::String(entry.file))
                   .Set("number", Json::Number(entry.number))
                   .Set("time", Json::String(Rfc3339Time(entry.time)))
                   .Set("size", Json::Number(static_cast<long long>(entry.size)))
                   .Set("checked", Json::Bool(entry.checked))
                   .Set("kept", Json::String(entry.linked ? "linked" : "copied"))
                   .Set("summary", Json::String(context.ToTerminal(entry.summary))));
    }
    context.out.Document(list);
    return kExitDone;
  }
  if (entries.empty()) {
    context.out << "no history" << (file.empty() ? "" : " of " + file) << "\n";
    return kExitDone;
  }
  const bool verbose = invocation.Has("verbose");
  for (const session::HistoryEntry& entry : entries) {
    // Entries kept before records held a size and hash cannot be proven whole.
    const char* mark = !entry.isFile ? "not a file  " : entry.checked ? "" : "unchecked  ";
    context.out << entry.file << "  " << entry.number << "  " << Foreign{ReadableTime(entry.time)}
                << "  " << entry.size << " bytes  " << mark
                << Foreign{context.ToTerminal(entry.summary.empty() ? "-" : entry.summary)};
    if (verbose) {
      context.out << "\n    " << (entry.linked ? "linked" : "copied") << "  "
                  << Foreign{entry.path};
    }
    context.out << "\n";
  }
  return kExitDone;
}

int RunUndo(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() > 1) throw UsageError("undo takes at most one FILE");
  std::string file = invocation.args.empty() ? "" : RequireFileName(context, invocation.args[0]);
  int number = 1;
  if (const auto to = invocation.options.find("to"); to != invocation.options.end()) {
    const std::string& word = to->second.back();
    if (word.empty() || word.size() > 4 ||
        word.find_first_not_of("0123456789") != std::string::npos || word[0] == '0') {
      throw UsageError("--to takes an entry number from 'voskedit-cli history'");
    }
    number = std::stoi(word);
  }
  session::Session& game = context.game();
  session::History& history = RequireHistory(game);
  if (file.empty()) {
    // The file saved last.
    std::string newest;
    for (const session::HistoryEntry& entry : history.List()) {
      if (entry.number == 1 && entry.time > newest) {
        newest = entry.time;
        file = entry.file;
      }
    }
    if (file.empty()) throw Refusal("Nothing to undo: no earlier version is kept.");
  }
  const std::vector<session::HistoryEntry> entries = history.List(file);
  if (entries.empty())
    throw Refusal("Nothing to undo: no earlier version of " + file + " is kept.");
  if (number > static_cast<int>(entries.size())) {
    throw Refusal("No entry " + std::to_string(number) + " in the history of " + file + ".");
  }
  const session::HistoryEntry& entry = entries[static_cast<std::size_t>(number - 1)];

  if (!invocation.Has("yes") && game.ChangedSinceLastWrite(entries.front())) {
    const std::string question =
        file + " was changed by another program since the editor last wrote it.";
    if (!IsTerminal(context.in)) {
      throw Refusal(question + " Give --yes to put the earlier version back anyway.");
    }
    context.err << kProgramName << ": " << question << " Put the earlier version back? [y/N] ";
    context.err.Flush();
    std::string answer;
    std::getline(context.in, answer);
    if (answer != "y" && answer != "Y" && answer != "yes") throw Refusal("Nothing was put back.");
  }
  if (!entry.checked && entry.isFile && !invocation.Has("yes")) {
    throw Refusal("The history entry " + entry.path +
                  " is unchecked: it was kept by an earlier version of the editor, with no size "
                  "and hash to prove it whole. Give --yes to put it back anyway.");
  }
  game.PutBack(entry, invocation.Has("yes"));
  const std::vector<std::string> warnings = context.Warn(game.TakeHistoryWarnings());
  if (context.options().json) {
    const std::string written = file == "vosk.cfg" ? game.ConfigHostPath() : game.ProfileHostPath();
    context.out.Document(
        Json::Object()
            .Set("changes",
                 Json::Array().Add(Json::Object()
                                       .Set("file", Json::String(file))
                                       .Set("number", Json::Number(entry.number))
                                       .Set("time", Json::String(Rfc3339Time(entry.time)))))
            .SetTexts("warnings", warnings)
            .SetTexts("files", {written}));
    return kExitDone;
  }
  context.out << file << ": put back the version kept at " << Foreign{ReadableTime(entry.time)}
              << "\n";
  return kExitDone;
}

}  // namespace vosk::cli

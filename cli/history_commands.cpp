// history, undo: the earlier versions of vosk.cfg and voskplyr.sav kept outside the game folder.
#include <istream>
#include <ostream>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/unified_diff.h"
#include "gamefolder/file_error.h"
#include "players/player_slots.h"

namespace vosk::cli {
namespace {

// The match is exact, with no folding of case and no paths, so a returned name is one of these
// two. Readable and RunUndo count on that when they test for one name and take the other for
// granted.
std::string RequireFileName(const CliContext& context, const std::string& word) {
  if (word == "vosk.cfg" || word == "voskplyr.sav") return word;
  throw UsageError("FILE is vosk.cfg or voskplyr.sav, not " + context.ToTerminal(word));
}

// 20261222T061530.123456Z -> 2026-12-22 06:15:30.123456 UTC
std::string ReadableTime(const std::string& name) {
  // 16 is the length of 20261222T061530Z, so the cuts below stay inside the string. A name of
  // another shape is returned unchanged.
  if (name.size() < 16 || name[8] != 'T') return name;
  // The date is at 0 to 7, 'T' at 8, hours at 9 and minutes at 11. The last piece runs from 13 to
  // the end and takes the fraction of a second and the 'Z' with it.
  std::string out = name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " +
                    name.substr(9, 2) + ":" + name.substr(11, 2) + ":" + name.substr(13);
  // The 'Z' goes because " UTC" says the same.
  if (!out.empty() && out.back() == 'Z') out.pop_back();
  return out + " UTC";
}

// 20261222T061530.123456Z -> 2026-12-22T06:15:30.123456Z
std::string Rfc3339Time(const std::string& name) {
  // Cuts at the same places as ReadableTime, but keeps the 'T' and the 'Z', which RFC 3339 uses as
  // date separator and zone. JSON output takes this form, the printed lines take the other.
  if (name.size() < 16 || name[8] != 'T') return name;
  return name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + "T" +
         name.substr(9, 2) + ":" + name.substr(11, 2) + ":" + name.substr(13);
}

// EnableHistory has to come first, because the next line dereferences history() and counts on it
// being set. The commands here reach the history through this function.
session::History& RequireHistory(session::Session& game) {
  game.EnableHistory(session::DefaultStateFolder());
  return *game.history();
}

bool Confirmed(CliContext& context, const Invocation& invocation, const std::string& question,
               const char* refusal) {
  // --yes is looked at first, so it works with or without a terminal. Without either the refusal
  // is thrown at once, and a script does not hang waiting for an answer.
  if (invocation.Has("yes")) return true;
  if (!IsTerminal(context.in)) throw Refusal(refusal);
  context.err << kProgramName << ": " << Foreign{question} << " [y/N] ";
  // The question has no line end, so it is flushed to be on screen before the read blocks.
  context.err.Flush();
  std::string answer;
  std::getline(context.in, answer);
  // Anything else means no, including an empty line and the end of input, which leaves `answer`
  // empty.
  return answer == "y" || answer == "Y" || answer == "yes";
}

// Accepts 1 to 9999. Refusing a leading zero rules out both "0" and "007", and the limit of four
// digits keeps std::stoi in range.
int EntryNumber(const std::string& word) {
  if (word.empty() || word.size() > 4 ||
      word.find_first_not_of("0123456789") != std::string::npos || word[0] == '0') {
    throw UsageError("N is an entry number from 'voskedit-cli history', not " + word);
  }
  return std::stoi(word);
}

// Needs the list of a single file in number order: entry 3 is at index 2. `number` must be at
// least 1, which EntryNumber sees to; the upper end is tested here. The result refers into
// `entries`, so the caller has to keep that list alive.
const session::HistoryEntry& EntryAt(const std::vector<session::HistoryEntry>& entries,
                                     const std::string& file, int number) {
  if (number > static_cast<int>(entries.size())) {
    throw Refusal("No entry " + std::to_string(number) + " in the history of " + file + ".");
  }
  return entries[static_cast<std::size_t>(number - 1)];
}

// A version of a file as lines to read: vosk.cfg's own lines (passwords masked), voskplyr.sav
// one line per slot and field.
std::string Readable(const CliContext& context, const std::string& file, const std::string& bytes,
                     bool showPasswords) {
  std::string out;
  if (file == "voskplyr.sav") {
    players::ProfileHead head{bytes, bytes.size()};
    for (int slot = 1; slot <= players::kSlotCount; ++slot) {
      const players::SlotTexts texts = players::ReadSlotTexts(head, slot);
      const std::string player = "player " + std::to_string(slot);
      out += player + " name = " + context.ToTerminal(texts.name) + "\n";
      // Slots are counted from 1, macros from 0 in the array but from 1 in the text: "player 2
      // macro 1" is texts.macros[0] of slot 2.
      for (int macro = 0; macro < players::kMacroCount; ++macro) {
        out += player + " macro " + std::to_string(macro + 1) + " = " +
               context.ToTerminal(texts.macros[static_cast<std::size_t>(macro)]) + "\n";
      }
    }
    return out;
  }
  std::size_t start = 0;
  while (start < bytes.size()) {
    // CR LF, a lone CR and a lone LF each end a line. In "a\r\nb" the line stops at 1, `start`
    // moves to 2, finds the '\n' and goes on to 3, so the pair does not produce an empty line.
    const std::size_t end = bytes.find_first_of("\r\n", start);
    const std::size_t stop = end == std::string::npos ? bytes.size() : end;
    out += DiffLine(context, std::string_view(bytes).substr(start, stop - start), showPasswords);
    // Each line gets "\n", whatever ended it in the file and even when the last one had no end.
    // Versions that differ in line ends alone therefore read the same.
    out += "\n";
    if (end == std::string::npos) break;
    start = end + 1;
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return out;
}

// show N [FILE] and diff N [M] [FILE]: the numbers first, then the file (vosk.cfg by default).
struct VersionWords {
  std::vector<int> numbers;
  std::string file = "vosk.cfg";
};

VersionWords ParseVersionWords(const CliContext& context, const Invocation& invocation,
                               std::size_t most, const char* usage) {
  VersionWords words;
  // The first argument is the word "show" or "diff" itself; RunHistory has made sure it is there.
  std::vector<std::string> rest(invocation.args.begin() + 1, invocation.args.end());
  // A last word with a character other than a digit must be the file. `diff 3 1 voskplyr.sav`
  // gives the numbers 3 and 1 and that file; an empty word counts as a number here and is refused
  // by EntryNumber.
  if (!rest.empty() && rest.back().find_first_not_of("0123456789") != std::string::npos) {
    words.file = RequireFileName(context, rest.back());
    rest.pop_back();
  }
  // With the file taken off, at least one number must be left, and at most one for show or two for
  // diff.
  if (rest.empty() || rest.size() > most) throw UsageError(std::string("usage: history ") + usage);
  for (const std::string& word : rest) words.numbers.push_back(EntryNumber(word));
  return words;
}

// The words are parsed before context.game() is called, so a usage error is reported without a
// game having to be found.
int ShowVersion(CliContext& context, const Invocation& invocation) {
  const VersionWords words = ParseVersionWords(context, invocation, 1, "show N [FILE]");
  session::History& history = RequireHistory(context.game());
  // Held in a local because `entry` refers into it.
  const auto entries = history.List(words.file);
  const session::HistoryEntry& entry = EntryAt(entries, words.file, words.numbers[0]);
  const std::string text =
      Readable(context, words.file, history.Read(entry), invocation.Has("show-passwords"));
  if (context.options().json) {
    context.out.Document(Json::Object()
                             .Set("file", Json::String(words.file))
                             .Set("number", Json::Number(entry.number))
                             .Set("time", Json::String(entry.time))
                             .Set("text", Json::String(text)));
  } else {
    context.out << ForDisplay(text, context.out.terminal(), true);
  }
  return kExitDone;
}

// Entry N is the old side, and entry M, or the file as it is now, the new side. A '+' line is
// therefore one that M or the present file has and N lacks.
int DiffVersions(CliContext& context, const Invocation& invocation) {
  const VersionWords words = ParseVersionWords(context, invocation, 2, "diff N [M] [FILE]");
  session::Session& game = context.game();
  session::History& history = RequireHistory(game);
  const auto entries = history.List(words.file);
  const bool showPasswords = invocation.Has("show-passwords");
  const session::HistoryEntry& from = EntryAt(entries, words.file, words.numbers[0]);
  const std::string before = Readable(context, words.file, history.Read(from), showPasswords);
  std::string after;
  std::string afterName;
  if (words.numbers.size() == 2) {
    const session::HistoryEntry& to = EntryAt(entries, words.file, words.numbers[1]);
    after = Readable(context, words.file, history.Read(to), showPasswords);
    afterName = words.file + " (entry " + std::to_string(to.number) + ")";
  } else {
    after = Readable(context, words.file, game.ReadGameFileNow(words.file), showPasswords);
    afterName = words.file + " (now)";
  }
  // The lines are ready for the terminal already; the diff only marks them.
  std::string diff =
      UnifiedDiff(before, after, words.file + " (entry " + std::to_string(from.number) + ")",
                  [](std::string_view line) { return std::string(line); });
  // An empty diff means equal texts and has no header whose name could be replaced.
  if (!diff.empty()) {
    // "+++ NAME (after)" names what the entry is compared with.
    const std::size_t second = diff.find('\n') + 1;
    // The range runs from the start of the second line to just before its "\n", so the line end
    // survives the replacement.
    const std::size_t end = diff.find('\n', second);
    diff.replace(second, end - second, "+++ " + afterName);
  }
  if (context.options().json) {
    // `to` is a number when an entry was named and the string "now" otherwise. Equal versions give
    // an empty `diff` here, where the printed form says "no difference".
    context.out.Document(Json::Object()
                             .Set("file", Json::String(words.file))
                             .Set("from", Json::Number(from.number))
                             .Set("to", words.numbers.size() == 2 ? Json::Number(words.numbers[1])
                                                                  : Json::String("now"))
                             .Set("diff", Json::String(diff)));
  } else {
    // Line ends stay line ends; every other control character is shown escaped.
    context.out << (diff.empty() ? std::string("no difference\n")
                                 : ForDisplay(diff, context.out.terminal(), true));
  }
  return kExitDone;
}

}  // namespace

// The first word decides: "show" and "diff" go to their own functions, and anything else has to be
// a file name. The two sets of words do not overlap, so no file can be mistaken for an action.
int RunHistory(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty() && invocation.args[0] == "show") {
    return ShowVersion(context, invocation);
  }
  if (!invocation.args.empty() && invocation.args[0] == "diff") {
    return DiffVersions(context, invocation);
  }
  if (invocation.args.size() > 1) throw UsageError("history takes at most one FILE");
  // Empty stands for "no file named": the listing then covers the files together, and --purge
  // requires it.
  const std::string file =
      invocation.args.empty() ? "" : RequireFileName(context, invocation.args[0]);
  session::History& history = RequireHistory(context.game());
  if (invocation.Has("purge")) {
    // Purge takes no file, so naming one is refused before the question is asked, not silently
    // ignored.
    if (!file.empty()) throw UsageError("history --purge removes every file's entries");
    // An answer of no ends in a Refusal, just as a missing terminal does inside Confirmed.
    if (!Confirmed(context, invocation, "Remove every kept version of this installation's files?",
                   "history --purge removes every kept version; give --yes to remove them.")) {
      throw Refusal("Nothing was removed.");
    }
    const std::size_t removed = history.Purge();
    if (context.options().json) {
      context.out.Document(
          Json::Object().Set("removed", Json::Number(static_cast<long long>(removed))));
    } else {
      context.out << "removed " << removed << (removed == 1 ? " entry\n" : " entries\n");
    }
    return kExitDone;
  }
  // Numbers count within a file, so without a FILE the same number can turn up twice; that is why
  // each row also names its file.
  const std::vector<session::HistoryEntry> entries = history.List(file);
  if (context.options().json) {
    // With no entries this is an empty array and still a success, where the printed form says "no
    // history".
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

// Settles the file, then the entry, then the two doubts that --yes overrides. PutBack comes after
// all of these, so a refusal in any of them leaves the game's file as it was.
int RunUndo(CliContext& context, const Invocation& invocation) {
  if (invocation.args.size() > 1) throw UsageError("undo takes at most one FILE");
  std::string file = invocation.args.empty() ? "" : RequireFileName(context, invocation.args[0]);
  int number = 1;
  if (const auto to = invocation.options.find("to"); to != invocation.options.end()) {
    // When --to is given more than once the last one counts: --to 2 --to 5 means entry 5.
    const std::string& word = to->second.back();
    // The same rule as in EntryNumber, 1 to 9999 with no leading zero, but with a message that
    // names --to.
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
      // Looks at the first entry of each file and keeps the latest. Times are compared as text,
      // which works because their digits run from year to second at fixed places: "20261222T..."
      // sorts after "20261221T...".
      if (entry.number == 1 && entry.time > newest) {
        newest = entry.time;
        file = entry.file;
      }
    }
    if (file.empty()) throw Refusal("Nothing to undo: no earlier version is kept.");
  }
  // Listed again for the one file, so that position and entry number agree for the index below.
  const std::vector<session::HistoryEntry> entries = history.List(file);
  if (entries.empty())
    throw Refusal("Nothing to undo: no earlier version of " + file + " is kept.");
  if (number > static_cast<int>(entries.size())) {
    throw Refusal("No entry " + std::to_string(number) + " in the history of " + file + ".");
  }
  const session::HistoryEntry& entry = entries[static_cast<std::size_t>(number - 1)];

  // The test is given the first entry, not the one picked with --to: whether the file has changed
  // since the last write does not depend on which version is to be put back.
  if (!invocation.Has("yes") && game.ChangedSinceLastWrite(entries.front())) {
    const std::string question =
        file + " was changed by another program since the editor last wrote it.";
    // Follows the rules of Confirmed: no terminal means a refusal that names --yes, and any answer
    // other than y, Y or yes counts as no.
    if (!IsTerminal(context.in)) {
      throw Refusal(question + " Give --yes to put the earlier version back anyway.");
    }
    context.err << kProgramName << ": " << question << " Put the earlier version back? [y/N] ";
    context.err.Flush();
    std::string answer;
    std::getline(context.in, answer);
    if (answer != "y" && answer != "Y" && answer != "yes") throw Refusal("Nothing was put back.");
  }
  // Answering yes to the question above does not cover this: an unchecked entry needs --yes
  // itself, even at a terminal.
  if (!entry.checked && entry.isFile && !invocation.Has("yes")) {
    throw Refusal("The history entry " + entry.path +
                  " is unchecked: it was kept by an earlier version of the editor, with no size "
                  "and hash to prove it whole. Give --yes to put it back anyway.");
  }
  // `entry` refers into the local list, not into the history, so it can still be used for the
  // report below whatever PutBack does to the kept versions.
  game.PutBack(entry, invocation.Has("yes"));
  // Taken after PutBack so that its own warnings are included, and before the output forms part so
  // that both give them.
  const std::vector<std::string> warnings = context.Warn(game.TakeHistoryWarnings());
  if (context.options().json) {
    // `file` can only be one of the two names by now, so whatever is not vosk.cfg is the profile.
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

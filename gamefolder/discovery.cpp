/*
 * Finds the Wine prefixes that hold the game and settles which installation the editor opens. A
 * Search gathers candidates, launcher by launcher, from known folders and from paths named in the
 * launchers' files, drops repeats, then examines each and keeps the install or a reason why not.
 * FindInstall runs the whole path, ChooseInstall decides on a search already made, and
 * MakeInstallation turns the Choice into an Installation or a refusal. Explicit options come
 * before a remembered choice, and that before a full search.
 */
#include "gamefolder/discovery.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <system_error>
#include <thread>

#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/store_files.h"

namespace vosk {
namespace {

std::string Join(const std::string& folder, std::string_view name) {
  // An empty folder yields the bare name, which is relative to the current folder; RequireHome
  // keeps an empty home from getting here during a search.
  if (folder.empty() || folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

std::string EnvValue(const char* name) {
  // getenv returns null for an unset variable, which a std::string cannot be built from. Unset and
  // empty become the same here; WinePrefixFromProcess keeps them apart.
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// --- The launchers' files -------------------------------------------------------------------

struct VdfToken {
  // Tells a structural brace from a quoted "{", whose text would be the same.
  bool brace = false;
  std::string text;
};

std::vector<VdfToken> VdfTokens(std::string_view text) {
  std::vector<VdfToken> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (IsSpace(c)) {
      ++at;
    } else if (text.substr(at).starts_with("//")) {
      // A comment runs up to the line end. On the last line find gives npos, which min turns into
      // the end of the text.
      at = std::min(text.size(), text.find('\n', at));
    } else if (c == '{' || c == '}') {
      tokens.push_back({true, std::string(1, c)});
      ++at;
    } else if (c == '"') {
      std::string value;
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. One at the very end of the text has nothing to escape and is kept.
        if (text[at] == '\\' && at + 1 < text.size()) {
          const char e = text[++at];
          value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          value += text[at];
        }
      }
      // When the closing quote is missing this steps one past the end, which the outer loop's test
      // also ends on.
      ++at;  // the closing quote
      tokens.push_back({false, std::move(value)});
    } else {
      // The first character is none of those that stop the loop below, so at least one is taken
      // and the outer loop moves on.
      const std::size_t start = at;
      while (at < text.size() && !IsSpace(text[at]) && text[at] != '{' && text[at] != '}' &&
             text[at] != '"') {
        ++at;
      }
      // "[$LINUX]" and the like qualify the pair before them: not a key or value of their own.
      if (text[start] != '[')
        tokens.push_back({false, std::string(text.substr(start, at - start))});
    }
  }
  return tokens;
}

bool IsAllDigits(std::string_view text) {
  // all_of is true for an empty range, so the empty text is ruled out first.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// A YAML scalar after "key:", as far as a path needs it.
std::string YamlScalar(std::string_view value) {
  std::string out;
  if (value.starts_with('"')) {
    for (std::size_t at = 1; at < value.size() && value[at] != '"'; ++at) {
      // The character after a backslash is taken as it stands, which covers an escaped quote and
      // an escaped backslash.
      if (value[at] == '\\' && at + 1 < value.size()) ++at;
      out += value[at];
    }
  } else if (value.starts_with('\'')) {
    for (std::size_t at = 1; at < value.size(); ++at) {
      if (value[at] == '\'') {
        // In single quotes a doubled quote stands for one: 'it''s' gives it's. A quote on its own
        // ends the value.
        if (at + 1 < value.size() && value[at + 1] == '\'') {
          out += '\'';
          ++at;
          continue;
        }
        break;
      }
      out += value[at];
    }
  } else if (!value.starts_with('#')) {
    // A comment starts at a '#' after a space.
    for (std::size_t at = 1; at < value.size(); ++at) {
      // "/a#b" stays whole, while "/a #b" is cut before the '#' and the blank is then trimmed to
      // leave "/a".
      if (value[at] == '#' && (value[at - 1] == ' ' || value[at - 1] == '\t')) {
        value = value.substr(0, at);
        break;
      }
    }
    out = std::string(Trim(value));
  }
  return out;
}

unsigned HexValue(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) {
    value <<= 4;
    if (c >= '0' && c <= '9')
      value |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value |= static_cast<unsigned>(c - 'A' + 10);
    else
      return 0x110000;  // not a hex digit
  }
  return value;
}

// The JSON string starting at text[at] == '"'; `at` ends past its closing quote.
std::string JsonString(std::string_view text, std::size_t& at) {
  std::string out;
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] != '\\' || at + 1 >= text.size()) {
      out += text[at];
      continue;
    }
    const char e = text[++at];
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        // `at` is on the 'u', so the four digits are at + 1 to at + 4 and the last must lie inside
        // the text. 0x110000 is beyond every Unicode character and marks a malformed escape.
        unsigned ch = at + 4 < text.size() ? HexValue(text.substr(at + 1, 4)) : 0x110000;
        if (ch > 0xFFFF) {  // malformed: kept as written
          // Only the backslash and the 'u' are added; the loop then copies what follows as
          // ordinary text.
          out += "\\u";
          break;
        }
        // Leaves `at` on the last digit, since the for loop steps past it.
        at += 4;
        // Characters above U+FFFF are written as two escapes. The second one's backslash and 'u'
        // are at + 1 and at + 2, its digits at + 3 to at + 6.
        if (ch >= 0xD800 && ch < 0xDC00 && text.substr(at + 1).starts_with("\\u")) {
          const unsigned low = at + 6 < text.size() ? HexValue(text.substr(at + 3, 4)) : 0;
          if (low >= 0xDC00 && low < 0xE000) {
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            ch = 0x10000 + ((ch - 0xD800) << 10) + (low - 0xDC00);
            at += 6;
          }
        }
        // AppendUtf8 would encode a lone surrogate without complaint, giving invalid UTF-8, so
        // U+FFFD replaces it.
        if (ch >= 0xD800 && ch < 0xE000) ch = 0xFFFD;  // a lone half of a pair
        AppendUtf8(out, static_cast<char32_t>(ch));
        break;
      }
      default:
        out += e;  // \" \\ \/ and anything unknown
    }
  }
  // In an unterminated string this leaves `at` one past the end, so callers must test it with '<'
  // and not for equality.
  ++at;
  return out;
}

// --- Looking at prefixes ----------------------------------------------------------------

bool HoldsSystemReg(const std::string& folder) {
  // The presence of system.reg is what makes a folder count as a Wine prefix throughout the
  // search.
  return IsRegularFile(Join(folder, "system.reg"));
}

// The names in `folder` whose kind, links followed, is `kind`, in name order. An unreadable
// folder or entry counts for nothing.
std::vector<std::string> NamesOfKind(const std::string& folder, PathKind kind) {
  std::vector<std::string> names;
  std::vector<std::string> listed;
  try {
    listed = ListFolder(folder);
  } catch (const FileError&) {
    return names;
  }
  for (std::string& name : listed) {
    try {
      // One unreadable entry is skipped by the inner try, so the rest of the folder still counts.
      if (PathKindOf(Join(folder, name)) == kind) names.push_back(std::move(name));
    } catch (const FileError&) {
    }
  }
  // The sort makes the search order, and with it which install comes first, independent of the
  // order the folder was listed in.
  std::sort(names.begin(), names.end());
  return names;
}

// The names of the folders in `folder` (links followed), in name order.
std::vector<std::string> FolderNames(const std::string& folder) {
  return NamesOfKind(folder, PathKind::kFolder);
}

// The names of the regular files in `folder` that end in one of `suffixes`, in name order.
std::vector<std::string> FileNames(const std::string& folder,
                                   std::initializer_list<std::string_view> suffixes) {
  std::vector<std::string> names;
  for (std::string& name : NamesOfKind(folder, PathKind::kFile)) {
    for (std::string_view suffix : suffixes) {
      // The strict comparison leaves out a file named just ".yml".
      if (name.size() > suffix.size() && name.ends_with(suffix)) {
        names.push_back(std::move(name));
        // The name has been moved away, so it must not be tested against the remaining suffixes.
        break;
      }
    }
  }
  return names;
}

// A launcher's own file, or nullopt when it is not a readable regular file.
std::optional<std::string> ReadLauncherFile(const std::string& path) {
  // Asked before opening, so that a folder or a pipe under that name is not read.
  if (!IsRegularFile(path)) return std::nullopt;
  try {
    return ReadFileIfExists(path);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

// The path without "." and ".." parts, doubled or trailing separators, by its text alone.
std::string Tidy(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> kept;
  std::size_t at = 0;
  // The '<=' lets a trailing separator yield one last empty part, which is skipped; `at` then
  // passes the size and the loop ends.
  while (at <= path.size()) {
    std::size_t stop = path.find('/', at);
    if (stop == std::string_view::npos) stop = path.size();
    const std::string_view part = path.substr(at, stop - at);
    at = stop + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." removes the part before it. At the root it has no effect, so "/a/../../b" becomes
      // "/b"; in a relative path it is kept when nothing is left to remove, so "../x" stays.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string text = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) text += '/';
    text += kept[i];
  }
  // A relative path whose parts cancel out, or an empty one, becomes "." and not an empty text.
  return text.empty() ? "." : text;
}

// One text for every path naming the same folder, links resolved.
std::string SameFolderKey(const std::string& path) {
  return Tidy(StableFolderName(path));
}

bool SamePrefix(const std::string& a, const std::string& b) {
  // Comparing the text first spares the look at the file system when the spellings already agree.
  return Tidy(a) == Tidy(b) || SameFolderKey(a) == SameFolderKey(b);
}

std::optional<std::size_t> IndexOfPrefix(const DiscoveryResult& discovery,
                                         const std::string& prefix) {
  for (std::size_t i = 0; i < discovery.found.size(); ++i) {
    if (SamePrefix(discovery.found[i].prefix, prefix)) return i;
  }
  return std::nullopt;
}

// Collects places and candidates in call order, then examines them together in Take. That order
// decides which launcher a shared prefix is credited to and which install is first. Take moves the
// results out, so a Search serves for one run.
class Search {
 public:
  explicit Search(const DiscoveryEnvironment& env) : env_(env) {}

  std::string Home(std::string_view relative) const { return Join(env_.home, relative); }

  void Searched(const std::string& launcher, const std::string& place) {
    result_.searched.push_back({launcher, place});
  }

  // A path a launcher's file names: "~/..." is below home; a relative one means nothing.
  std::optional<std::string> NamedPath(const std::string& value) const {
    std::string path;
    if (value == "~" || value.starts_with("~/")) {
      // substr(1) drops the '~' and keeps the slash: "~/Games/x" becomes home plus "/Games/x", and
      // "~" alone becomes home.
      path = env_.home + value.substr(1);
    } else if (value.starts_with('/')) {
      path = value;
    } else {
      return std::nullopt;
    }
    // Written by hand at times: "/a/./b/" is shown, and remembered, as "/a/b".
    return Tidy(path);
  }

  // Takes one prefix to look at. `named`: a launcher's file names it, so a missing folder is
  // worth saying; a folder we only guessed at is passed over when it is not there.
  void Look(const std::string& launcher, std::string prefix, bool named) {
    // A folder with its own system.reg is taken as it is. Otherwise "/p" becomes "/p/pfx" when
    // that one holds the file, and the candidate shows the real prefix from then on.
    if (!HoldsSystemReg(prefix) && HoldsSystemReg(Join(prefix, "pfx"))) {
      prefix = Join(prefix, "pfx");  // Proton's layout, as Heroic and Lutris use it
    }
    // A named folder that is missing goes on as a candidate, so that Examine can report it as "no
    // such folder".
    if (!named && !IsDirectory(prefix)) return;
    // The key is made after the pfx step, so "/p" and "/p/pfx" count once, as do links to one
    // folder. The first launcher to bring a prefix keeps it.
    if (!seen_.insert(SameFolderKey(prefix)).second) return;
    result_.candidates.push_back(Candidate{launcher, prefix, {}});
  }

  // The prefixes taken so far, none looked at yet.
  std::vector<Candidate> Unexamined() { return std::move(result_.candidates); }

  // Looks at every prefix taken, several at once (each reads its own system.reg, which is
  // where the time goes), and keeps the search order.
  DiscoveryResult Take() {
    // One slot per candidate: each worker writes to its own indexes, so no lock is needed, and the
    // slots stay in search order whichever thread finishes first.
    std::vector<std::optional<FoundInstall>> found(result_.candidates.size());
    // A handful of prefixes is looked at in turn; threads pay only for many.
    const std::size_t workers =
        result_.candidates.size() < 8
            ? 1
            : std::min<std::size_t>(result_.candidates.size(),
                                    std::max(2u, std::thread::hardware_concurrency()));
    // Workers draw the next index from this counter, so each candidate is examined once and a slow
    // prefix does not hold up the others.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < result_.candidates.size();) {
        found[i] = Examine(result_.candidates[i]);
      }
    };
    if (workers <= 1) {
      work();
    } else {
      // There are at least two workers here, even where hardware_concurrency reports 0.
      std::vector<std::thread> threads;
      // Starts at 1 because the calling thread works too: four workers need three new threads.
      for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
      work();
      // All threads must be done before `found` and the candidates are read below.
      for (std::thread& thread : threads) thread.join();
    }
    // Candidates without an install stay in result_.candidates with their reason, which
    // DescribeNotFound prints.
    for (std::optional<FoundInstall>& install : found) {
      if (install) result_.found.push_back(std::move(*install));
    }
    return std::move(result_);
  }

  // What one prefix holds: the install, or the candidate's reason why not. `lookedAt`, when
  // given, gets the installation that read the prefix's registry.
  static std::optional<FoundInstall> Examine(
      Candidate& candidate, std::shared_ptr<const Installation>* lookedAt = nullptr) {
    const std::string& prefix = candidate.prefix;
    // This may run on one of Take's threads, where an escaping exception would end the program.
    // The catch below turns a standard exception into the candidate's reason, so one broken prefix
    // does not stop the others.
    try {
      if (!IsDirectory(prefix)) {
        candidate.reason = "no such folder";
      } else if (!HoldsSystemReg(prefix)) {
        candidate.reason = "no system.reg";
      } else {
        const std::shared_ptr<const Installation> installation = MakeWineInstallation(prefix);
        // Set before the game is looked for, so the caller gets the installation even when this
        // returns nullopt.
        if (lookedAt) *lookedAt = installation;
        const std::string folder = FindGameFolder(*installation);
        // Recorded before the outcome is known, so the count is there for a found install as well
        // as for a failed candidate.
        candidate.skippedRegistryLines = installation->SkippedRegistryLines();
        if (folder.empty()) {
          candidate.reason = "system.reg holds no entry for the game";
        } else {
          const std::string host = installation->HostPath(folder);
          // The reason stays empty on success, and DescribeNotFound leaves out candidates with an
          // empty reason.
          if (IsDirectory(host)) return FoundInstall{candidate.launcher, prefix, folder, host};
          // The folder is in the code page's bytes and the message needs UTF-8. With an unknown
          // code page the default one is used, so the message can still be made.
          const Codec* codec = FindCodec(installation->CodePage());
          candidate.reason = "the game folder \"" +
                             (codec ? *codec : RequireCodec(kDefaultCodePage)).ToUtf8(folder) +
                             "\" named in system.reg is missing (looked for " + host + ")";
        }
      }
    } catch (const std::exception& error) {
      candidate.reason = error.what();
    }
    return std::nullopt;
  }

  // Every folder in `folder` as a prefix.
  void LookInFolder(const std::string& launcher, const std::string& folder) {
    // Noted whether or not the folder exists, so the not-found message lists each place that was
    // tried.
    Searched(launcher, Join(folder, "*"));
    for (const std::string& name : FolderNames(folder)) Look(launcher, Join(folder, name), false);
  }

  void Wine() {
    // Wine's default prefix. It is a guess, not a named path, so Look passes over it when it is
    // missing.
    Searched("Wine", Home(".wine"));
    Look("Wine", Home(".wine"), false);
  }

  void Steam() {
    const std::pair<std::string, std::string> roots[] = {
        {"Steam", Home(".steam/steam")},
        {"Steam", Join(env_.DataHome(), "Steam")},
        {"Steam (Flatpak)", Home(".var/app/com.valvesoftware.Steam/.local/share/Steam")},
        {"Steam (Snap)", Home("snap/steam/common/.local/share/Steam")},
    };
    std::set<std::string> libraries;  // ~/.steam/steam is most often a link to another root
    for (const auto& [launcher, root] : roots) {
      // The root is a library itself, so it is searched even when no list file can be read.
      std::vector<std::string> paths{root};
      for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
        if (const auto text = ReadLauncherFile(Join(root, list))) {
          for (const std::string& path : ParseSteamLibraryPaths(*text)) {
            // Other values would be looked up relative to the current folder.
            if (path.starts_with('/')) paths.push_back(path);
          }
        }
      }
      for (const std::string& library : paths) {
        // Repeats are dropped only among folders that exist; a missing library goes on and is
        // listed as searched, where FolderNames finds nothing.
        if (IsDirectory(library) && !libraries.insert(SameFolderKey(library)).second) continue;
        const std::string compatdata = Join(library, "steamapps/compatdata");
        Searched(launcher, Join(compatdata, "*/pfx"));
        for (const std::string& app : FolderNames(compatdata)) {
          // Each folder in compatdata belongs to one app and keeps its prefix in "pfx". An app
          // folder without one is passed over, since the path is only a guess.
          Look(launcher, Join(Join(compatdata, app), "pfx"), false);
        }
      }
    }
  }

  void Lutris() {
    const std::pair<std::string, std::string> folders[] = {
        {"Lutris", Join(env_.ConfigHome(), "lutris/games")},
        {"Lutris", Join(env_.DataHome(), "lutris/games")},
        {"Lutris (Flatpak)", Home(".var/app/net.lutris.Lutris/config/lutris/games")},
        {"Lutris (Flatpak)", Home(".var/app/net.lutris.Lutris/data/lutris/games")},
    };
    for (const auto& [launcher, folder] : folders) {
      Searched(launcher, Join(folder, "*.yml"));
      for (const std::string& name : FileNames(folder, {".yml", ".yaml"})) {
        const auto text = ReadLauncherFile(Join(folder, name));
        if (!text) continue;
        for (const std::string& value : ParseLutrisPrefixes(*text)) {
          // The path comes from a launcher's file, so it is passed as named: if the prefix is
          // gone, the user gets to read why it did not count.
          if (const auto path = NamedPath(value)) Look(launcher, *path, true);
        }
      }
    }
    // Lutris's own default place; only folders that are prefixes, ~/Games holds other things.
    const std::string games = Home("Games");
    Searched("Lutris", Join(games, "*"));
    for (const std::string& name : FolderNames(games)) {
      const std::string folder = Join(games, name);
      // Look takes any folder that exists, so without this test each unrelated folder here would
      // be reported as a prefix without a system.reg.
      if (HoldsSystemReg(folder)) Look("Lutris", folder, false);
    }
  }

  void Bottles() {
    LookInFolder("Bottles", Join(env_.DataHome(), "bottles/bottles"));
    LookInFolder("Bottles (Flatpak)", Home(".var/app/com.usebottles.bottles/data/bottles/bottles"));
  }

  void Heroic() {
    const std::string prefixes = Home("Games/Heroic/Prefixes");
    Searched("Heroic", Join(prefixes, "*"));
    for (const std::string& name : FolderNames(prefixes)) {
      const std::string folder = Join(prefixes, name);
      // Newer versions keep one prefix per game below "default".
      if (name == "default" && !HoldsSystemReg(folder)) {
        // Reached only when "default" has no system.reg. With one it is a prefix itself and takes
        // the branch below.
        for (const std::string& game : FolderNames(folder))
          Look("Heroic", Join(folder, game), false);
      } else {
        Look("Heroic", folder, false);
      }
    }
    const std::pair<std::string, std::string> configs[] = {
        {"Heroic", Join(env_.ConfigHome(), "heroic/GamesConfig")},
        {"Heroic (Flatpak)",
         Home(".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig")},
    };
    for (const auto& [launcher, folder] : configs) {
      Searched(launcher, Join(folder, "*.json"));
      for (const std::string& name : FileNames(folder, {".json"})) {
        const auto text = ReadLauncherFile(Join(folder, name));
        if (!text) continue;
        for (const std::string& value : ParseHeroicWinePrefixes(*text)) {
          // Many of these may lie in the folder searched above; seen_ lets each prefix through
          // once.
          if (const auto path = NamedPath(value)) Look(launcher, *path, true);
        }
      }
    }
  }

  void PlayOnLinux() { LookInFolder("PlayOnLinux", Home(".PlayOnLinux/wineprefix")); }

 private:
  // A reference, so the environment must outlive the Search.
  const DiscoveryEnvironment& env_;
  DiscoveryResult result_;
  // Holds SameFolderKey texts, not the paths as they were given.
  std::set<std::string> seen_;
};

// `index` must be within discovery.found. The foundIndex stored here has a meaning only beside
// that same result, which ChooseInstall copies into the choice afterwards.
Choice FoundChoice(ChoiceSource source, const DiscoveryResult& discovery, std::size_t index) {
  Choice choice;
  choice.source = source;
  choice.prefix = discovery.found[index].prefix;
  choice.launcher = discovery.found[index].launcher;
  choice.foundIndex = index;
  return choice;
}

}  // namespace

// --- Environment ----------------------------------------------------------------------------

DiscoveryEnvironment DiscoveryEnvironment::FromProcess() {
  return {EnvValue("HOME"), EnvValue("XDG_DATA_HOME"), EnvValue("XDG_CONFIG_HOME")};
}

// A relative XDG folder is to be ignored, as if unset.
std::string DiscoveryEnvironment::DataHome() const {
  // XDG_DATA_HOME set to "data" counts as unset and gives ".local/share" below home.
  return xdgDataHome.starts_with('/') ? xdgDataHome : Join(home, ".local/share");
}

std::string DiscoveryEnvironment::ConfigHome() const {
  return xdgConfigHome.starts_with('/') ? xdgConfigHome : Join(home, ".config");
}

std::optional<std::string> WinePrefixFromProcess() {
  const char* value = std::getenv("WINEPREFIX");
  if (!value) return std::nullopt;
  return std::string(value);
}

// --- Readers --------------------------------------------------------------------------------

std::vector<std::string> ParseSteamLibraryPaths(std::string_view vdfText) {
  const std::vector<VdfToken> tokens = VdfTokens(vdfText);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i + 1 < tokens.size();) {
    // Moving one token at a time past braces and block names brings the pairs back in step. In "0"
    // { "path" "/x" } the first two tokens are stepped over singly, and then "path" meets its
    // value.
    if (tokens[i].brace || tokens[i + 1].brace) {  // a block's name, or a brace
      ++i;
      continue;
    }
    const std::string& key = tokens[i].text;
    const std::string& value = tokens[i + 1].text;
    // Two layouts are read: a "path" key, or a number as the key with the library's path as the
    // value. The leading slash keeps out entries that pair a number with another number.
    if (!value.empty() &&
        (EqualsAsciiNoCase(key, "path") || (IsAllDigits(key) && value.starts_with('/')))) {
      paths.push_back(value);
    }
    i += 2;
  }
  return paths;
}

std::vector<std::string> ParseLutrisPrefixes(std::string_view yamlText) {
  std::vector<std::string> prefixes;
  while (!yamlText.empty()) {
    // On a last line without LF, `end` is npos: substr then takes the rest, and the removal below
    // empties the text so the loop ends.
    const std::size_t end = yamlText.find('\n');
    std::string_view line = Trim(yamlText.substr(0, end));
    yamlText.remove_prefix(end == std::string_view::npos ? yamlText.size() : end + 1);
    if (line.starts_with("- ")) line = Trim(line.substr(2));
    // The line is already trimmed, so the key matches at any depth of nesting, also as the first
    // key of a list item.
    if (!line.starts_with("prefix:")) continue;
    // 7 is the length of "prefix:". An empty value, or one that is just a comment, gives an empty
    // text and is left out.
    std::string value = YamlScalar(Trim(line.substr(7)));
    if (!value.empty()) prefixes.push_back(std::move(value));
  }
  return prefixes;
}

// Scans the strings in order without building the JSON tree, so the key is found at any depth.
// Strings are consumed whole, which keeps braces and colons inside them from being taken for
// structure.
std::vector<std::string> ParseHeroicWinePrefixes(std::string_view jsonText) {
  std::vector<std::string> prefixes;
  bool valueWanted = false;  // just past "winePrefix":
  for (std::size_t at = 0; at < jsonText.size();) {
    const char c = jsonText[at];
    if (IsSpace(c)) {
      ++at;
    } else if (c == '"') {
      std::string text = JsonString(jsonText, at);
      if (valueWanted) {
        valueWanted = false;
        if (!text.empty()) prefixes.push_back(std::move(text));
        // The string was a value, so it must not be tested as a key, even if it reads
        // "winePrefix".
        continue;
      }
      std::size_t next = at;
      while (next < jsonText.size() && IsSpace(jsonText[next])) ++next;
      // The colon tells a key from a value with the same text. For other strings `at` stays just
      // behind the closing quote.
      if (text == "winePrefix" && next < jsonText.size() && jsonText[next] == ':') {
        valueWanted = true;
        at = next + 1;
      }
    } else {
      // In {"winePrefix": null, "x": "/a"} the 'n' of null clears the flag, so neither "x" nor
      // "/a" is taken for the path.
      valueWanted = false;  // null, a number, an object: not a path
      ++at;
    }
  }
  return prefixes;
}

// --- Discovery ------------------------------------------------------------------------------

namespace {

void RequireHome(const DiscoveryEnvironment& env) {
  // Without it every place would be looked for relative to the current folder.
  if (env.home.empty()) {
    throw Refusal(
        "HOME is not set, so the editor does not know where to look for the game. Set HOME, "
        "or name the game's folder with --game-folder.");
  }
}

}  // namespace

DiscoveryResult DiscoverInstalls(const DiscoveryEnvironment& env,
                                 const std::optional<std::string>& winePrefix) {
  RequireHome(env);
  Search search(env);
  // A relative WINEPREFIX is passed over here, while ExplicitChoice refuses it. Coming first, this
  // prefix keeps the WINEPREFIX label even when a launcher brings it again.
  if (winePrefix && winePrefix->starts_with('/')) {
    search.Searched("WINEPREFIX", *winePrefix);
    search.Look("WINEPREFIX", *winePrefix, true);
  }
  // The order of these calls matters: ChooseInstall takes the first install found when it cannot
  // ask, and a prefix known to two launchers is credited to the earlier one.
  search.Wine();
  search.Steam();
  search.Lutris();
  search.Bottles();
  search.Heroic();
  search.PlayOnLinux();
  return search.Take();
}

std::string DescribeNotFound(const DiscoveryResult& result) {
  // The longest launcher name sets the column: with a width of 12, "Wine" is followed by 12 - 4 +
  // 2 = 10 spaces.
  std::size_t width = 0;
  for (const SearchedPlace& place : result.searched) width = std::max(width, place.launcher.size());
  std::string text = "Iron Marsh was not found in any Wine prefix. Looked in:";
  for (const SearchedPlace& place : result.searched) {
    text +=
        "\n  " + place.launcher + std::string(width - place.launcher.size() + 2, ' ') + place.place;
  }
  bool any = false;
  for (const Candidate& candidate : result.candidates) {
    // An empty reason means the prefix holds the game or was not examined.
    if (candidate.reason.empty()) continue;
    if (!any) text += "\nPrefixes without the game:";
    any = true;
    text += "\n  " + candidate.prefix + " (" + candidate.launcher + "): " + candidate.reason;
  }
  if (!any) text += "\nNo Wine prefix was found there.";
  return text + "\n" + NotFoundHint();
}

// --- Choice ---------------------------------------------------------------------------------

std::optional<Choice> ExplicitChoice(const ExplicitOptions& options) {
  // The order of the tests is the precedence: a command-line option, then the system's own
  // registry, then WINEPREFIX. nullopt means that nothing was named and the caller has to look
  // further.
  if (options.prefix && options.gameFolder) {
    throw Refusal("Give at most one of --prefix and --game-folder.");
  }
  Choice choice;
  if (options.gameFolder) {
    choice.source = ChoiceSource::kGameFolderOption;
    choice.gameFolder = *options.gameFolder;
    return choice;
  }
  if (options.prefix) {
    choice.source = ChoiceSource::kPrefixOption;
    choice.prefix = *options.prefix;
    return choice;
  }
  // Where the system has a registry of its own, WINEPREFIX is not consulted, so a relative value
  // does not cause a refusal there.
  if (SystemHasRegistry()) {
    choice.source = ChoiceSource::kRegistry;
    return choice;
  }
  // An empty WINEPREFIX counts as unset.
  if (!options.winePrefix || options.winePrefix->empty()) return std::nullopt;
  if (!options.winePrefix->starts_with('/')) {
    throw Refusal("WINEPREFIX is \"" + *options.winePrefix +
                  "\", which is not an absolute path; Wine refuses it too. Set it to the "
                  "prefix's full path, or unset it to let the editor look for the game.");
  }
  choice.source = ChoiceSource::kWinePrefix;
  choice.prefix = *options.winePrefix;
  return choice;
}

Choice ChooseInstall(const ExplicitOptions& options, const DiscoveryResult& discovery,
                     const std::optional<RememberedChoice>& remembered, bool interactive) {
  if (std::optional<Choice> explicitChoice = ExplicitChoice(options)) {
    if (!explicitChoice->prefix.empty()) {
      // The named prefix need not be among those found; the index then stays empty and no launcher
      // is filled in.
      explicitChoice->foundIndex = IndexOfPrefix(discovery, explicitChoice->prefix);
      if (explicitChoice->foundIndex) {
        explicitChoice->launcher = discovery.found[*explicitChoice->foundIndex].launcher;
      }
    }
    explicitChoice->discovery = discovery;
    return std::move(*explicitChoice);
  }

  Choice choice;
  const std::size_t count = discovery.found.size();
  bool rememberedFolderGone = false;
  // With `choose` set the remembered choice is passed over, so that the user is asked again.
  if (remembered && !options.choose) {
    if (remembered->kind == RememberedChoice::Kind::kGameFolder) {
      if (IsDirectory(remembered->path)) {
        choice.source = ChoiceSource::kRemembered;
        choice.gameFolder = remembered->path;
      } else {
        rememberedFolderGone = true;
      }
    } else if (const auto index = IndexOfPrefix(discovery, remembered->path)) {
      // A remembered prefix counts only if this search found the game in it; otherwise the choice
      // is made below as if nothing were remembered.
      choice = FoundChoice(ChoiceSource::kRemembered, discovery, *index);
    }
  }
  if (choice.source != ChoiceSource::kRemembered) {
    // `choose` asks even about a single install. Without a user to ask, the first one found is
    // taken, however many there are.
    if (count > 0 && interactive && (options.choose || count > 1)) {
      choice.source = ChoiceSource::kAsk;
    } else if (count > 0) {
      choice = FoundChoice(count == 1 ? ChoiceSource::kOnlyFound : ChoiceSource::kFirstFound,
                           discovery, 0);
    } else {
      choice.source = ChoiceSource::kNotFound;
      choice.message = DescribeNotFound(discovery);
      // Said only when nothing else was found; with another install at hand the missing folder is
      // passed over silently.
      if (rememberedFolderGone) {
        choice.message +=
            "\nThe game folder chosen earlier, " + remembered->path + ", is not there any more.";
      }
    }
  }
  // Set last, because FoundChoice replaces the whole choice above.
  choice.discovery = discovery;
  return choice;
}

namespace {

// InspectPrefix, with the installation that read the prefix's registry.
std::optional<FoundInstall> InspectKeeping(const DiscoveryEnvironment& env,
                                           const std::string& prefix,
                                           std::shared_ptr<const Installation>& lookedAt) {
  Search search(env);
  // Going through Look gives the same pfx step as the full search. Passing the prefix as named
  // keeps a missing folder as a candidate instead of dropping it.
  search.Look("", prefix, true);
  std::vector<Candidate> candidates = search.Unexamined();
  if (candidates.size() != 1) return std::nullopt;
  return Search::Examine(candidates.front(), &lookedAt);
}

}  // namespace

std::optional<FoundInstall> InspectPrefix(const DiscoveryEnvironment& env,
                                          const std::string& prefix) {
  std::shared_ptr<const Installation> lookedAt;
  return InspectKeeping(env, prefix, lookedAt);
}

Choice FindInstall(const ExplicitOptions& options, const DiscoveryEnvironment& env,
                   bool interactive) {
  // Explicit choices are returned before HOME is needed, so naming a folder works without it. No
  // search is made, so the choice's discovery stays unfilled, unlike in ChooseInstall.
  if (std::optional<Choice> explicitChoice = ExplicitChoice(options)) {
    return std::move(*explicitChoice);
  }
  // Must come before ConfigHome, which may build its path on home.
  RequireHome(env);
  const std::optional<RememberedChoice> remembered =
      ReadRememberedChoice(RememberedChoicePath(env.ConfigHome()));
  // A remembered installation is checked for itself; only when it no longer holds the game is
  // everything searched again (a search reads every prefix's registry).
  if (remembered && !options.choose) {
    Choice choice;
    choice.source = ChoiceSource::kRemembered;
    if (remembered->kind == RememberedChoice::Kind::kGameFolder) {
      if (IsDirectory(remembered->path)) {
        choice.gameFolder = remembered->path;
        return choice;
      }
    } else if (const std::optional<FoundInstall> found =
                   InspectKeeping(env, remembered->path, choice.lookedAt)) {
      // Takes the examined path, which may be the "pfx" folder inside the remembered one.
      // choice.lookedAt already holds the installation that read this prefix, for MakeInstallation
      // to use.
      choice.prefix = found->prefix;
      return choice;
    }
    choice.lookedAt.reset();
  }
  // WINEPREFIX is not passed on because ExplicitChoice has returned or thrown for any value that
  // is not empty. `remembered` is, so that a vanished game folder can be mentioned.
  return ChooseInstall(options, DiscoverInstalls(env), remembered, interactive);
}

std::unique_ptr<Installation> MakeInstallation(const Choice& choice) {
  switch (choice.source) {
    case ChoiceSource::kNotFound:
      // A choice without a prepared message gets one made from its own search result.
      throw Refusal(choice.message.empty() ? DescribeNotFound(choice.discovery) : choice.message);
    case ChoiceSource::kAsk:
      throw Refusal("Iron Marsh was found in several Wine prefixes; choose one.");
    case ChoiceSource::kRegistry:
      return MakeSystemInstallation();
    case ChoiceSource::kGameFolderOption:
      return MakeFolderInstallation(choice.gameFolder);
    case ChoiceSource::kPrefixOption:
      // Only a prefix typed by the user is checked here, so that a wrong folder gets advice on
      // what to name instead.
      if (!IsRegularFile(Join(choice.prefix, "system.reg"))) {
        throw Refusal(choice.prefix +
                      " is not a Wine prefix: it holds no system.reg. Name the prefix's own "
                      "folder (the one that holds drive_c), or the game's folder with "
                      "--game-folder DIR.");
      }
      return MakeWineInstallation(choice.prefix);
    default:
      // A remembered choice is a game folder or a prefix.
      if (!choice.gameFolder.empty()) return MakeFolderInstallation(choice.gameFolder);
      // Builds on the installation that already read this prefix while the remembered choice was
      // checked.
      if (choice.lookedAt) return MakeWineInstallationAfter(choice.prefix, *choice.lookedAt);
      return MakeWineInstallation(choice.prefix);
  }
}

std::unique_ptr<Installation> MakeInstallation(const RememberedChoice& picked) {
  // A picked entry is either a game folder or a prefix. Neither is checked here before it is
  // passed on.
  if (picked.kind == RememberedChoice::Kind::kGameFolder)
    return MakeFolderInstallation(picked.path);
  return MakeWineInstallation(picked.path);
}

}  // namespace vosk

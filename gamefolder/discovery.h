// Finding the game outside Windows, where launchers keep Wine prefixes in places of their own,
// and choosing the installation to work on.
//
// The rules, in order:
//   1. --game-folder, --prefix or $WINEPREFIX, when given, is used alone: a prefix without
//      the game is "not found" (the session says so), never a reason to look elsewhere. A
//      relative $WINEPREFIX is refused, as Wine refuses it.
//   2. A remembered game folder still on disk is used as --game-folder would be; a remembered
//      prefix is used while its own system.reg still names the game, and nothing else is
//      searched. --choose forgets both, and the window then asks even when one is found.
//   3. Otherwise every place below is searched (DiscoverInstalls); a prefix counts when its
//      system.reg holds the game's entry and the folder it names is on disk. One found: it is
//      used. Several: the window asks, the command line takes the first. None: a message
//      saying where we looked and why each prefix did not count.
//
// Typical use:
//   const DiscoveryEnvironment env = DiscoveryEnvironment::FromProcess();
//   ExplicitOptions options{.prefix = p, .gameFolder = g, .winePrefix = WinePrefixFromProcess()};
//   const Choice choice = FindInstall(options, env, interactive);
//   if (choice.source == ChoiceSource::kAsk) {  // the window lists choice.discovery.found
//     const RememberedChoice picked{RememberedChoice::Kind::kPrefix, found[row].prefix};
//     WriteRememberedChoice(RememberedChoicePath(env.ConfigHome()), picked);
//     installation = MakeInstallation(picked);
//   } else {
//     installation = MakeInstallation(choice);  // kNotFound: Refusal with choice.message
//   }
//
// The readers of the launchers' files (ParseSteamLibraryPaths, ParseLutrisPrefixes,
// ParseHeroicWinePrefixes) do no I/O of their own; DiscoverInstalls reads the folders.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamefolder/installation.h"
#include "gamefolder/remembered_choice.h"

namespace vosk {

// The user's folders discovery starts from. Tests point them at a fixture tree.
struct DiscoveryEnvironment {
  std::string home;           // $HOME
  std::string xdgDataHome;    // $XDG_DATA_HOME; empty (or relative): home/.local/share
  std::string xdgConfigHome;  // $XDG_CONFIG_HOME; empty (or relative): home/.config

  // From this process's environment.
  static DiscoveryEnvironment FromProcess();

  std::string DataHome() const;
  std::string ConfigHome() const;
};

// A prefix that holds the game.
struct FoundInstall {
  std::string launcher;    // "Wine", "Steam", "Steam (Flatpak)", "Lutris", "Bottles", ...
  std::string prefix;      // host path of the Wine prefix
  std::string gameFolder;  // the registry's text, in the game's code page: "C:\Games\Iron Marsh"
  std::string hostFolder;  // where that folder is on the host

  bool operator==(const FoundInstall&) const = default;
};

// A prefix looked at, found or not.
struct Candidate {
  std::string launcher;
  std::string prefix;
  std::string reason;  // why it does not count (UTF-8); empty when it holds the game
  std::size_t skippedRegistryLines = 0;  // system.reg lines too long to be read, passed over

  bool operator==(const Candidate&) const = default;
};

// A place searched: "~/.wine", ".../steamapps/compatdata/*/pfx", ".../lutris/games/*.yml".
struct SearchedPlace {
  std::string launcher;
  std::string place;
};

struct DiscoveryResult {
  std::vector<FoundInstall> found;      // in search order, each prefix once
  std::vector<Candidate> candidates;    // every prefix looked at, in search order, each once
  std::vector<SearchedPlace> searched;  // in search order
};

// Searches, in this order: ~/.wine; Steam's compatdata/*/pfx in every library of every Steam
// root (~/.steam/steam, DataHome/Steam, the Flatpak's and the Snap's, each root once however
// linked; extra libraries from steamapps/libraryfolders.vdf); Lutris (the prefix: of each game
// file under ConfigHome/lutris/games, DataHome/lutris/games and the Flatpak's, then the folders
// of ~/Games that hold a system.reg); Bottles (DataHome/bottles/bottles/* and the Flatpak's);
// Heroic (~/Games/Heroic/Prefixes/*, then the winePrefix of each GamesConfig/*.json, also the
// Flatpak's); PlayOnLinux (~/.PlayOnLinux/wineprefix/*). Folders are listed in name order. A
// named folder that is Proton's (it holds pfx/) is read at its pfx/. A prefix reached twice
// (through links too) is looked at once. Unreadable folders and files count for nothing. An
// empty home (HOME unset) is refused (Refusal naming HOME): every place would be relative.
// `winePrefix` ($WINEPREFIX), when given and absolute, is looked at first, as "WINEPREFIX".
DiscoveryResult DiscoverInstalls(const DiscoveryEnvironment& env,
                                 const std::optional<std::string>& winePrefix = std::nullopt);

// The message when nothing was found (UTF-8, lines joined by "\n", no line break at the end):
// where we looked, then one line per prefix looked at with its reason, then NotFoundHint().
std::string DescribeNotFound(const DiscoveryResult& result);

// The "path" entries of a Steam libraryfolders.vdf (also the older form, a number naming a
// path), in file order, escapes undone. Whatever else the text holds is passed over.
std::vector<std::string> ParseSteamLibraryPaths(std::string_view vdfText);
// The values of the "prefix:" lines of a Lutris game file, in file order, quotes and
// trailing comments removed.
std::vector<std::string> ParseLutrisPrefixes(std::string_view yamlText);
// The string values of every "winePrefix" member of a Heroic game config (JSON), in file
// order, escapes undone (\uXXXX as UTF-8).
std::vector<std::string> ParseHeroicWinePrefixes(std::string_view jsonText);

// What the user gave: the command-line options and $WINEPREFIX.
struct ExplicitOptions {
  std::optional<std::string> prefix = std::nullopt;      // --prefix DIR
  std::optional<std::string> gameFolder = std::nullopt;  // --game-folder DIR
  std::optional<std::string> winePrefix = std::nullopt;  // $WINEPREFIX; empty counts as unset
  bool choose = false;  // --choose: forget the remembered choice, ask again
  // --code-page: the files' code page, in place of the system's (Installation::UseCodePage).
  std::optional<int> codePage = std::nullopt;
};

// $WINEPREFIX as this process has it; nullopt when unset.
std::optional<std::string> WinePrefixFromProcess();

enum class ChoiceSource {
  kGameFolderOption,  // --game-folder
  kPrefixOption,      // --prefix
  kWinePrefix,        // $WINEPREFIX
  kRegistry,          // Windows: the registry itself
  kOnlyFound,         // discovery found one
  kRemembered,        // the remembered prefix, found again, or the remembered game folder
  kFirstFound,        // several found, not interactive: the first
  kAsk,               // several found (or --choose), interactive: ask among discovery.found
  kNotFound,          // nothing found: `message` says where we looked
};

struct Choice {
  ChoiceSource source = ChoiceSource::kNotFound;
  std::string prefix;      // the Wine prefix to read; empty for the game-folder and registry ones
  std::string gameFolder;  // host folder used as the game folder (--game-folder, remembered)
  std::string launcher;    // of the found install used; empty otherwise
  // The index in discovery.found of the install used, also when an explicit prefix is one
  // of them; for `installs` to mark it.
  std::optional<std::size_t> foundIndex;
  DiscoveryResult discovery;  // empty when an explicit option made discovery needless
  std::string message;        // kNotFound: DescribeNotFound(discovery)
  // A remembered prefix found again without a search: the installation that read its
  // registry, so that MakeInstallation need not read it again.
  std::shared_ptr<const Installation> lookedAt;
};

// Rule 1 alone: the explicit choice, or nullopt when none was given. Throws Refusal for a
// relative $WINEPREFIX (naming it) and for --prefix together with --game-folder. On Windows
// $WINEPREFIX is not looked at and, without --game-folder or --prefix, the registry is.
std::optional<Choice> ExplicitChoice(const ExplicitOptions& options);

// Rules 1 to 3 over a discovery already made. `interactive`: the window, which can ask; the
// command line cannot. `remembered` is the file's content as read; a remembered game folder
// counts only while it is a folder on disk, a remembered prefix only while it is found.
Choice ChooseInstall(const ExplicitOptions& options, const DiscoveryResult& discovery,
                     const std::optional<RememberedChoice>& remembered, bool interactive);

// One prefix looked at as discovery looks at each: the install when its system.reg names the
// game and that folder is on disk, else nullopt. Never throws.
std::optional<FoundInstall> InspectPrefix(const DiscoveryEnvironment& env,
                                          const std::string& prefix);

// All of it: ExplicitChoice; else the remembered choice under env.ConfigHome() when it still
// holds the game (a game folder still on disk, a prefix that InspectPrefix finds), without a
// search; else DiscoverInstalls and ChooseInstall. --choose always searches. Throws as
// ExplicitChoice does, and Refusal naming HOME when it is unset and nothing explicit was given.
Choice FindInstall(const ExplicitOptions& options, const DiscoveryEnvironment& env,
                   bool interactive);

// The installation of a choice: the folder, the Wine prefix or the registry. Throws Refusal
// for kNotFound (with `message`), for kAsk (nothing chosen yet) and for a --prefix that holds
// no system.reg (no Wine prefix).
std::unique_ptr<Installation> MakeInstallation(const Choice& choice);

// The installation the user picked in the window (a prefix from discovery.found, or a game
// folder), as it is remembered.
std::unique_ptr<Installation> MakeInstallation(const RememberedChoice& picked);

}  // namespace vosk

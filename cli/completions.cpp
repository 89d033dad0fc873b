/*
 * Builds the bash, zsh and fish completion scripts as text from the command table and the server
 * setting table, so a command, option or setting key added there shows up in all three scripts.
 * CompletionScript picks one of three builders, and each of them writes fixed shell code around
 * word lists made by shared helpers. ArgumentWords turns a command's argument kinds into words
 * through Words, and OptionWords does the same for its options. The lists end up inside
 * single-quoted shell strings, so the builders differ mostly in how they separate words and
 * protect spaces and quotes. No state is kept between calls.
 */
#include "cli/completions.h"

#include <set>
#include <vector>

#include "cli/command_table.h"
#include "servercfg/server_settings.h"

namespace vosk::cli {
namespace {

// Offered by the bash and zsh scripts until a command word has been typed. Fish() writes a line of
// its own for each of these because it adds a description, so an option added here has to be added
// there too.
const char* const kGlobalOptions[] = {"--prefix", "--game-folder", "--all",    "--stop-on-error",
                                      "--json",   "--help",        "--version"};

// The separator is added once `out` holds text, so an empty list gives an empty string and no
// separator trails at the end.
std::string Join(const std::vector<std::string>& words, const char* separator = " ") {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += separator;
    out += word;
  }
  return out;
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const Command& command : Commands()) names.push_back(command.name);
  return names;
}

// With `withEquals` a key comes out as "time_limit=", ready for its value to follow; without it,
// as the bare "time_limit".
std::vector<std::string> SettingKeys(bool withEquals) {
  std::vector<std::string> keys;
  for (const servercfg::ServerSetting& setting : servercfg::ServerSettingTable) {
    keys.push_back(std::string(setting.key) + (withEquals ? "=" : ""));
  }
  return keys;
}

// Entry names as the shell should offer them after "KEY=": spaces escaped for zsh and fish;
// bash quotes what it inserts itself.
std::vector<std::string> ListAssignments(bool escapeSpaces) {
  std::vector<std::string> words;
  for (const servercfg::ServerSetting& setting : servercfg::ServerSettingTable) {
    // Values are offered for this kind of setting alone; for the others completion stops at "KEY="
    // and the user types the rest.
    if (setting.kind != servercfg::SettingKind::kPositionList) continue;
    for (const char* entry : setting.entries) {
      std::string word = std::string(setting.key) + "=";
      for (const char* c = entry; *c; ++c) {
        if (*c == ' ' && escapeSpaces) word += '\\';
        word += *c;
      }
      words.push_back(word);
    }
  }
  return words;
}

// `escapeSpaces` reaches the assignments alone; the other lists are the same for each shell.
std::vector<std::string> Words(ArgKind kind, bool escapeSpaces) {
  switch (kind) {
    case ArgKind::kSettingKey:
      return SettingKeys(false);
    case ArgKind::kSettingAssignment: {
      // Both forms share one list: the bare "KEY=" words first, then "KEY=entry" for the settings
      // with entries. The bash script holds the second form back until '=' has been typed.
      std::vector<std::string> words = SettingKeys(true);
      for (const std::string& word : ListAssignments(escapeSpaces)) words.push_back(word);
      return words;
    }
    case ArgKind::kSlot:
      return {"1", "2", "3", "4", "5"};
    case ArgKind::kFile:
      return {"vosk.cfg", "voskplyr.sav"};
    case ArgKind::kPasswordKind:
      return {"game", "squad"};
    case ArgKind::kHistoryWord:
      return {"vosk.cfg", "voskplyr.sav", "show", "diff"};
    case ArgKind::kPresetAction:
      return {"save", "list", "show", "apply", "delete", "export", "import"};
    // A kind without a list here gives no words. When none of a command's kinds gives one, the zsh
    // and fish scripts leave out its argument part.
    default:
      return {};
  }
}

std::vector<std::string> OptionWords(const Command& command) {
  std::vector<std::string> words;
  for (const CommandOption& option : command.options)
    words.push_back(std::string("--") + option.name);
  words.push_back("--help");
  return words;
}

// `help` gets the command names whatever argument kinds it has in the table. For the others the
// words keep the order of the kinds, and the set drops repeats: kFile and kHistoryWord both give
// "vosk.cfg", so a command with both offers it once.
std::vector<std::string> ArgumentWords(const Command& command, bool escapeSpaces = true) {
  std::set<std::string> unique;
  std::vector<std::string> words;
  if (std::string_view(command.name) == "help") return CommandNames();
  for (ArgKind kind : command.args) {
    for (const std::string& word : Words(kind, escapeSpaces)) {
      if (unique.insert(word).second) words.push_back(word);
    }
  }
  return words;
}

std::string Bash() {
  // The joining loop undoes bash's split at '=': the words voskedit-cli, set, time_limit, =, 5
  // become voskedit-cli, set, time_limit=5, and `cword` is then 2. The second loop finds the
  // command by skipping options, together with the folder that follows --prefix or --game-folder.
  std::string out =
      "# bash completion for voskedit-cli\n"
      "_voskedit_cli() {\n"
      "  # Bash splits KEY=VALUE at '=' (COMP_WORDBREAKS): the words are joined again, so that\n"
      "  # the lists match whole words, and only the part after '=' is put back.\n"
      "  local cur prev i w cword=0\n"
      "  local -a words=()\n"
      "  for ((i = 0; i < ${#COMP_WORDS[@]} && i <= COMP_CWORD; i++)); do\n"
      "    w=${COMP_WORDS[i]}\n"
      "    if ((i > 1)) && [[ $w == = || ${COMP_WORDS[i-1]} == = ]]; then\n"
      "      words[${#words[@]}-1]+=$w\n"
      "    else\n"
      "      words+=(\"$w\")\n"
      "    fi\n"
      "  done\n"
      "  cword=$((${#words[@]} - 1))\n"
      "  cur=${words[cword]}\n"
      "  prev=${words[cword-1]}\n"
      "  case $prev in\n"
      "    --prefix|--game-folder) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
      "  esac\n"
      "  local i command=\n"
      "  for ((i = 1; i < cword; i++)); do\n"
      "    case ${words[i]} in\n"
      "      --prefix|--game-folder) ((i++)) ;;\n"
      "      -*) ;;\n"
      "      *) command=${words[i]}; break ;;\n"
      "    esac\n"
      "  done\n"
      "  if [[ -z $command ]]; then\n"
      "    COMPREPLY=($(compgen -W '" +
      Join(CommandNames()) + " " + Join({std::begin(kGlobalOptions), std::end(kGlobalOptions)}) +
      "' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  case $command in\n";
  for (const Command& command : Commands()) {
    out += "    " + std::string(command.name) + ")\n";
    // A word that starts with '-' is completed from the command's options, any other from its
    // argument words.
    out += "      if [[ $cur == -* ]]; then\n";
    out += "        COMPREPLY=($(compgen -W '" + Join(OptionWords(command)) + "' -- \"$cur\"))\n";
    out += "      else\n";
    // compgen -W splits its list at IFS. An entry may hold a space, so the argument words are
    // joined with newlines and split at newlines alone; the option list above keeps the default
    // IFS and is joined with spaces.
    out += "        local IFS=$'\\n'\n";
    // The words go in unescaped because the end of the function quotes each reply with printf %q.
    out += "        COMPREPLY=($(compgen -W '" + Join(ArgumentWords(command, false), "\n") +
           "' -- \"$cur\"))\n";
    out += "      fi ;;\n";
  }
  // While '=' is still missing, "KEY=entry" replies are dropped and "KEY=" stays; after it, the
  // bare "KEY=" is dropped. Where '=' is a word break bash replaces just the text behind it, so
  // "KEY=" is cut off the front of the reply. `nospace` keeps the cursor right after a "KEY=".
  out +=
      "  esac\n"
      "  # A key first (KEY=), its values once '=' is typed; each inserted as a typed word, a\n"
      "  # space in an entry quoted.\n"
      "  local -a replies=(\"${COMPREPLY[@]}\")\n"
      "  COMPREPLY=()\n"
      "  for w in \"${replies[@]}\"; do\n"
      "    if [[ $cur == *=* ]]; then\n"
      "      [[ $w == \"$cur\" && $w == *= ]] && continue\n"
      "      [[ $COMP_WORDBREAKS == *=* ]] && w=${w#\"${cur%=*}=\"}\n"
      "    elif [[ $w == *=?* && $w != -* ]]; then\n"
      "      continue\n"
      "    fi\n"
      "    printf -v 'COMPREPLY[${#COMPREPLY[@]}]' '%q' \"$w\"\n"
      "  done\n"
      "  [[ ${COMPREPLY-} == *= ]] && compopt -o nospace 2>/dev/null\n"
      "  return 0\n"
      "}\n"
      "complete -F _voskedit_cli voskedit-cli\n";
  return out;
}

std::string Zsh() {
  std::string out =
      "#compdef voskedit-cli\n"
      "# zsh completion for voskedit-cli\n"
      "_voskedit_cli() {\n"
      "  local -a commands\n"
      "  commands=(\n";
  for (const Command& command : Commands()) {
    std::string summary = command.summary;
    std::string escaped;
    for (char c : summary) {
      // A single-quoted shell word cannot hold a quote, so the word is closed, an escaped quote
      // added and the word opened again: it's becomes it'\''s. _describe splits name from summary
      // at a colon, so a colon in the summary is escaped.
      if (c == '\'')
        escaped += "'\\''";
      else if (c == ':')
        escaped += "\\:";
      else
        escaped += c;
    }
    out += "    '" + std::string(command.name) + ":" + escaped + "'\n";
  }
  // The scan for the command starts at 2 because zsh counts `words` from 1 and the program name
  // comes first; the bash script counts from 0 and starts at 1.
  out +=
      "  )\n"
      "  local i command=\n"
      "  for ((i = 2; i < CURRENT; i++)); do\n"
      "    case ${words[i]} in\n"
      "      --prefix|--game-folder) ((i++)) ;;\n"
      "      -*) ;;\n"
      "      *) command=${words[i]}; break ;;\n"
      "    esac\n"
      "  done\n"
      "  if [[ -z $command ]]; then\n"
      "    if [[ ${words[CURRENT-1]} == --prefix || ${words[CURRENT-1]} == --game-folder ]]; then\n"
      "      _files -/\n"
      "    elif [[ $PREFIX == -* ]]; then\n"
      "      compadd -- " +
      Join({std::begin(kGlobalOptions), std::end(kGlobalOptions)}) +
      "\n"
      "    else\n"
      "      _describe command commands\n"
      "    fi\n"
      "    return\n"
      "  fi\n"
      "  case $command in\n";
  for (const Command& command : Commands()) {
    out += "    " + std::string(command.name) + ")\n";
    out += "      if [[ $PREFIX == -* ]]; then compadd -- " + Join(OptionWords(command)) + "\n";
    const std::vector<std::string> words = ArgumentWords(command);
    if (!words.empty()) {
      // -Q makes compadd insert the words as they stand, which is why their spaces were escaped
      // beforehand. The single quotes keep those backslashes intact until compadd sees them.
      out += "      else compadd -Q -- ";
      for (const std::string& word : words) out += "'" + word + "' ";
      out += "\n";
    }
    out += "      fi ;;\n";
  }
  out +=
      "  esac\n"
      "}\n"
      "_voskedit_cli \"$@\"\n";
  return out;
}

// Text for inside a fish single-quoted word: a quote is escaped with a backslash.
std::string FishQuoted(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\'') out += '\\';
    out += c;
  }
  return out;
}

std::string Fish() {
  // -f turns file names off for the whole command; the --prefix and --game-folder lines turn them
  // on again for their own value with -F.
  std::string out = "# fish completion for voskedit-cli\ncomplete -c voskedit-cli -f\n";
  out += "complete -c voskedit-cli -l prefix -r -F -d 'use that Wine prefix'\n";
  out += "complete -c voskedit-cli -l game-folder -r -F -d 'use that folder as the game folder'\n";
  out += "complete -c voskedit-cli -l all -d 'every installation installs finds'\n";
  out +=
      "complete -c voskedit-cli -l stop-on-error -d 'with several installations: stop at the first "
      "that fails'\n";
  out += "complete -c voskedit-cli -l json -d 'print one JSON document'\n";
  out += "complete -c voskedit-cli -l help -s h -d 'show the help'\n";
  out += "complete -c voskedit-cli -l version -s V -d 'show the version'\n";
  const std::string names = Join(CommandNames());
  for (const Command& command : Commands()) {
    const std::string summary = FishQuoted(command.summary);
    // Command names are offered until one of them has been typed. From then on the lines whose
    // condition names that command apply.
    out += "complete -c voskedit-cli -n 'not __fish_seen_subcommand_from " + names + "' -a " +
           command.name + " -d '" + summary + "'\n";
    const std::string when = "-n '__fish_seen_subcommand_from " + std::string(command.name) + "'";
    for (const CommandOption& option : command.options) {
      const std::string help = FishQuoted(option.help);
      // -r tells fish that the option needs a value, so it is written just for options with an
      // argument in the table.
      out += "complete -c voskedit-cli " + when + " -l " + option.name +
             (option.argument ? " -r" : "") + " -d '" + help + "'\n";
    }
    const std::vector<std::string> words = ArgumentWords(command);
    if (!words.empty()) {
      // fish splits the -a string at spaces itself, so a space inside an entry must carry its
      // backslash, and ArgumentWords is called with its default of escaping.
      out += "complete -c voskedit-cli " + when + " -a '";
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) out += " ";
        out += words[i];
      }
      out += "'\n";
    }
  }
  return out;
}

}  // namespace

// The name is matched exactly, so "Bash" counts as unknown. An unknown shell throws nothing: the
// caller has to test for the empty string.
std::string CompletionScript(std::string_view shell) {
  if (shell == "bash") return Bash();
  if (shell == "zsh") return Zsh();
  if (shell == "fish") return Fish();
  return {};
}

}  // namespace vosk::cli

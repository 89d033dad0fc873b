// The window's command line:
//   voskedit [--prefix DIR | --game-folder DIR] [--choose] [--help] [--version]
// read before any window or display is needed, so --help and --version work anywhere.
#pragma once

#include <QString>
#include <QStringList>

#include "gamefolder/discovery.h"

namespace vosk {

// "3.1.0", the project's version.
QString ProgramVersion();

struct CommandLine {
  enum class Action { kStart, kHelp, kVersion, kUsageError };
  Action action = Action::kStart;
  // kStart: --prefix and --game-folder made absolute, --choose; winePrefix is left unset.
  ExplicitOptions options;
  // kHelp: the help; kVersion: "voskedit 3.1.0"; kUsageError: what was wrong and where to
  // look. Each ends with a line end.
  QString text;
};

inline constexpr int kUsageExitStatus = 2;

// `arguments` as the process got them, the program first. Needs no application object.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace vosk

// "Character Map" from the Options menu: the system's character map program, started beside
// the editor. How a program is found and started is passed in, so tests need no installed
// programs.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vosk {

struct CharMapLauncher {
  // Programs in order of preference: absolute paths or names looked up on the search path.
  QStringList candidates;
  // The program's full path, or an empty text when it is not installed.
  std::function<QString(const QString& candidate)> find;
  // Starts the program detached, without arguments; false when it could not be started.
  std::function<bool(const QString& program)> start;
};

// The launcher of this system: "C:\WINDOWS\CHARMAP.EXE" on Windows, elsewhere gucharmap,
// gnome-characters and kcharselect; QStandardPaths and QProcess::startDetached.
CharMapLauncher SystemCharMapLauncher();

// Starts the first candidate that is installed and starts. Returns an empty text on success,
// otherwise the message for the user naming every program tried.
QString RunCharacterMap(const CharMapLauncher& launcher);

}  // namespace vosk

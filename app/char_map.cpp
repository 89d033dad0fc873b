/*
 * Goes through a preference list of programs until one can be both found and started, and collects
 * a reason for each that fails. The list, the lookup and the start travel in one launcher value,
 * which is filled for the platform and then only read by the run.
 */
#include "app/char_map.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace vosk {

CharMapLauncher SystemCharMapLauncher() {
  CharMapLauncher launcher;
#ifdef Q_OS_WIN
  launcher.candidates = {QStringLiteral("C:\\WINDOWS\\CHARMAP.EXE")};
#else
  launcher.candidates = {QStringLiteral("gucharmap"), QStringLiteral("gnome-characters"),
                         QStringLiteral("kcharselect")};
#endif
  launcher.find = [](const QString& candidate) {
    const QFileInfo info(candidate);
    // A miss gives an empty text on both routes, which RunCharacterMap takes as not installed.
    if (info.isAbsolute()) return info.isFile() ? candidate : QString();
    return QStandardPaths::findExecutable(candidate);
  };
  launcher.start = [](const QString& program) {
    return QProcess::startDetached(program, QStringList());
  };
  return launcher;
}

QString RunCharacterMap(const CharMapLauncher& launcher) {
  QStringList tried;
  for (const QString& candidate : launcher.candidates) {
    const QString program = launcher.find ? launcher.find(candidate) : QString();
    if (program.isEmpty()) {
      tried << QStringLiteral("%1 (not installed)").arg(candidate);
      continue;
    }
    if (launcher.start && launcher.start(program)) return QString();
    tried << QStringLiteral("%1 (could not be started)").arg(program);
  }
  // Each pass either returns or adds an entry, so an empty list here means there were no
  // candidates.
  if (tried.isEmpty()) return QStringLiteral("No character map program is known on this system.");
  return QStringLiteral("No character map program could be started. Tried: %1.")
      .arg(tried.join(QStringLiteral(", ")));
}

}  // namespace vosk

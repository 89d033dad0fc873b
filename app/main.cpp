/*
 * Takes the program from its command line to the event loop. Help, version and usage errors print
 * their text and end the process before any Qt application exists; otherwise the application, its
 * style and the editor are set up in that order.
 */
#include <QApplication>
#include <cstdio>

#include "app/command_line.h"
#include "app/editor.h"
#include "app/look.h"
#include "app/platform_plugin.h"
#include "app/qt_dialogs.h"
#include "gamefolder/discovery.h"

int main(int argc, char** argv) {
  // Read before QApplication, which needs a display: --help and --version work without one.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const vosk::CommandLine line = vosk::ParseCommandLine(arguments);
  switch (line.action) {
    case vosk::CommandLine::Action::kHelp:
    case vosk::CommandLine::Action::kVersion:
      std::fputs(line.text.toLocal8Bit().constData(), stdout);
      return 0;
    case vosk::CommandLine::Action::kUsageError:
      std::fputs(line.text.toLocal8Bit().constData(), stderr);
      return vosk::kUsageExitStatus;
    case vosk::CommandLine::Action::kStart:
      break;
  }

  // Checked first because QApplication aborts the process when no platform plugin can be loaded.
  if (!vosk::PlatformPluginAvailable(argc, argv)) return 1;
  QApplication application(argc, argv);
  vosk::UseProgramStyle();
  QApplication::setApplicationName(QStringLiteral("VOSK Editor"));
  QApplication::setApplicationVersion(vosk::ProgramVersion());

  vosk::ExplicitOptions options = line.options;
  options.winePrefix = vosk::WinePrefixFromProcess();
  // Locals are destroyed in reverse order, so the dialogs outlive the editor they are handed to.
  vosk::QtDialogs dialogs;
  vosk::Editor editor(std::move(options), vosk::DiscoveryEnvironment::FromProcess(), dialogs);
  // Without a successful start the event loop is not entered; a hand-over still counts as success.
  if (!editor.Start()) return editor.handedOver() ? 0 : 1;
  return QApplication::exec();
}

// main() of every widget test: a QApplication on the offscreen platform unless the caller
// chose another, in the program's own style. Test discovery runs the program without the
// tests' environment, so the platform is picked here; a platform that cannot load ends the
// run at once (on Windows Qt would wait on a message box). The user's folders point into a
// temporary one, so that no test keeps history or a remembered choice in the real user's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "app/look.h"
#include "app/platform_plugin.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/state"))));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
#ifdef _WIN32
  qputenv("LOCALAPPDATA", QFile::encodeName(home.filePath(QStringLiteral("AppData/Local"))));
#endif
  const QString asked = vosk::RequestedPlatform(argc, argv).section(QLatin1Char(':'), 0, 0);
  if (!vosk::PlatformPluginAvailable(argc, argv)) return 1;
  QApplication application(argc, argv);
  if (QGuiApplication::platformName() != asked) {
    std::fprintf(stderr, "The widget tests asked for the %s platform and got %s\n",
                 qPrintable(asked), qPrintable(QGuiApplication::platformName()));
    return 1;
  }
  vosk::UseProgramStyle();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// main() of every widget test: a QApplication on the offscreen platform unless the caller
// chose another. Test discovery runs the program without the tests' environment, so the
// platform is picked here. The user's folders point into a temporary one, so that no test
// keeps history or a remembered choice in the real user's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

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
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

/*
 * Finds out, before any Qt application object exists, whether the platform plugin a run will ask
 * for can be found. PlatformPluginAvailable joins the steps: RequestedPlatform names the platform,
 * ProgramFolder gives a place to look, and MissingPlatformPlugin searches the linked-in plugins
 * and then the folders, returning an empty string at the first match. The order matters on
 * Windows, where RequestedPlatform may also set the environment variable that the QApplication
 * reads later.
 */
#include "app/platform_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QStaticPlugin>
#include <QStringList>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vosk {
namespace {

// Judges a plugin by its embedded metadata: the interface must be the platform one, whatever
// version follows the prefix, and one of its keys must equal the name in any letter case. A
// library that is no Qt plugin has empty metadata and fails the first test.
bool OffersPlatform(const QJsonObject& metaData, const QString& name) {
  if (!metaData.value(QStringLiteral("IID"))
           .toString()
           .startsWith(
               QStringLiteral("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface")))
    return false;
  const QJsonArray keys =
      metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
  for (const QJsonValue& key : keys) {
    if (key.toString().compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

QString MissingPlatformPlugin(const QString& platform, const QString& programFolder) {
  QStringList names;
  for (const QString& choice : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    // Options after the first colon are dropped, so "a:x=1;b" gives the names a and b, and finding
    // either one is enough.
    const QString name = choice.section(QLatin1Char(':'), 0, 0).trimmed();
    if (!name.isEmpty()) names << name;
  }
  if (names.isEmpty()) return {};

  for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) {
    for (const QString& name : names) {
      if (OffersPlatform(plugin.metaData(), name)) return {};
    }
  }
  // The folders Qt searches: QT_QPA_PLATFORM_PLUGIN_PATH, then platforms/ in each library
  // path (the program's folder, QT_PLUGIN_PATH, Qt's own plugin folder).
  QStringList folders;
  const QString pluginPath = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!pluginPath.isEmpty()) folders << pluginPath;
  QStringList libraryPaths = QCoreApplication::libraryPaths();
  if (!programFolder.isEmpty()) libraryPaths.prepend(programFolder);
  for (const QString& path : libraryPaths) folders << path + QStringLiteral("/platforms");
  folders.removeDuplicates();

  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files)) {
      if (!QLibrary::isLibrary(file.fileName())) continue;
      // Reading the metadata does not load the library, so none of its code runs here.
      const QJsonObject metaData = QPluginLoader(file.absoluteFilePath()).metaData();
      for (const QString& name : names) {
        if (OffersPlatform(metaData, name)) return {};
      }
    }
  }
  QStringList shown;
  for (const QString& folder : folders) shown << QDir::toNativeSeparators(folder);
  return QStringLiteral("No Qt platform plugin for \"%1\" was found in: %2\n")
      .arg(platform, shown.join(QStringLiteral(", ")));
}

QString ProgramFolder(const char* argv0) {
#ifdef _WIN32
  // argv[0] is what the caller typed; the module's own path is the one Qt uses.
  (void)argv0;
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  // A length equal to the buffer size means the path was cut off; like a failure it gives an empty
  // folder, which the search then leaves out.
  if (length == 0 || length >= sizeof path / sizeof path[0]) return {};
  return QFileInfo(QString::fromWCharArray(path, static_cast<int>(length))).absolutePath();
#else
  if (argv0 == nullptr) return {};
  return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
#endif
}

QString RequestedPlatform(int argc, char** argv) {
  // Stops before the last argument, since an option there has no value after it.
  for (int i = 1; i + 1 < argc; ++i) {
    const QByteArray option(argv[i]);
    if (option == "-platform" || option == "--platform") return QString::fromLocal8Bit(argv[i + 1]);
  }
#ifdef _WIN32
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "windows");
#endif
  return qEnvironmentVariable("QT_QPA_PLATFORM");
}

bool PlatformPluginAvailable(int argc, char** argv) {
  const QString missing = MissingPlatformPlugin(RequestedPlatform(argc, argv),
                                                ProgramFolder(argc > 0 ? argv[0] : nullptr));
  if (missing.isEmpty()) return true;
  std::fputs(missing.toLocal8Bit().constData(), stderr);
  return false;
}

}  // namespace vosk

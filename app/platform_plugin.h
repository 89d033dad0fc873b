// Where Qt finds no platform plugin it shows a message box on Windows (without a console) and
// waits for a click; a run that nobody watches must fail at once instead. Checked before the
// QApplication is made.
#pragma once

#include <QString>

namespace vosk {

// Empty when a platform plugin for `platform` (QT_QPA_PLATFORM's form: "name", "name:options"
// or alternatives "a;b") is linked in or found in `programFolder`/platforms or Qt's plugin
// folders; otherwise a message naming the platform and the folders searched. An empty
// `platform` (Qt's own default) is not checked.
QString MissingPlatformPlugin(const QString& platform, const QString& programFolder);

// The folder of the running program, before any QCoreApplication exists.
QString ProgramFolder(const char* argv0);

// The platform the QApplication will ask for: a -platform argument, else QT_QPA_PLATFORM
// (on Windows set to the Windows platform first, unless the caller chose one).
QString RequestedPlatform(int argc, char** argv);

// Before the QApplication: true when the requested platform can be loaded; otherwise says so
// on standard error and returns false.
bool PlatformPluginAvailable(int argc, char** argv);

}  // namespace vosk

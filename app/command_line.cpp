/*
 * Turns the argument list into one value that says what to do next: start, print the help or
 * version, or report a usage error. The parser first splits the arguments; help and version are
 * answered next, and only then are stray arguments, folders and the code page checked. The first
 * problem ends the parse, so a result carries at most one error. Nothing is printed here: the text
 * goes back to the caller.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vosk {
namespace {

const QString kProgram = QStringLiteral("voskedit");

#ifdef _WIN32
const QString kDescription = QStringLiteral(
    "Edits the server settings and player profiles of an installed Iron Marsh.\n"
    "The game is the one the registry names.");
#else
const QString kDescription = QStringLiteral(
    "Edits the server settings and player profiles of an installed Iron Marsh.\n"
    "Without options the game is looked for in $WINEPREFIX, else in ~/.wine and the Wine\n"
    "prefixes of Steam, Lutris, Bottles, Heroic and PlayOnLinux. When several hold it, the\n"
    "window asks which to use; when none does, it offers to choose the game folder. The\n"
    "answer is remembered, for voskedit-cli too.");
#endif

// Shared by all the error returns, so each message gets the same program name in front and the
// same hint to --help behind it. Callers pass the bare message without a line end.
CommandLine UsageError(const QString& message) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.text = kProgram + QStringLiteral(": ") + message + QStringLiteral("\nTry '") + kProgram +
              QStringLiteral(" --help'.\n");
  return line;
}

// A folder given on the command line, as the rest of the program keeps paths: absolute, so
// that it names the same folder (and the same history) from wherever the program starts.
std::string AbsoluteFolder(const QString& folder) {
  // The path is completed against the current folder and then tidied as text, without resolving
  // symbolic links. Started in /home/u, "../games/" becomes "/home/u/../games/" and then
  // "/home/games". The result is in the file system's byte encoding, not necessarily UTF-8.
  return QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())).toStdString();
}

}  // namespace

QString ProgramVersion() {
  return QStringLiteral(VOSK_VERSION);
}

CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(kDescription);
  const QCommandLineOption prefix(QStringLiteral("prefix"),
                                  QStringLiteral("Use the game of that Wine prefix alone."),
                                  QStringLiteral("DIR"));
  const QCommandLineOption gameFolder(
      QStringLiteral("game-folder"),
      QStringLiteral("Use that folder as the game folder, without a registry."),
      QStringLiteral("DIR"));
  const QCommandLineOption choose(
      QStringLiteral("choose"),
      QStringLiteral("Ask again which installation to use, and remember the answer."));
  const QCommandLineOption codePage(
      QStringLiteral("code-page"),
      QStringLiteral("The game's files are in code page N: 1250, 1251 or 1252 (default: the Wine "
                     "prefix's, else 1252)."),
      QStringLiteral("N"));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help."));
  const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")},
                                   QStringLiteral("Show the version."));
  parser.addOptions({prefix, gameFolder, codePage, choose, help, version});

  // parse() only reports a failure, whereas process() would print and exit by itself and needs an
  // application object. An unknown option therefore wins even over --help.
  if (!parser.parse(arguments)) return UsageError(parser.errorText());

  CommandLine line;
  // Tested before the other checks, so "--help extra" still shows the help instead of complaining
  // about the argument. With both options given, help wins over version.
  if (parser.isSet(help)) {
    // Qt's usage line names the program only once an application object exists.
    QString text = parser.helpText();
    // Only the first line is replaced: the text kept from Qt begins at its first line break, which
    // also ends the new usage line.
    text = QStringLiteral("Usage: ") + kProgram +
           QStringLiteral(" [--prefix DIR | --game-folder DIR] [--code-page N] [--choose]") +
           text.mid(text.indexOf(QLatin1Char('\n')));
    line.action = CommandLine::Action::kHelp;
    line.text = text;
    return line;
  }
  if (parser.isSet(version)) {
    line.action = CommandLine::Action::kVersion;
    line.text = kProgram + QStringLiteral(" ") + ProgramVersion() + QStringLiteral("\n");
    return line;
  }
  if (!parser.positionalArguments().isEmpty()) {
    return UsageError(QStringLiteral("unexpected argument '") +
                      parser.positionalArguments().constFirst() + QStringLiteral("'"));
  }
  // Both folder options follow the same rules. All values are fetched, because value() would
  // quietly return the last of several.
  for (const QCommandLineOption* folder : {&prefix, &gameFolder}) {
    const QStringList values = parser.values(*folder);
    const QString name = QStringLiteral("--") + folder->names().constFirst();
    if (values.size() > 1) return UsageError(name + QStringLiteral(" is given more than once"));
    // "--prefix=" counts as set but carries an empty value, so isSet alone would let it through.
    if (values.size() == 1 && values[0].isEmpty()) {
      return UsageError(name + QStringLiteral(" needs a folder"));
    }
  }
  if (parser.isSet(prefix) && parser.isSet(gameFolder)) {
    return UsageError(QStringLiteral("give at most one of --prefix and --game-folder"));
  }
#ifdef _WIN32
  if (parser.isSet(prefix)) {
    return UsageError(QStringLiteral("--prefix is for Wine; on Windows the registry is used"));
  }
#endif
  if (parser.isSet(prefix)) line.options.prefix = AbsoluteFolder(parser.value(prefix));
  if (parser.isSet(gameFolder)) line.options.gameFolder = AbsoluteFolder(parser.value(gameFolder));
  line.options.choose = parser.isSet(choose);
  if (parser.isSet(codePage)) {
    const QString value = parser.value(codePage);
    // Compared as text, so "01252" is refused too, and the toInt below cannot fail. When the
    // option is repeated, value() gives the last one, and only that one is checked.
    if (value != QStringLiteral("1250") && value != QStringLiteral("1251") &&
        value != QStringLiteral("1252")) {
      return UsageError(QStringLiteral("--code-page takes 1250, 1251 or 1252, not '") + value +
                        QStringLiteral("'"));
    }
#ifdef _WIN32
    return UsageError(QStringLiteral("--code-page is for Wine; Windows uses its own code page"));
#endif
    line.options.codePage = value.toInt();
  }
  return line;
}

}  // namespace vosk

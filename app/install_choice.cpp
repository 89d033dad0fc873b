#include "app/install_choice.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "app/dialogs.h"
#include "gamefolder/file_error.h"
#include "gamefolder/remembered_choice.h"

namespace vosk {
namespace {

// Kept for the next start; when that fails the user is told, and this start goes on.
void Remember(Dialogs& dialogs, const DiscoveryEnvironment& environment,
              const RememberedChoice& picked) {
  Guarded(dialogs,
          [&] { WriteRememberedChoice(RememberedChoicePath(environment.ConfigHome()), picked); });
}

// The not-found message as a question of the window: the home folder as "~", each place
// after its launcher's name, the lines as the dialogs take them.
QString NotFoundQuestion(const std::string& message, const std::string& home) {
  QString text = QString::fromUtf8(message);
  QString homeFolder = QFile::decodeName(home.c_str());
  while (homeFolder.endsWith(QLatin1Char('/'))) homeFolder.chop(1);
  if (!homeFolder.isEmpty()) {
    const QString start = QRegularExpression::escape(homeFolder);
    text.replace(QRegularExpression(QStringLiteral("(^|[\\s\"(])") + start + QStringLiteral("/"),
                                    QRegularExpression::MultilineOption),
                 QStringLiteral("\\1~/"));
  }
  // "  Steam (Flatpak)   ~/.var/..." lines up in a fixed font only.
  text.replace(QRegularExpression(QStringLiteral("^(  \\S.*?\\S) {2,}"),
                                  QRegularExpression::MultilineOption),
               QStringLiteral("\\1: "));
  return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// A folder the user picked holds the game's program or its settings file; anything else is
// most likely a slip, and the editor would create vosk.cfg there.
bool LooksLikeTheGame(const QString& folder) {
  return !QDir(folder)
              .entryList({QStringLiteral("vosk.exe"), QStringLiteral("vosk.cfg")}, QDir::Files)
              .isEmpty();
}

// The folder dialog, until a folder is taken; nullopt when the user gives up.
std::optional<QString> AskGameFolder(Dialogs& dialogs) {
  for (;;) {
    const std::optional<QString> folder =
        dialogs.ChooseFolder(QStringLiteral("Choose the Iron Marsh folder (it holds vosk.exe)"));
    if (!folder) return std::nullopt;
    if (LooksLikeTheGame(*folder)) return folder;
    const int answer = dialogs.Choose(
        QDir::toNativeSeparators(*folder) +
            QStringLiteral(" holds neither vosk.exe nor vosk.cfg, so it does not look like the "
                           "game folder of Iron Marsh.\r\n"
                           "Use It: edit the files there anyway (vosk.cfg is created).\r\n"
                           "Choose Another: pick another folder."),
        {kUseFolderButton, kChooseAnotherButton, kCancelButton});
    if (answer == 0) return folder;
    if (answer != 1) return std::nullopt;
  }
}

}  // namespace

namespace {

std::unique_ptr<Installation> Choose(const ExplicitOptions& options,
                                     const DiscoveryEnvironment& environment, Dialogs& dialogs) {
  try {
    const Choice choice = FindInstall(options, environment, /*interactive=*/true);
    if (choice.source == ChoiceSource::kAsk) {
      const std::vector<FoundInstall>& found = choice.discovery.found;
      const std::optional<int> row = dialogs.ChooseInstall(found);
      if (!row || *row < 0 || static_cast<std::size_t>(*row) >= found.size()) return nullptr;
      const RememberedChoice picked{RememberedChoice::Kind::kPrefix,
                                    found[static_cast<std::size_t>(*row)].prefix};
      Remember(dialogs, environment, picked);
      return MakeInstallation(picked);
    }
    if (choice.source == ChoiceSource::kNotFound) {
      const int answer = dialogs.Choose(
          NotFoundQuestion(choice.message, environment.home) +
              QStringLiteral("\r\n\r\nIf the game is elsewhere, choose its folder; the editor "
                             "remembers it."),
          {kChooseFolderButton, kCancelButton});
      if (answer != 0) return nullptr;
      const std::optional<QString> folder = AskGameFolder(dialogs);
      if (!folder) return nullptr;
      const RememberedChoice picked{RememberedChoice::Kind::kGameFolder,
                                    QFile::encodeName(QDir::cleanPath(*folder)).toStdString()};
      Remember(dialogs, environment, picked);
      return MakeInstallation(picked);
    }
    return MakeInstallation(choice);
  } catch (const Refusal& refusal) {  // a relative $WINEPREFIX
    dialogs.ShowMessage(QString::fromUtf8(refusal.what()));
    return nullptr;
  }
}

}  // namespace

std::unique_ptr<Installation> ChooseInstallation(const ExplicitOptions& options,
                                                 const DiscoveryEnvironment& environment,
                                                 Dialogs& dialogs) {
  std::unique_ptr<Installation> installation = Choose(options, environment, dialogs);
  if (installation && options.codePage) installation->UseCodePage(*options.codePage);
  return installation;
}

}  // namespace vosk

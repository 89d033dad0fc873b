/*
 * Puts the start notice together afresh on each call as one string; it only returns the text and
 * leaves showing it to the caller.
 */
#include "app/startup.h"

#include <QStringList>

#include "app/main_window.h"

namespace vosk {

QString StartupNotice() {
  const QString site = kSponsorAddress;
  // Each comma between entries ends a line of the notice; literals side by side inside one
  // QStringLiteral run on as the same line.
  const QStringList lines = {
      QStringLiteral("VOSK Editor is made by the VOSK Editor team for the players of Iron "
                     "Marsh, with the support of ") +
          site + QStringLiteral("."),
      QStringLiteral("All distribution rights are held by ") + site + QStringLiteral("."),
      QStringLiteral("This is Version 3 of VOSK Editor."),
      QStringLiteral("Backing up your Startup.htm file before using direct IP option is "
                     "recommended."),
      QStringLiteral("You'll find it in your Iron Marsh directory. Copy it to a seperate folder."),
      QStringLiteral("Thanks to our first contributor for the ideas and for all the time spent "
                     "on this project."),
      QStringLiteral("Thanks to our second contributor for help with the address encoding, and "
                     "to all the beta testers."),
      QStringLiteral("Please e-mail the author or the first contributor with problems or ideas."),
      QStringLiteral("Author: author@example.org"),
      QStringLiteral("First contributor: contributor@example.org, messenger number 100200300"),
      QStringLiteral("Please visit ") + site + QStringLiteral("."),
      site + QStringLiteral(" has news, contests and prizes for Iron Marsh and other games."),
  };
  // The separator goes between entries only, so twelve lines get eleven. QtDialogs::ShowMessage
  // turns each CR LF into LF before it shows a text.
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace vosk

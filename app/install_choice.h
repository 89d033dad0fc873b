// Which installation the window works on: the rules of gamefolder/discovery.h, with the user
// asked where they leave the choice open.
#pragma once

#include <QString>
#include <memory>

#include "gamefolder/discovery.h"
#include "gamefolder/installation.h"

namespace vosk {

class Dialogs;

// The explicit options alone when given; else the remembered choice, or the one installation
// found. Several found (or --choose): the user picks one from a list. None: the user is told
// where we looked and may choose the game folder instead. A pick is remembered under
// `environment`'s configuration folder, so the next start of the window and the command line
// use it. Returns null when the program should end: the user has been told why, or cancelled.
std::unique_ptr<Installation> ChooseInstallation(const ExplicitOptions& options,
                                                 const DiscoveryEnvironment& environment,
                                                 Dialogs& dialogs);

// The buttons of the questions ChooseInstallation asks.
inline const QString kChooseFolderButton = QStringLiteral("Choose Folder...");
inline const QString kUseFolderButton = QStringLiteral("Use It");
inline const QString kChooseAnotherButton = QStringLiteral("Choose Another");

}  // namespace vosk

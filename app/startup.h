// The start-up sequence, from finding the game to the opening animation.
#pragma once

#include <QString>

namespace vosk {

// The notice shown once at every start: twelve lines joined by CR LF, no line end after
// the last.
QString StartupNotice();

}  // namespace vosk

// The notice shown once at every start, after the game was found and vosk.cfg read (the
// sequence itself is Editor::Start).
#pragma once

#include <QString>

namespace vosk {

// The notice shown once at every start: twelve lines joined by CR LF, no line end after
// the last.
QString StartupNotice();

}  // namespace vosk

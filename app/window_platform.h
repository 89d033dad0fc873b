// What the window needs from the platform beyond what Qt offers everywhere: whether the
// program can place its window itself, and keeping the window out of the task bar.
#pragma once

#include <QString>

class QWidget;

namespace vosk {

// False where the compositor places every window (Wayland): there a hidden window comes back
// wherever the compositor likes, and a move by hand does nothing.
bool PlatformPlacesWindows();
// The same rule for a platform name as QGuiApplication::platformName() gives it.
bool PlatformPlacesWindows(const QString& platformName);

// Marks the top-level `window` as one the task bar leaves out, before it is mapped (call it
// before each show: window managers drop the mark when a window is withdrawn). On Windows a
// tool window is already out of the task bar; elsewhere without X11 this does nothing.
void KeepOutOfTaskBar(QWidget* window);

}  // namespace vosk

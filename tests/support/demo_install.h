// A demo installation written from scratch: a Wine-style prefix whose registry names the
// game folder "C:\Games\Iron Marsh", and that folder with a sample vosk.cfg, voskplyr.sav and
// Startup.htm. Used by scripts/demo and by tests that want a whole installation.
#pragma once

#include <string>

namespace vosk::testing {

inline constexpr const char* kDemoGameFolder = "C:\\Games\\Iron Marsh";

// The sample files, as bytes.
std::string DemoConfigText();
std::string DemoProfileBytes();  // 10,332 bytes, five named slots with macros
std::string DemoStartPage();

// Writes the prefix into `prefixDir` (created when missing): system.reg, dosdevices/c: ->
// ../drive_c, and drive_c/Games/Iron Marsh/ with the three files. Existing files are kept
// unless `overwrite` is set. Returns the game folder's host path.
std::string MakeDemoInstallation(const std::string& prefixDir, bool overwrite = false);

}  // namespace vosk::testing

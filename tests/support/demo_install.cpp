/*
 * Builds a complete sample installation on disk from texts and bytes held in the code.
 * MakeDemoInstallation lays out the prefix first, with its folders, drive link and registry text,
 * and then writes the three game files inside it. The sample functions take no input and give the
 * same bytes on each call, so a test can compare a file with them.
 */
#include "tests/support/demo_install.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vosk::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CRLF line ends as given on every platform. Without overwrite, an existing
// file is left alone and that counts as success.
void WriteFile(const fs::path& path, const std::string& bytes, bool overwrite) {
  if (!overwrite && fs::exists(path)) return;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Replaces as many bytes as the text has, so the length stays the same while the text fits. An
// offset past the end throws, and a text running over the end would make the buffer longer.
void Put(std::string& bytes, std::size_t offset, const std::string& text) {
  bytes.replace(offset, text.size(), text);
}

}  // namespace

// The spacing is uneven: mp_NoWeaponRecoil has no space before its equals sign, and
// mp_NoCharAbilities pushes its own further right, so a reader cannot rely on a fixed column.
std::string DemoConfigText() {
  return "// Iron Marsh dedicated server configuration\r\n"
         "// Lines starting with // are comments.\r\n"
         "\r\n"
         "game_name        = \"Marsh Rats\"\r\n"
         "game_password    = \"\"\r\n"
         "login_password   = \"letmein\"\r\n"
         "squad_password   = \"squad42\"\r\n"
         "blue_password    = \"blue1\"\r\n"
         "red_password     = \"red1\"\r\n"
         "yellow_password  = \"\"\r\n"
         "violet_password  = \"\"\r\n"
         "\r\n"
         "time_limit       = 30\r\n"
         "koth_limit       = 10\r\n"
         "max_kills        = 100\r\n"
         "startdelay       = 5\r\n"
         "timeout          = 10\r\n"
         "mp_numteams      = 2\r\n"
         "maxplayers       = 16\r\n"
         "mp_gametype      = 2\r\n"
         "replay           = 2\r\n"
         "crosshairs_color = 2\r\n"
         "mp_NoWeaponRecoil= 0\r\n"
         "mp_NoScopeDrift  = 1\r\n"
         "mp_NoCharAbilities = 0\r\n"
         "destroybuild     = 1\r\n"
         "\r\n"
         "// Not edited by the editor, kept as it is:\r\n"
         "server_port      = 17478\r\n";
}

std::string DemoProfileBytes() {
  // 12 header bytes and five slots of 2064 make 10332. The zero fill also ends each name and
  // macro, as Put copies no terminator.
  std::string bytes(10332, '\0');
  // A header of the game's own, and filler in the parts the editor never touches, so a
  // stray write shows up.
  Put(bytes, 0, "VOSKPLYR\x03\x00\x00\x00");
  const std::array<std::string, 5> names = {"Sarge", "Doc", "Hawkeye", "Rook", "Ghost"};
  const std::array<std::string, 10> macros = {
      "Cover me!",  "Enemy spotted", "Fall back!", "Hold this position", "Need a medic",
      "Flag taken", "Good game",     "Follow me",  "Regroup at base",    "Incoming!"};
  for (std::size_t slot = 0; slot < 5; ++slot) {
    // Slot 0 starts at 12 and slot 4 at 8268, which ends exactly at 10332.
    const std::size_t base = 12 + 2064 * slot;
    Put(bytes, base, names[slot]);
    for (std::size_t i = 20; i < 232; ++i) bytes[base + i] = static_cast<char>(0xA0 + slot);
    for (std::size_t m = 0; m < 10; ++m) {
      // The list is turned by one for each slot, so slot 1 begins with "Enemy spotted" and ends
      // with "Cover me!"; a mix-up of slots is visible.
      Put(bytes, base + 232 + 40 * m, macros[(m + slot) % 10]);
    }
    for (std::size_t i = 631; i < 2063; ++i) {
      // The value depends on position and slot, so moved bytes show as well: slot 0 has 65 at 631,
      // from 4417 cut to its low byte.
      bytes[base + i] = static_cast<char>((i * 7 + slot * 31) & 0xFF);
    }
    if (base + 2063 < bytes.size()) bytes[base + 2063] = '\x5A';
  }
  return bytes;
}

std::string DemoStartPage() {
  return "<HTML>\r\n<HEAD><TITLE>Iron Marsh</TITLE></HEAD>\r\n"
         "<BODY BGCOLOR=\"#1b2016\" TEXT=\"#d8d0b0\">\r\n"
         "<H1>Iron Marsh</H1>\r\n<P>Welcome, soldier. Choose a server to join.</P>\r\n"
         "</BODY>\r\n</HTML>\r\n";
}

std::string MakeDemoInstallation(const std::string& prefixDir, bool overwrite) {
  const fs::path prefix(prefixDir);
  fs::create_directories(prefix / "dosdevices");
  fs::create_directories(prefix / "drive_c");
  const fs::path link = prefix / "dosdevices" / "c:";
  // symlink_status looks at the link itself, so a dangling link counts as present and is not
  // created twice. The target is relative, which lets the prefix be moved.
  if (!fs::exists(fs::symlink_status(link))) fs::create_directory_symlink("../drive_c", link);

  // Backslashes are escaped twice, once for C++ and once for the registry format: four here are
  // two in the file and one in the path.
  WriteFile(prefix / "system.reg",
            "WINE REGISTRY Version 2\n"
            ";; All keys relative to \\\\Machine\n"
            "\n#arch=win64\n\n"
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1766300000\n"
            "#time=1dc7a0000000000\n"
            "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n"
            "\n"
            "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
            "Paths\\\\vosk.exe] 1766300000\n"
            "#time=1dc7a0000000000\n"
            "@=\"C:\\\\Games\\\\Iron Marsh\\\\vosk.exe\"\n"
            "\"Path\"=\"C:\\\\Games\\\\Iron Marsh\"\n",
            overwrite);
  // Must match the path in the registry text above, with drive_c standing for C:.
  const fs::path game = prefix / "drive_c" / "Games" / "Iron Marsh";
  WriteFile(game / "vosk.cfg", DemoConfigText(), overwrite);
  WriteFile(game / "voskplyr.sav", DemoProfileBytes(), overwrite);
  WriteFile(game / "Startup.htm", DemoStartPage(), overwrite);
  return game.string();
}

}  // namespace vosk::testing

// The server panel's Save as a whole process, as the window makes it: the load at the start,
// the time limit typed into its box, then Save with history on ($XDG_STATE_HOME). save_costs.sh
// times it against dd conv=fsync of the same file, and with SAVE_TIMES the Save alone: the
// time from the click to the end of Save, in nanoseconds, is added as a line to that file.
//   bench_window_save GAME_FOLDER TIME_LIMIT [SAVE_TIMES]
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>

#include "gamefolder/installation.h"
#include "session/session.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: bench_window_save GAME_FOLDER TIME_LIMIT [SAVE_TIMES]\n");
    return 2;
  }
  try {
    vosk::session::Session session(vosk::MakeFolderInstallation(argv[1]));
    session.Open();
    session.EnableHistory(vosk::session::DefaultStateFolder());
    vosk::servercfg::ShownSettings shown = session.LoadServerSettings();
    shown[vosk::servercfg::Setting::kTimeLimit].text = argv[2];
    shown[vosk::servercfg::Setting::kTimeLimit].edited = true;
    const auto start = std::chrono::steady_clock::now();
    const auto result = session.SaveServerSettings(shown, {});
    const auto took = std::chrono::steady_clock::now() - start;
    if (argc == 4) {
      std::ofstream(argv[3], std::ios::app)
          << std::chrono::duration_cast<std::chrono::nanoseconds>(took).count() << "\n";
    }
    return result.status == vosk::session::SaveStatus::kSaved ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_window_save: %s\n", error.what());
    return 1;
  }
}

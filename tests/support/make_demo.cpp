// make-demo-install PREFIX_DIR [--overwrite]: writes the demo installation for scripts/demo.
#include <iostream>
#include <string>

#include "tests/support/demo_install.h"

// Exits with 2 for wrong arguments and 3 when making the installation throws. Only the result goes
// to standard output; usage and errors go to standard error, so a script can capture it.
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--overwrite")) {
    std::cerr << "usage: make-demo-install PREFIX_DIR [--overwrite]\n";
    return 2;
  }
  try {
    std::cout << vosk::testing::MakeDemoInstallation(argv[1], argc == 3) << "\n";
  } catch (const std::exception& error) {
    std::cerr << "make-demo-install: " << error.what() << "\n";
    return 3;
  }
  return 0;
}

/*
 * Passes the command line and the three standard streams to RunCli and returns its result.
 */
#include <iostream>

#include "cli/cli.h"
#include "cli/terminal.h"

int main(int argc, char** argv) {
  const vosk::cli::ConsoleText console;
  return vosk::cli::RunCli(vosk::cli::CommandLineArguments(argc, argv), std::cin, std::cout,
                           std::cerr);
}

// The program's entry: the terminal is set up, the game runs, and the
// terminal is restored on every way out before a message or an exit code.
#include <cstdio>
#include <exception>
#include <string>

#include "console.h"
#include "mainloop.h"
#include "terminal.h"

int main(int argc, char** argv) {
  using namespace snm;
  if (!HaveTerminal()) {
    std::fprintf(stderr, "sinometer: standard input and output must be a terminal\n");
    return 1;
  }
  const std::string firstArgument = argc > 1 ? argv[1] : "";
  int code = 0;
  std::string message;
  {
    TerminalDisplay terminal;
    try {
      terminal.start();
      InstallDisplay(&terminal);
      ResetConsole();
      code = runProgram(firstArgument);
      PresentScreen();
    } catch (const ProgramExit& e) {
      code = e.code;
      message = e.message;
    } catch (const std::exception& e) {
      terminal.restore();
      std::fprintf(stderr, "sinometer: %s\n", e.what());
      throw;
    }
    InstallDisplay(nullptr);
    terminal.restore();
  }
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  return code;
}

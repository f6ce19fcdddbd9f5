// The program's entry in the browser: the same game as in a terminal, on the
// browser back end. A page has no system to return to: after the exit
// screen, or a stop with its run-time error line, the page offers another
// run and starts the program afresh.
#include <string>

#include "browser.h"
#include "browser_storage.h"
#include "colors.h"
#include "console.h"
#include "mainloop.h"
#include "printable.h"

namespace {

constexpr char PlayAgainText[] = "Press any key to play again";

void offerAnotherRun(const std::string& message) {
  using namespace snm;
  // Shown on the screen the program left (cleared in white after the exit
  // screen); a run-time error line follows the program's last row, as in a
  // terminal it follows the restored screen.
  SetBreakHandlerInstalled(true);  // Ctrl-C is a key here like any other
  if (!message.empty()) {
    ResetConsole();
    SetTextColor(LightGray);
    // Broken at blanks, so that no number or name is cut at the row's end;
    // a row short of the last column, which would move the cursor on.
    for (const std::string& line : wrappedAtBlanks(message, static_cast<size_t>(ScreenColumns - 1))) {
      WriteText(line);
      NewLine();
    }
    NewLine();
  }
  SetTextColor(White);
  WriteText(PlayAgainText);
  HideCursor();
  ReadKey();
  ShowCursor();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace snm;
  // The page's address may carry the argument: index.html?/notitle.
  const std::string firstArgument = argc > 1 ? argv[1] : "";
  // The one console, its back end and the folder's storage; the page keeps
  // them as long as it is open.
  static Console console;
  UseConsole(&console);
  static BrowserDisplay browser;
  static BrowserStorage storage;
  InstallOutput(&browser);
  InstallInput(&browser);
  std::string message;
  // The game runs only in its folder: a start that fails says why, and a
  // key tries it again.
  for (;;) {
    try {
      browser.start();
      break;
    } catch (const ProgramExit& e) {
      message = e.message;
      browser.runStopped(e.code, message);
    }
    offerAnotherRun(message);
  }
  // Stored from here on: the question files copied in at the start are not.
  UseFolderStorage(&storage);
  // The page's reset control has the game write its folder anew.
  browser.setFolderReset(resetGameFolder);
  // The page's question files are those it came with, while the saved games
  // stay from visit to visit: one made against other questions is set aside
  // before the first menu.
  FirstMenu firstMenu;
  firstMenu.noteSavedGamesAgainstTheList = true;
  for (;;) {
    const int code = runSession(firstArgument, message, firstMenu);
    if (!message.empty()) browser.runStopped(code, message);
    offerAnotherRun(message);
  }
}

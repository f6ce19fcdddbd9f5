// The emulated PC text screen and keyboard that every screen of the game
// draws on and reads from: the console's operations, a thin front over the
// one Console value that main owns.
//
// The parts: the screen model (screen_model.h: cells, cursor, current
// attribute, 25 or 50 rows, colour registers), which does no input or output
// of its own; the keyboard (keyboard.h: the queue, the scan code owed, the
// break); line input (line_input.h); number formatting (number_format.h).
// A back end gives the console two seams: a ConsoleOutput that shows the
// model, and a ConsoleInput that keys come from and through which the
// program waits (the terminal's in the program, the browser's in the page,
// the in-memory one in the tests). Before every wait (a key read, a delay,
// an intro frame) the model is handed to the output so that what was
// written is on screen first. The file services have a seam of their own
// (storage.h).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cp437.h"
#include "keyboard.h"
#include "number_format.h"
#include "program_exit.h"
#include "screen_model.h"

namespace snm {

struct Date {
  int year = 2000;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int dayOfWeek = 0;  // 0 = Sunday
};

// A key that the screen in front of the user takes, for an output that
// offers keys of its own to press (the browser's key row on a touch
// screen): what it is called (UTF-8) and the characters it types.
struct OfferedKey {
  std::string label;
  std::string typed;
  bool operator==(const OfferedKey&) const = default;
};

// Where the screen model is shown: what the user sees and hears.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  // Brings what the user sees up to date with the model.
  virtual void present(ScreenModel& screen) = 0;
  virtual void bell() {}
  // While on, leaving would lose a test in progress: an output whose window
  // can simply be closed (the browser's page) asks first.
  virtual void warnBeforeLeaving(bool /*on*/) {}
  // The keys the screen takes now (OfferKeys), told before a wait for a key
  // whenever they change: AnyKeyOffer where any key will do, none while a
  // line is typed.
  virtual void offerKeys(const std::vector<OfferedKey>& /*keys*/) {}
};

// Where keys come from, and the program's time: every wait (a key read, a
// delay, the pause after an intro frame) is a wait for input, so that what
// arrives meanwhile is taken at once however the wait came about.
class ConsoleInput {
 public:
  virtual ~ConsoleInput() = default;
  // Waits up to timeoutMs (-1: for ever) for keys and appends every whole key
  // that arrived to the queue. Returns whether any key was appended. A wake
  // ends the wait early, without keys.
  virtual bool pollKeys(int timeoutMs, std::deque<Key>& queue) = 0;
  // Ends a pollKeys that waits now, or the next one if none does. Safe from
  // any thread: another of the program's threads wakes the game this way.
  virtual void wake() {}
  virtual void delay(int ms) = 0;
  // Called after each intro frame has been presented: a terminal paces the
  // frames here, and returns once the next one is due or at once when a key
  // arrives.
  virtual void frameDone() {}
  // The local calendar date: both real back ends keep the machine's; the
  // in-memory one sets its own.
  virtual Date today();
  // The program's clock in milliseconds from some start, by which a wait
  // for another game's turn is timed: both real back ends keep the
  // machine's steady clock; the in-memory one counts the time its waits
  // were asked to take.
  virtual int64_t nowMs();
};

// The console: the screen model, the keyboard, the output they are shown
// through and the input keys come from, and the little state the operations
// keep. There is one, owned by main (in the tests, by the in-memory display)
// and made current with UseConsole; the operations below act on it, and
// nothing else reaches into it.
constexpr uint16_t VisibleCursorShape = 0x0607;
constexpr uint16_t HiddenCursorShape = 0xFFFF;
constexpr uint32_t RandomSeed = 0x5EED1E55u;

struct Console {
  ScreenModel screen;
  Keyboard keyboard;
  ConsoleOutput* output = nullptr;  // none: nothing is shown
  ConsoleInput* input = nullptr;    // none: no key arrives, no wait takes time
  uint16_t savedCursorShape = VisibleCursorShape;  // what HideCursor saved
  uint32_t randomState = RandomSeed;
  std::vector<OfferedKey> offer;    // the keys offered for the next key read
  bool offerMade = false;           // an offer stands for the next key read
  std::vector<OfferedKey> offerTold;  // what the output was last told
  bool offerToldOnce = false;
};

// Makes the console the one that the operations act on; nullptr for none
// (then no operation may be called but the two of the signal handlers).
void UseConsole(Console* console);

// The output and the input of the console in use; the console starts with
// neither, and the program or a test installs them before the first
// operation.
void InstallOutput(ConsoleOutput* output);
void InstallInput(ConsoleInput* input);

// Brings the output up to date now (done by every wait anyway).
void PresentScreen();
void PresentScreen(Console& console);

// Puts the console in its start-up state: 80 x 25, standard colour registers,
// blinking on, attribute 7, cleared screen, cursor at (1, 1) and shown, empty
// keyboard queue, no break handler, the random sequence from its start. The
// output and the input stay. Tests call it before each case.
void ResetConsole();

// --- Screen output -------------------------------------------------------
void ClearScreen();
void GotoXY(int column, int row);
int WhereX();
int WhereY();
void SetTextColor(int color);
void WriteText(const std::string& text, int width = 0);
void WriteChar(uint8_t ch, int width = 0);
void WriteNumber(int32_t value, int width = 0);
void WriteReal(double value, int width, int decimals);
void NewLine();

// --- Keyboard ---------------------------------------------------------------
uint8_t ReadKey();
std::string ReadLine(int maxLength);
// Waits up to ms (-1: as long as it takes; 0: not at all, only taking in
// what has arrived) for a key, showing the screen first when it waits; a
// wake of the input ends the wait early. True when a key is waiting to be
// read; it stays waiting.
bool WaitForKey(int ms);

// --- Waiting for something other than a key ----------------------------------
// Shows the screen and lets ms pass by the program's clock (NowMs), whatever
// arrives: the keys typed meanwhile are taken in and stay queued for the
// next read. True, at once, when a Ctrl-C (or Ctrl-Break) was among them,
// for a pause that it ends (the wait for another game's turn).
bool PauseKeepingKeys(int ms);
// Ends the program as Ctrl-C does without the program's handler: the queue
// emptied, "^C" on the normal screen, exit code 255.
[[noreturn]] void BreakProgram();

// A row's cells with the cursor's place and the current attribute, kept
// before a notice is written over the row and put back when it goes.
struct KeptRow {
  int row = 0;
  Cell cells[ScreenColumns];
  int cursorX = 1;
  int cursorY = 1;
  uint8_t attr = 7;
};
KeptRow KeepRow(int row);
void PutRowBack(const KeptRow& kept);

// --- The keys a screen takes --------------------------------------------------
// The keys the next key read takes, in the order an output offers them. The
// offer lasts for that one read, so a prompt that reads until it gets a key
// it takes offers its keys before each read. A key read without an offer
// takes any key (AnyKeyOffer); a line read offers none, the line being typed.
void OfferKeys(const std::vector<OfferedKey>& keys);
// What a key read without an offer offers: one key, which any key stands for.
std::vector<OfferedKey> AnyKeyOffer();

// --- Cursor -----------------------------------------------------------------
void HideCursor();
void ShowCursor();

// --- Time, randomness -------------------------------------------------------
void DelayMs(int ms);
Date GetDate();
// The program's clock (ConsoleInput::nowMs), in milliseconds.
int64_t NowMs();
// 0..n-1 from a fixed-seed generator: the same sequence at every program start.
int Random(int n);
void ResetRandom();

// --- Ctrl-Break -------------------------------------------------------------
// While the program's handler is installed, Ctrl-C (and Ctrl-Break) reads as
// the character 3 and an interrupt signal from outside is ignored. Without it,
// Ctrl-C at the next console operation writes "^C", ends the line and ends
// the program with exit code 255.
void SetBreakHandlerInstalled(bool installed);
bool BreakHandlerInstalled();
// Set from a signal handler: an interrupt arrived from outside. Both are
// safe in a signal handler, also while no console is in use.
void NoteInterruptSignal();

// --- Intro support ----------------------------------------------------------
// TextVideoMode (3): 80 x 25 colour text, cleared to blanks with attribute
// 7, standard registers and blinking. IntroVideoMode (64): the 8 x 8 font,
// 50 rows, the blanks stay.
void SetVideoMode(int mode);
void SetColorRegister(int index, uint8_t red, uint8_t green, uint8_t blue);
void SetBlinking(bool enabled);
// Direct writes into the attribute bytes of screen memory: count cells of
// row `row` from column `column` on (both counted from 0), their attributes
// taken from source every stride bytes (the intro's heat field is stored
// column by column).
void PokeAttributes(int row, int column, const uint8_t* source, int count, int stride = 1);
// Takes one whole waiting key (an extended key's two characters together)
// without waiting and drops it; false when none is waiting: a key pressed
// ends the intro, whichever it was.
bool DropWaitingKey();
// Presents the model as one intro frame and lets the input pace it.
void PresentFrame();
// The pace every back end gives the intro's frames: the rate at which the
// PC's colour text mode redraws its screen.
constexpr int IntroFramesPerSecond = 70;

// --- Leaving ---------------------------------------------------------------
// From a test's first question to the end of its results, leaving the
// program would lose it: the display asks first where it can (a page's
// reload or close).
void WarnBeforeLeaving(bool on);

}  // namespace snm

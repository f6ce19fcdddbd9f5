// The emulated PC text screen and keyboard that every screen of the game
// draws on and reads from: the console's operations, a thin front over the
// one Console value that main owns.
//
// The parts: the screen model (screen_model.h: cells, cursor, current
// attribute, 25 or 50 rows, colour registers), which does no input or output
// of its own; the keyboard (keyboard.h: the queue, ReadKey, the break); line
// input (line_input.h); number formatting (number_format.h). The model is
// shown through a Display: the terminal back end in the program, the
// in-memory display in the tests. Before every wait (a key read, a delay, an
// intro frame) the model is handed to the display so that what was written
// is on screen first.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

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

// How a file of the current directory changed, for Display::fileChanged.
enum class FileChange { Written, Deleted };

// Where the screen model is shown and where keys come from.
class Display {
 public:
  virtual ~Display() = default;
  // Brings what the user sees up to date with the model.
  virtual void present(ScreenModel& screen) = 0;
  // Waits up to timeoutMs (-1: for ever) for keys and appends every whole key
  // that arrived to the queue. Returns whether any key was appended.
  virtual bool pollKeys(int timeoutMs, std::deque<Key>& queue) = 0;
  virtual void bell() {}
  virtual void delay(int ms) = 0;
  // The local calendar date: both real back ends keep the machine's; the
  // in-memory display sets its own.
  virtual Date today();
  // Called after each intro frame has been presented: a terminal paces the
  // frames here, and returns once the next one is due or at once when a key
  // arrives.
  virtual void frameDone() {}
  // Called by the file services after a file of the current directory was
  // written whole or deleted. A back end whose folder lives in other storage
  // (the browser's) stores it here, and stops the program with the write
  // error when that storage refuses a written file.
  virtual void fileChanged(const std::string& /*name*/, FileChange /*change*/) {}
};

// The console: the screen model, the keyboard, the display they are shown
// through and the little state the operations keep. There is one, owned by
// main (in the tests, by the in-memory display) and made current with
// UseConsole; the operations below act on it, and nothing else reaches into
// it.
constexpr uint16_t VisibleCursorShape = 0x0607;
constexpr uint16_t HiddenCursorShape = 0xFFFF;
constexpr uint32_t RandomSeed = 0x5EED1E55u;

struct Console {
  ScreenModel screen;
  Keyboard keyboard;
  Display* display = nullptr;  // none: nothing is shown, no key arrives
  uint16_t savedCursorShape = VisibleCursorShape;  // what HideCursor saved
  uint32_t randomState = RandomSeed;
};

// Makes the console the one that the operations act on; nullptr for none
// (then no operation may be called but the two of the signal handlers).
void UseConsole(Console* console);

// The display of the console in use; the console starts with none and the
// program or a test installs one before the first operation.
void InstallDisplay(Display* display);
Display* CurrentDisplay();

// Brings the display up to date now (done by every wait anyway).
void PresentScreen();
void PresentScreen(Console& console);

// Puts the console in its start-up state: 80 x 25, standard colour registers,
// blinking on, attribute 7, cleared screen, cursor at (1, 1) and shown, empty
// keyboard queue, no break handler, the random sequence from its start. The
// display stays. Tests call it before each case.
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

// --- Cursor -----------------------------------------------------------------
void HideCursor();
void ShowCursor();

// --- Time, randomness -------------------------------------------------------
void DelayMs(int ms);
Date GetDate();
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
// 3: 80 x 25 colour text, cleared to blanks with attribute 7, standard
// registers and blinking. 64: the 8 x 8 font, 50 rows, the blanks stay.
void SetVideoMode(int mode);
void SetColorRegister(int index, uint8_t red, uint8_t green, uint8_t blue);
void SetBlinking(bool enabled);
// Direct writes into the attribute bytes of screen memory: count cells of
// row `row` from column `column` on (both counted from 0), their attributes
// taken from source every stride bytes (the intro's heat field is stored
// column by column).
void PokeAttributes(int row, int column, const uint8_t* source, int count, int stride = 1);
// Takes one whole waiting key (an extended key's two characters together)
// without waiting and discards it; false when none is waiting.
bool IntroKeyPressed();
// Presents the model as one intro frame and lets the display pace it.
void PresentFrame();
// The pace every display gives the intro's frames: the rate at which the
// PC's colour text mode redraws its screen.
constexpr int IntroFramesPerSecond = 70;

}  // namespace snm

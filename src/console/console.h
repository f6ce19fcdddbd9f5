// The emulated PC text screen and keyboard that every screen of the game
// draws on and reads from.
//
// The screen model (cells, cursor, current attribute, 25 or 50 rows, colour
// registers) does no input or output of its own. It is shown through a
// Display: the terminal back end in the program, the in-memory display in the
// tests. Before every wait (a key read, a delay, an intro frame) the model is
// handed to the display so that what was written is on screen first.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace snm {

constexpr int ScreenColumns = 80;
constexpr int NormalRows = 25;
constexpr int IntroRows = 50;

// One cell of the PC text screen: a code page 437 byte and its attribute
// (foreground in bits 0..3, background in bits 4..6, bit 7 blink or, with
// blinking switched off, the background's bright bit).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

struct ScreenModel {
  int rows = NormalRows;  // 25, or 50 in the intro's mode
  Cell cells[IntroRows][ScreenColumns];
  int cursorX = 1;  // 1-based column
  int cursorY = 1;  // 1-based row
  bool cursorVisible = true;
  uint8_t attr = 7;  // the current attribute
  bool blinkEnabled = true;
  // The VGA's colour registers, 6-bit red, green, blue.
  uint8_t registers[256][3] = {};
  // Rows the whole screen scrolled up since the display last took the model;
  // a display may scroll the terminal instead of redrawing. The display
  // resets it.
  int pendingScroll = 0;
  // Set by operations that change the registers, the mode or blinking: every
  // cell's colour may have changed. The display resets it.
  bool colorsChanged = true;
};

// The register that a text colour 0..15 is shown through, as in the standard
// colour text mode: 0..5 and 7 to themselves, 6 to 20, 8..15 to 56..63.
int ColorRegister(int textColor);

// A key as the keyboard delivers it: a character, or for a key without a
// character (scan != 0 and ch == 0) the two characters 0 and the scan code.
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool extended() const { return ch == 0; }
  bool operator==(const Key&) const = default;
};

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
  virtual Date today() = 0;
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

// The display in use; the console starts with none and the program or a test
// installs one before the first operation.
void InstallDisplay(Display* display);
Display* CurrentDisplay();

// The model itself, for the display, the intro's direct attribute writes and
// the tests. Reached inline: the intro writes thousands of cells a frame
// through it.
extern ScreenModel screenModel;
inline ScreenModel& Screen() { return screenModel; }

// Brings the display up to date now (done by every wait anyway).
void PresentScreen();

// Puts the console in its start-up state: 80 x 25, standard colour registers,
// blinking on, attribute 7, cleared screen, cursor at (1, 1) and shown, empty
// keyboard queue. Tests call it before each case.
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

// The text WriteReal writes: the exact binary value cut after the last digit
// shown and rounded half up from the dropped remainder, so 57.125 gives
// "57.13" (printf's "%.2f" would give 57.12).
std::string FormatReal(double value, int width, int decimals);

// --- Keyboard ---------------------------------------------------------------
uint8_t ReadKey();
std::string ReadLine(int maxLength);
uint8_t UpperCase(uint8_t ch);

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
// Set from a signal handler: an interrupt arrived from outside.
void NoteInterruptSignal();

// --- Intro support ----------------------------------------------------------
// 3: 80 x 25 colour text, cleared to blanks with attribute 7, standard
// registers and blinking. 64: the 8 x 8 font, 50 rows, the blanks stay.
void SetVideoMode(int mode);
void SetColorRegister(int index, uint8_t red, uint8_t green, uint8_t blue);
void SetBlinking(bool enabled);
// Direct write into the attribute byte of screen cell (row, column), both
// counted from 0 as in screen memory.
inline void PokeAttribute(int row, int column, uint8_t attr) {
  Screen().cells[row][column].attr = attr;
}
// Takes one whole waiting key (an extended key's two characters together)
// without waiting and discards it; false when none is waiting.
bool IntroKeyPressed();
// Presents the model as one intro frame and lets the display pace it.
void PresentFrame();
// The pace every display gives the intro's frames: the rate at which the
// PC's colour text mode redraws its screen.
constexpr int IntroFramesPerSecond = 70;

// --- Ending the program -----------------------------------------------------
// Thrown to end the program with an exit code; main restores the terminal,
// prints the message (if any) on the normal screen and exits with the code.
struct ProgramExit {
  int code;
  std::string message;
};

}  // namespace snm

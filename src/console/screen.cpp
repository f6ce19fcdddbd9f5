// The screen model and the console operations over it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "console.h"
#include "keys.h"

namespace snm {

ScreenModel screenModel;

namespace {

ScreenModel& g_screen = screenModel;
Display* g_display = nullptr;
std::deque<Key> g_keys;
// The scan code still owed by ReadKey after it returned the 0 of an extended
// key.
bool g_scanPending = false;
uint8_t g_pendingScan = 0;

constexpr uint16_t VisibleCursorShape = 0x0607;
constexpr uint16_t HiddenCursorShape = 0xFFFF;
uint16_t g_savedCursorShape = VisibleCursorShape;

bool g_breakInstalled = false;
std::atomic<bool> g_interruptSignal{false};

uint32_t g_randomState = 0;
constexpr uint32_t RandomSeed = 0x5EED1E55u;

void SetStandardRegisters() {
  // The 64 colours of the standard text mode: bits 0..2 add two thirds of
  // blue, green, red; bits 3..5 one third.
  for (int r = 0; r < 256; ++r) {
    int v = r & 63;
    g_screen.registers[r][0] = static_cast<uint8_t>(((v >> 2) & 1) * 42 + ((v >> 5) & 1) * 21);
    g_screen.registers[r][1] = static_cast<uint8_t>(((v >> 1) & 1) * 42 + ((v >> 4) & 1) * 21);
    g_screen.registers[r][2] = static_cast<uint8_t>((v & 1) * 42 + ((v >> 3) & 1) * 21);
  }
  g_screen.colorsChanged = true;
}

void FillRows(int from, int to, uint8_t attr) {
  for (int r = from; r < to; ++r)
    for (int c = 0; c < ScreenColumns; ++c) g_screen.cells[r][c] = Cell{' ', attr};
}

void ScrollUp() {
  for (int r = 1; r < g_screen.rows; ++r)
    for (int c = 0; c < ScreenColumns; ++c) g_screen.cells[r - 1][c] = g_screen.cells[r][c];
  // The new bottom row is blank in the current attribute, as the PC's
  // scroll fills it.
  FillRows(g_screen.rows - 1, g_screen.rows, g_screen.attr);
  ++g_screen.pendingScroll;
}

void LineDown() {
  if (g_screen.cursorY >= g_screen.rows)
    ScrollUp();
  else
    ++g_screen.cursorY;
}

// Ctrl-Break without the program's handler: "^C", a line end, exit 255.
// They are written once the terminal is restored, on the screen the player
// goes back to: the alternate screen is thrown away.
[[noreturn]] void BreakExit() {
  g_keys.clear();
  g_scanPending = false;
  throw ProgramExit{255, "^C"};
}

void CheckBreak() {
  if (g_breakInstalled) {
    g_interruptSignal.store(false);
    return;
  }
  if (g_interruptSignal.exchange(false)) BreakExit();
  for (const Key& k : g_keys)
    if (k.ch == KeyCtrlC) BreakExit();
}

// Waits until at least one key is queued.
void WaitForKey() {
  CheckBreak();
  while (g_keys.empty()) {
    PresentScreen();
    if (g_display) g_display->pollKeys(-1, g_keys);
    CheckBreak();
  }
}

Key NextWholeKey() {
  if (g_scanPending) {
    g_scanPending = false;
    return Key{g_pendingScan, 0};
  }
  WaitForKey();
  Key k = g_keys.front();
  g_keys.pop_front();
  return k;
}

void PutChar(uint8_t ch) {
  switch (ch) {
    case 7:
      if (g_display) g_display->bell();
      return;
    case 8:
      if (g_screen.cursorX > 1) --g_screen.cursorX;
      return;
    case 10:
      LineDown();
      return;
    case 13:
      g_screen.cursorX = 1;
      return;
    default:
      break;
  }
  g_screen.cells[g_screen.cursorY - 1][g_screen.cursorX - 1] = Cell{ch, g_screen.attr};
  if (++g_screen.cursorX > ScreenColumns) {
    g_screen.cursorX = 1;
    LineDown();
  }
}

// Erases the character typed last at a line input, also when the typing
// wrapped onto the next row: the cursor steps back to column 80 of the row
// above.
void EraseTypedCharacter() {
  if (g_screen.cursorX > 1) {
    --g_screen.cursorX;
  } else if (g_screen.cursorY > 1) {
    g_screen.cursorX = ScreenColumns;
    --g_screen.cursorY;
  }
  g_screen.cells[g_screen.cursorY - 1][g_screen.cursorX - 1] = Cell{' ', g_screen.attr};
}

void PutBlanks(int count) {
  for (int i = 0; i < count; ++i) PutChar(' ');
}

}  // namespace

int ColorRegister(int textColor) {
  textColor &= 15;
  if (textColor == 6) return 20;
  if (textColor >= 8) return 56 + (textColor - 8);
  return textColor;
}

void InstallDisplay(Display* display) { g_display = display; }
Display* CurrentDisplay() { return g_display; }

void PresentScreen() {
  if (g_display) g_display->present(g_screen);
}

void ResetConsole() {
  g_screen.rows = NormalRows;
  g_screen.attr = 7;
  g_screen.blinkEnabled = true;
  FillRows(0, IntroRows, 7);
  g_screen.cursorX = 1;
  g_screen.cursorY = 1;
  g_screen.cursorVisible = true;
  g_screen.pendingScroll = 0;
  SetStandardRegisters();
  g_keys.clear();
  g_scanPending = false;
  g_savedCursorShape = VisibleCursorShape;
  g_breakInstalled = false;
  g_interruptSignal.store(false);
  ResetRandom();
}

// --- Screen output -------------------------------------------------------

void ClearScreen() {
  CheckBreak();
  FillRows(0, g_screen.rows, g_screen.attr);
  g_screen.pendingScroll = 0;
  g_screen.cursorX = 1;
  g_screen.cursorY = 1;
}

void GotoXY(int column, int row) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > g_screen.rows) return;
  g_screen.cursorX = column;
  g_screen.cursorY = row;
}

int WhereX() { return g_screen.cursorX; }
int WhereY() { return g_screen.cursorY; }

void SetTextColor(int color) {
  color &= 0xFF;
  int foreground = color & 15;
  bool blink = color >= 16;
  g_screen.attr = static_cast<uint8_t>(foreground | (blink ? 0x80 : 0));
}

void WriteText(const std::string& text, int width) {
  CheckBreak();
  PutBlanks(width - static_cast<int>(text.size()));
  for (char c : text) PutChar(static_cast<uint8_t>(c));
}

void WriteChar(uint8_t ch, int width) {
  CheckBreak();
  PutBlanks(width - 1);
  PutChar(ch);
}

void WriteNumber(int32_t value, int width) {
  WriteText(std::to_string(value), width);
}

std::string FormatReal(double value, int width, int decimals) {
  // Within the exact expansion printed below.
  decimals = std::clamp(decimals, 0, 1000);
  std::string text;
  if (!std::isfinite(value)) {
    text = std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  } else {
    // The exact decimal expansion of the binary value (every double has one
    // of at most 1074 decimals), cut after the last digit shown and rounded
    // half up from the first digit dropped.
    double magnitude = std::fabs(value);
    std::vector<char> buffer(1500);
    std::snprintf(buffer.data(), buffer.size(), "%.1100f", magnitude);
    std::string exact(buffer.data());
    size_t point = exact.find('.');
    std::string digits = exact.substr(0, point) + exact.substr(point + 1, decimals);
    bool roundUp = exact[point + 1 + decimals] >= '5';
    if (roundUp) {
      int i = static_cast<int>(digits.size()) - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0)
        ++digits[i];
      else
        digits.insert(digits.begin(), '1');
    }
    size_t integerDigits = digits.size() - decimals;
    if (value < 0) text.push_back('-');
    text.append(digits, 0, integerDigits);
    if (decimals > 0) {
      text.push_back('.');
      text.append(digits, integerDigits, std::string::npos);
    }
  }
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

void WriteReal(double value, int width, int decimals) {
  WriteText(FormatReal(value, width, decimals));
}

void NewLine() {
  CheckBreak();
  g_screen.cursorX = 1;
  LineDown();
}

// --- Keyboard ---------------------------------------------------------------

uint8_t ReadKey() {
  if (g_scanPending) {
    g_scanPending = false;
    return g_pendingScan;
  }
  WaitForKey();
  Key k = g_keys.front();
  g_keys.pop_front();
  if (k.extended()) {
    g_scanPending = true;
    g_pendingScan = k.scan;
  }
  return k.ch;
}

std::string ReadLine(int maxLength) {
  // At most 126 characters are held, as the system's line input allows.
  constexpr size_t MaxHeld = 126;
  std::string line;
  for (;;) {
    Key k = NextWholeKey();
    if (k.extended()) continue;  // cursor and function keys do not edit here
    if (k.ch == KeyEnter) break;
    if (k.ch == KeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        EraseTypedCharacter();
      }
    } else if (k.ch == KeyEscape) {
      while (!line.empty()) {
        line.pop_back();
        EraseTypedCharacter();
      }
    } else if (k.ch >= 32) {
      if (line.size() < MaxHeld) {
        line.push_back(static_cast<char>(k.ch));
        PutChar(k.ch);
      }
    }
  }
  NewLine();
  if (maxLength >= 0 && line.size() > static_cast<size_t>(maxLength)) line.resize(maxLength);
  return line;
}

uint8_t UpperCase(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch - 'a' + 'A');
  return ch;
}

// --- Cursor -----------------------------------------------------------------

void HideCursor() {
  g_savedCursorShape = g_screen.cursorVisible ? VisibleCursorShape : HiddenCursorShape;
  g_screen.cursorVisible = false;
}

void ShowCursor() { g_screen.cursorVisible = g_savedCursorShape != HiddenCursorShape; }

// --- Time, randomness -------------------------------------------------------

void DelayMs(int ms) {
  CheckBreak();
  PresentScreen();
  if (g_display) g_display->delay(ms);
}

Date GetDate() { return g_display ? g_display->today() : Date{}; }

void ResetRandom() { g_randomState = RandomSeed; }

int Random(int n) {
  // xorshift32: fast, and the same sequence at every start.
  uint32_t x = g_randomState;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  g_randomState = x;
  if (n <= 0) return 0;
  return static_cast<int>((static_cast<uint64_t>(x) * static_cast<uint32_t>(n)) >> 32);
}

// --- Ctrl-Break -------------------------------------------------------------

void SetBreakHandlerInstalled(bool installed) { g_breakInstalled = installed; }
bool BreakHandlerInstalled() { return g_breakInstalled; }
void NoteInterruptSignal() { g_interruptSignal.store(true); }

// --- Intro support ----------------------------------------------------------

void SetVideoMode(int mode) {
  if (mode == 64) {
    // The 8 x 8 font: the same screen memory shows 50 rows; the rows that
    // come into view are blank.
    if (g_screen.rows != IntroRows) FillRows(NormalRows, IntroRows, 7);
    g_screen.rows = IntroRows;
  } else {
    g_screen.rows = NormalRows;
    FillRows(0, IntroRows, 7);
    g_screen.cursorX = 1;
    g_screen.cursorY = 1;
    g_screen.blinkEnabled = true;
    SetStandardRegisters();
  }
  g_screen.pendingScroll = 0;
  g_screen.colorsChanged = true;
}

void SetColorRegister(int index, uint8_t red, uint8_t green, uint8_t blue) {
  index &= 255;
  g_screen.registers[index][0] = red & 63;
  g_screen.registers[index][1] = green & 63;
  g_screen.registers[index][2] = blue & 63;
  g_screen.colorsChanged = true;
}

void SetBlinking(bool enabled) {
  g_screen.blinkEnabled = enabled;
  g_screen.colorsChanged = true;
}

bool IntroKeyPressed() {
  CheckBreak();
  if (g_scanPending) {
    g_scanPending = false;
    return true;
  }
  if (g_keys.empty() && g_display) g_display->pollKeys(0, g_keys);
  CheckBreak();
  if (g_keys.empty()) return false;
  g_keys.pop_front();
  return true;
}

void PresentFrame() {
  PresentScreen();
  if (g_display) g_display->frameDone();
}

}  // namespace snm

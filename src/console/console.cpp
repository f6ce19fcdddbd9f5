// The console's operations: each acts on the console in use, through the
// rules of its parts (screen model, keyboard, line input, number format).
// The waits for keys are here, where the input is: the keyboard's and the
// line input's rules only take keys that have arrived.
#include "console.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "cp437.h"
#include "keys.h"
#include "line_input.h"

namespace snm {

namespace {

// The console that main owns. Atomic, since the terminal's signal handlers
// read it too.
std::atomic<Console*> g_console{nullptr};

Console& Current() { return *g_console.load(std::memory_order_relaxed); }

void PutBlanks(ScreenModel& screen, int count) {
  for (int i = 0; i < count; ++i) PutChar(screen, ' ');
}

// A write's characters: the bell goes to the output, the rest to the model.
void Put(Console& console, uint8_t ch) {
  if (ch == 7) {
    if (console.output) console.output->bell();
    return;
  }
  PutChar(console.screen, ch);
}

// Tells the output which keys the wait about to begin takes, when that
// changed since it was last told.
void TellOffer(Console& console) {
  const std::vector<OfferedKey> offer = console.offerMade ? console.offer : AnyKeyOffer();
  if (console.offerToldOnce && offer == console.offerTold) return;
  console.offerTold = offer;
  console.offerToldOnce = true;
  if (console.output) console.output->offerKeys(offer);
}

// The one wait for a key (WaitForKey in console.h).
bool WaitForKey(Console& console, int ms) {
  Keyboard& keyboard = console.keyboard;
  CheckBreak(keyboard);
  if (KeyReady(keyboard)) return true;
  if (ms != 0) {
    TellOffer(console);
    PresentScreen(console);
  }
  if (console.input) console.input->pollKeys(ms, keyboard.queue);
  CheckBreak(keyboard);
  return KeyReady(keyboard);
}

// The next key whole: an extended key's 0 and scan code together.
Key NextWholeKey(Console& console) {
  if (!console.keyboard.scanPending)
    while (!WaitForKey(console, -1)) {
    }
  return TakeWholeKey(console.keyboard);
}

uint8_t ReadKey(Console& console) {
  if (!console.keyboard.scanPending)
    while (!WaitForKey(console, -1)) {
    }
  const uint8_t key = TakeKeyByte(console.keyboard);
  console.offerMade = false;
  return key;
}

std::string ReadLine(Console& console, int maxLength) {
  std::string line;
  // No keys to offer: the line is typed.
  console.offer.clear();
  console.offerMade = true;
  while (!TypeIntoLine(line, console.screen, NextWholeKey(console))) {
  }
  console.offerMade = false;
  CheckBreak(console.keyboard);
  NewLine(console.screen);
  if (maxLength >= 0 && line.size() > static_cast<size_t>(maxLength)) line.resize(maxLength);
  return line;
}


bool ActsInsteadOfShowing(uint8_t ch) { return ch == 7 || ch == 8 || ch == 10 || ch == 13; }

// A whole write's characters. The shown ones are stored a row's run at a
// time with the cursor held in a local: a cell is bytes, and a byte store may
// alias the cursor's fields, so the compiler would otherwise reload and store
// the cursor at every character.
void PutAll(Console& console, const std::string& text) {
  ScreenModel& screen = console.screen;
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    uint8_t ch = static_cast<uint8_t>(text[i]);
    if (ActsInsteadOfShowing(ch)) {
      Put(console, ch);
      ++i;
      continue;
    }
    Cell* row = screen.cells[screen.cursorY - 1];
    const uint8_t attr = screen.attr;
    int x = screen.cursorX;
    while (x <= ScreenColumns && i < size) {
      ch = static_cast<uint8_t>(text[i]);
      if (ActsInsteadOfShowing(ch)) break;
      row[x - 1] = Cell{ch, attr};
      ++x;
      ++i;
    }
    if (x > ScreenColumns) {
      screen.cursorX = 1;
      LineDown(screen);
    } else {
      screen.cursorX = x;
    }
  }
}

}  // namespace

void UseConsole(Console* console) { g_console.store(console); }

void InstallOutput(ConsoleOutput* output) { Current().output = output; }

void InstallInput(ConsoleInput* input) { Current().input = input; }

int64_t ConsoleInput::nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Date ConsoleInput::today() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

void PresentScreen(Console& console) {
  if (console.output) console.output->present(console.screen);
}

void PresentScreen() { PresentScreen(Current()); }

void WarnBeforeLeaving(bool on) {
  Console& console = Current();
  if (console.output) console.output->warnBeforeLeaving(on);
}

void ResetConsole() {
  Console& console = Current();
  ResetScreen(console.screen);
  ResetKeyboard(console.keyboard);
  console.savedCursorShape = VisibleCursorShape;
  console.randomState = RandomSeed;
  console.offerMade = false;
}

// --- The keys a screen takes --------------------------------------------------

void OfferKeys(const std::vector<OfferedKey>& keys) {
  Console& console = Current();
  console.offer = keys;
  console.offerMade = true;
}

std::vector<OfferedKey> AnyKeyOffer() { return {OfferedKey{"Any key", " "}}; }

// --- Waiting for something other than a key ----------------------------------

bool PauseKeepingKeys(int ms) {
  Console& console = Current();
  PresentScreen(console);
  if (!console.input) return false;
  std::deque<Key>& queue = console.keyboard.queue;
  const int64_t until = console.input->nowMs() + ms;
  for (int64_t now = console.input->nowMs(); now < until; now = console.input->nowMs()) {
    const size_t before = queue.size();
    console.input->pollKeys(static_cast<int>(until - now), queue);
    for (size_t i = before; i < queue.size(); ++i)
      if (queue[i] == Key{KeyCtrlC, 0}) return true;
  }
  return false;
}

void BreakProgram() { EndWithBreak(Current().keyboard); }

KeptRow KeepRow(int row) {
  const ScreenModel& screen = Current().screen;
  KeptRow kept;
  kept.row = row;
  for (int c = 0; c < ScreenColumns; ++c) kept.cells[c] = screen.cells[row - 1][c];
  kept.cursorX = screen.cursorX;
  kept.cursorY = screen.cursorY;
  kept.attr = screen.attr;
  return kept;
}

void PutRowBack(const KeptRow& kept) {
  ScreenModel& screen = Current().screen;
  for (int c = 0; c < ScreenColumns; ++c) screen.cells[kept.row - 1][c] = kept.cells[c];
  screen.cursorX = kept.cursorX;
  screen.cursorY = kept.cursorY;
  screen.attr = kept.attr;
}

// --- Screen output -------------------------------------------------------

void ClearScreen() {
  Console& console = Current();
  CheckBreak(console.keyboard);
  ClearScreen(console.screen);
}

void GotoXY(int column, int row) { GotoXY(Current().screen, column, row); }

int WhereX() { return Current().screen.cursorX; }
int WhereY() { return Current().screen.cursorY; }

void SetTextColor(int color) { SetTextColor(Current().screen, color); }

void WriteText(const std::string& text, int width) {
  Console& console = Current();
  CheckBreak(console.keyboard);
  PutBlanks(console.screen, width - static_cast<int>(text.size()));
  PutAll(console, text);
}

void WriteChar(uint8_t ch, int width) {
  Console& console = Current();
  CheckBreak(console.keyboard);
  PutBlanks(console.screen, width - 1);
  Put(console, ch);
}

void WriteNumber(int32_t value, int width) { WriteText(std::to_string(value), width); }

void WriteReal(double value, int width, int decimals) {
  WriteText(FormatReal(value, width, decimals));
}

void NewLine() {
  Console& console = Current();
  CheckBreak(console.keyboard);
  NewLine(console.screen);
}

// --- Keyboard ---------------------------------------------------------------

uint8_t ReadKey() { return ReadKey(Current()); }

std::string ReadLine(int maxLength) { return ReadLine(Current(), maxLength); }

bool WaitForKey(int ms) { return WaitForKey(Current(), ms); }

// --- Cursor -----------------------------------------------------------------

void HideCursor() {
  Console& console = Current();
  console.savedCursorShape = console.screen.cursorVisible ? VisibleCursorShape : HiddenCursorShape;
  console.screen.cursorVisible = false;
}

void ShowCursor() {
  Console& console = Current();
  console.screen.cursorVisible = console.savedCursorShape != HiddenCursorShape;
}

// --- Time, randomness -------------------------------------------------------

void DelayMs(int ms) {
  Console& console = Current();
  CheckBreak(console.keyboard);
  PresentScreen(console);
  if (console.input) console.input->delay(ms);
}

Date GetDate() {
  Console& console = Current();
  return console.input ? console.input->today() : Date{};
}

int64_t NowMs() {
  Console& console = Current();
  return console.input ? console.input->nowMs() : 0;
}

void ResetRandom() { Current().randomState = RandomSeed; }

int Random(int n) {
  // xorshift32: fast, and the same sequence at every start.
  uint32_t& state = Current().randomState;
  uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  if (n <= 0) return 0;
  return static_cast<int>((static_cast<uint64_t>(x) * static_cast<uint32_t>(n)) >> 32);
}

// --- Ctrl-Break -------------------------------------------------------------

void SetBreakHandlerInstalled(bool installed) {
  Current().keyboard.breakInstalled.store(installed);
}

bool BreakHandlerInstalled() {
  Console* console = g_console.load();
  return console && console->keyboard.breakInstalled.load();
}

void NoteInterruptSignal() {
  Console* console = g_console.load();
  if (console) console->keyboard.interruptNoted.store(true);
}

// --- Intro support ----------------------------------------------------------

void SetVideoMode(int mode) { SetVideoMode(Current().screen, mode); }

void SetColorRegister(int index, uint8_t red, uint8_t green, uint8_t blue) {
  SetColorRegister(Current().screen, index, red, green, blue);
}

void SetBlinking(bool enabled) { SetBlinking(Current().screen, enabled); }

void PokeAttributes(int row, int column, const uint8_t* source, int count, int stride) {
  PokeAttributes(Current().screen, row, column, source, count, stride);
}

bool DropWaitingKey() {
  Console& console = Current();
  if (!WaitForKey(console, 0)) return false;
  DropWholeKey(console.keyboard);
  return true;
}

void PresentFrame() {
  Console& console = Current();
  TellOffer(console);  // any key ends the intro
  PresentScreen(console);
  if (console.input) console.input->frameDone();
}

}  // namespace snm

/*
 * Plays a script of keys and actions to whatever polls for input, and records what is shown
 * meanwhile. Displays form a stack whose last entry supplies the current console, and the free
 * reading functions look at that one. Polling takes one script step per call, while presenting,
 * waiting and finishing a frame can each add a copy of the screen to the history.
 */
#include "memory_console.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace snm {

namespace {

// The displays alive, the innermost last: its console is the one in use.
std::vector<MemoryDisplay*> g_displays;

}  // namespace

MemoryDisplay::MemoryDisplay() {
  g_displays.push_back(this);
  UseConsole(&console_);
  ResetConsole();
  InstallOutput(this);
  InstallInput(this);
  UseFolderStorage(this);
}

// The display is looked up rather than popped, so one that ends out of order still leaves the
// innermost survivor current.
MemoryDisplay::~MemoryDisplay() {
  g_displays.erase(std::find(g_displays.begin(), g_displays.end(), this));
  UseConsole(g_displays.empty() ? nullptr : &g_displays.back()->console_);
  UseFolderStorage(g_displays.empty() ? nullptr : g_displays.back());
}

// Needs a living display, since the stack must not be empty here.
ScreenModel& Screen() { return g_displays.back()->screen(); }

void MemoryDisplay::type(const std::string& text) {
  for (char c : text) script_.push_back(Step{Key{static_cast<uint8_t>(c), 0}, nullptr});
}

void MemoryDisplay::key(Key k) { script_.push_back(Step{k, nullptr}); }

void MemoryDisplay::then(std::function<void()> action) {
  script_.push_back(Step{Key{}, std::move(action)});
}

// The count goes up and the copy is made before the changes are taken, so atScreen sees this
// presentation counted.
void MemoryDisplay::present(ScreenModel& screen) {
  ++presents;
  keep(ShownScreen::At::Present, screen);
  TakeScreenChanges(screen);
}

void MemoryDisplay::frameDone() {
  ++frames;
  keep(ShownScreen::At::IntroFrame, console_.screen);
}

void MemoryDisplay::keep(ShownScreen::At at, const ScreenModel& screen) {
  if (std::find(keptMoments_.begin(), keptMoments_.end(), at) == keptMoments_.end()) return;
  ShownScreen& shown = screens.emplace_back();
  shown.at = at;
  shown.screen = screen;
  shown.leaveWarning = leaveWarning;
  shown.refreshes = refreshes;
  if (atScreen) atScreen(screens.size() - 1);
}

std::string ShownScreen::row(int r) const {
  std::string text;
  for (int c = 0; c < ScreenColumns; ++c) text.push_back(static_cast<char>(screen.cells[r - 1][c].ch));
  return text;
}

std::string ShownScreen::trimmed(int r) const {
  std::string text = row(r);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool ShownScreen::shows(const std::string& text) const {
  for (int r = 1; r <= NormalRows; ++r)
    if (row(r).find(text) != std::string::npos) return true;
  return false;
}

// A timeout of 0 only polls, a positive one is a limited wait, and a negative one waits without
// limit, so an empty script then throws.
bool MemoryDisplay::pollKeys(int timeoutMs, std::deque<Key>& queue) {
  if (timeoutMs != 0) keep(ShownScreen::At::KeyWait, console_.screen);
  if (timeoutMs == 0 && heldPolls_ > 0) {
    --heldPolls_;
    return false;
  }
  if (script_.empty()) {
    if (timeoutMs == 0) return false;
    if (timeoutMs > 0) {
      clockMs += timeoutMs;
      // Real time passes too, as another process may be what is waited for.
      if (whileWaiting)
        whileWaiting(timeoutMs);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return false;
    }
    throw ScriptExhausted{};
  }
  // The step leaves the script before its action runs, so the action can itself add or drop keys.
  Step step = std::move(script_.front());
  script_.pop_front();
  if (step.action) {
    step.action();
    return false;
  }
  queue.push_back(step.key);
  return true;
}

Cell CellAt(int column, int row) { return Screen().cells[row - 1][column - 1]; }

std::string RowText(int row, int column, int count) {
  std::string text;
  // From column 5 a count of 3 ends at column 7; a count of 0 gives an empty text.
  int last = count < 0 ? ScreenColumns : column + count - 1;
  for (int c = column; c <= last && c <= ScreenColumns; ++c)
    text.push_back(static_cast<char>(CellAt(c, row).ch));
  return text;
}

std::string RowTrimmed(int row) {
  std::string text = RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace snm

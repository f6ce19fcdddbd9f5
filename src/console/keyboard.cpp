#include "keyboard.h"

#include "console.h"
#include "keys.h"

namespace snm {

namespace {

// Ctrl-Break without the program's handler: "^C", a line end, exit 255.
// They are written once the terminal is restored, on the screen the player
// goes back to: the alternate screen is thrown away.
[[noreturn]] void BreakExit(Console& console) {
  console.keyboard.queue.clear();
  console.keyboard.scanPending = false;
  throw ProgramExit{255, "^C"};
}

}  // namespace

void ResetKeyboard(Keyboard& keyboard) {
  keyboard.queue.clear();
  keyboard.scanPending = false;
  keyboard.breakInstalled.store(false);
  keyboard.interruptNoted.store(false);
}

void CheckBreak(Console& console) {
  Keyboard& keyboard = console.keyboard;
  if (keyboard.breakInstalled.load()) {
    keyboard.interruptNoted.store(false);
    return;
  }
  if (keyboard.interruptNoted.exchange(false)) BreakExit(console);
  for (const Key& k : keyboard.queue)
    if (k.ch == KeyCtrlC) BreakExit(console);
}

void WaitForKey(Console& console) {
  CheckBreak(console);
  while (console.keyboard.queue.empty()) {
    PresentScreen(console);
    if (console.display) console.display->pollKeys(-1, console.keyboard.queue);
    CheckBreak(console);
  }
}

Key NextWholeKey(Console& console) {
  Keyboard& keyboard = console.keyboard;
  if (keyboard.scanPending) {
    keyboard.scanPending = false;
    return Key{keyboard.pendingScan, 0};
  }
  WaitForKey(console);
  Key k = keyboard.queue.front();
  keyboard.queue.pop_front();
  return k;
}

uint8_t ReadKey(Console& console) {
  Keyboard& keyboard = console.keyboard;
  if (keyboard.scanPending) {
    keyboard.scanPending = false;
    return keyboard.pendingScan;
  }
  WaitForKey(console);
  Key k = keyboard.queue.front();
  keyboard.queue.pop_front();
  if (k.extended()) {
    keyboard.scanPending = true;
    keyboard.pendingScan = k.scan;
  }
  return k.ch;
}

bool TakeWaitingKey(Console& console) {
  Keyboard& keyboard = console.keyboard;
  CheckBreak(console);
  if (keyboard.scanPending) {
    keyboard.scanPending = false;
    return true;
  }
  if (keyboard.queue.empty() && console.display) console.display->pollKeys(0, keyboard.queue);
  CheckBreak(console);
  if (keyboard.queue.empty()) return false;
  keyboard.queue.pop_front();
  return true;
}

}  // namespace snm

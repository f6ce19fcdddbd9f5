/*
 * Hands out the keys that have arrived and ends the program on Ctrl-C by throwing BreakExit. An
 * extended key read by byte leaves the queue at once and its scan code waits in pendingScan, so
 * the taking functions look there before the queue. They do not test for an empty queue.
 */
#include "keyboard.h"

#include "program_exit.h"

namespace snm {

namespace {

// Ctrl-Break without the program's handler; the keys typed are dropped.
[[noreturn]] void BreakOut(Keyboard& keyboard) {
  keyboard.queue.clear();
  keyboard.scanPending = false;
  throw BreakExit();
}

}  // namespace

void EndWithBreak(Keyboard& keyboard) { BreakOut(keyboard); }

void ResetKeyboard(Keyboard& keyboard) {
  keyboard.queue.clear();
  keyboard.scanPending = false;
  keyboard.breakInstalled.store(false);
  keyboard.interruptNoted.store(false);
}

void CheckBreak(Keyboard& keyboard) {
  if (keyboard.breakInstalled.load()) {
    // With a handler installed the note is dropped, but a queued Ctrl-C stays to be read as a key.
    keyboard.interruptNoted.store(false);
    return;
  }
  // Reads and clears in one step, so a signal landing in between is not lost.
  if (keyboard.interruptNoted.exchange(false)) BreakOut(keyboard);
  for (const Key& k : keyboard.queue)
    if (k.ch == KeyCtrlC) BreakOut(keyboard);
}

Key TakeWholeKey(Keyboard& keyboard) {
  if (keyboard.scanPending) {
    keyboard.scanPending = false;
    return Key{keyboard.pendingScan, 0};
  }
  Key k = keyboard.queue.front();
  keyboard.queue.pop_front();
  return k;
}

uint8_t TakeKeyByte(Keyboard& keyboard) {
  if (keyboard.scanPending) {
    keyboard.scanPending = false;
    return keyboard.pendingScan;
  }
  Key k = keyboard.queue.front();
  keyboard.queue.pop_front();
  if (k.extended()) {
    keyboard.scanPending = true;
    keyboard.pendingScan = k.scan;
  }
  return k.ch;
}

void DropWholeKey(Keyboard& keyboard) {
  if (keyboard.scanPending)
    keyboard.scanPending = false;
  else
    keyboard.queue.pop_front();
}

}  // namespace snm

// The keyboard as the console holds it: the queue of keys, the scan code an
// extended key still owes, and the Ctrl-Break state; and its rules, which
// take keys that have arrived and never wait (the console waits for them
// through its input).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "keys.h"

namespace snm {

struct Keyboard {
  std::deque<Key> queue;  // whole keys that have arrived and not been read
  // The scan code still owed by ReadKey after it returned the 0 of an
  // extended key.
  bool scanPending = false;
  uint8_t pendingScan = 0;
  // The program's Ctrl-Break handler is installed. Read by the terminal's
  // signal handler, hence atomic, as is the note of an interrupt signal
  // that the handler leaves for the next console operation.
  std::atomic<bool> breakInstalled{false};
  std::atomic<bool> interruptNoted{false};
};

// An empty queue, nothing owed, no handler installed, no interrupt noted.
void ResetKeyboard(Keyboard& keyboard);

// Without the program's handler, a Ctrl-C queued or an interrupt noted ends
// the program (ProgramExit) with exit code 255 and "^C" on the normal
// screen; the queue is dropped.
void CheckBreak(Keyboard& keyboard);

// That end itself, asked for by a wait that Ctrl-C ends: the queue dropped,
// "^C", exit code 255.
[[noreturn]] void EndWithBreak(Keyboard& keyboard);

// A key can be taken without waiting: one is queued, or a scan code owed.
inline bool KeyReady(const Keyboard& keyboard) { return keyboard.scanPending || !keyboard.queue.empty(); }
// The next key whole (an extended key's 0 and scan code together; an owed
// scan code as a character of its own). Only when KeyReady.
Key TakeWholeKey(Keyboard& keyboard);
// The next character as ReadKey returns it: an extended key's 0 first, its
// scan code at the next call. Only when KeyReady.
uint8_t TakeKeyByte(Keyboard& keyboard);
// Discards the next whole key. Only when KeyReady.
void DropWholeKey(Keyboard& keyboard);

}  // namespace snm

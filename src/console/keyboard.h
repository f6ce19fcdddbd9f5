// The keyboard as the console holds it: the queue of keys, the scan code an
// extended key still owes, and the Ctrl-Break state.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

namespace snm {

struct Console;

// A key as the keyboard delivers it: a character, or for a key without a
// character (scan != 0 and ch == 0) the two characters 0 and the scan code.
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool extended() const { return ch == 0; }
  bool operator==(const Key&) const = default;
};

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

// --- The keyboard's operations on a console ---------------------------------
// Each waits through the console's display, showing its screen first.

// Without the program's handler, a Ctrl-C typed or an interrupt noted ends
// the program with exit code 255 and "^C" on the normal screen.
void CheckBreak(Console& console);
// Waits until at least one key is queued.
void WaitForKey(Console& console);
// The next key whole: an extended key's 0 and scan code together.
Key NextWholeKey(Console& console);
uint8_t ReadKey(Console& console);
// Takes one whole waiting key without waiting and discards it; false when
// none is waiting.
bool TakeWaitingKey(Console& console);

}  // namespace snm

// Turns the bytes a terminal sends into PC keys: printable bytes as they are,
// UTF-8 to its code page 437 byte, the escape sequences of xterm, VT220, rxvt
// and the Linux console to the two characters 0 and the PC scan code.
//
// The decoder is pure: it does no input or output and knows no clock. The
// caller feeds it what it read, takes the whole keys, and when bytes are
// held (a lone ESC or a sequence cut short) and nothing more arrives within
// EscapeTimeoutMs it calls expire(), which settles them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "console.h"

namespace snm {

// How long an ESC waits for the rest of a sequence before it counts as the
// Escape key alone.
constexpr int EscapeTimeoutMs = 25;

enum class DecodeOutcome {
  NeedMore,  // the bytes so far begin a key; wait for more
  Key,       // a whole key of `length` bytes
  Dropped,   // `length` bytes that give no key (an unknown sequence, a
             // character code page 437 lacks)
};

struct DecodeResult {
  DecodeOutcome outcome = DecodeOutcome::NeedMore;
  size_t length = 0;
  Key key{};
  // A sequence too long for any key was cut off: the rest of it (up to and
  // including its final byte) is to be dropped as it arrives.
  bool dropRest = false;
};

// Decodes the first key of bytes[0..count). With noMoreInput, bytes that
// could begin a longer sequence are settled as they stand: a lone ESC is the
// Escape key, ESC O is Alt-O, a sequence cut short is dropped whole.
// count must be at least 1.
DecodeResult DecodeFirstKey(const uint8_t* bytes, size_t count, bool noMoreInput);

class InputDecoder {
 public:
  // Appends what was read and moves every whole key to the queue; a partial
  // key stays held. Returns how many keys were appended.
  int feed(const uint8_t* bytes, size_t count, std::deque<Key>& queue);
  // Bytes are held that wait for the rest of a key (or the rest of a cut
  // sequence is still being dropped).
  bool holding() const { return heldLength_ > 0 || droppingRest_; }
  // Nothing more came in time: settles the held bytes. Returns how many keys
  // were appended.
  int expire(std::deque<Key>& queue);

 private:
  int drain(bool noMoreInput, std::deque<Key>& queue);

  // No key is longer than this; a longer would-be sequence is cut and
  // dropped, so a stream of garbage cannot grow the buffer.
  static constexpr size_t HeldCapacity = 64;
  uint8_t held_[HeldCapacity] = {};
  size_t heldLength_ = 0;
  bool droppingRest_ = false;
};

}  // namespace snm

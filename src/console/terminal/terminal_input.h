// The terminal's input and the one wait for it: every wait of the program
// (a key read, a delay, the time between intro frames) is a wait for input
// until a deadline, so that a key, a resize or a signal is taken at once
// however the wait came about.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

#include "input_decoder.h"
#include "keys.h"

namespace snm {

// What ended a wait.
struct InputWait {
  int keys = 0;           // whole keys appended to the queue
  bool answered = false;  // the terminal answered the status query
  bool noted = false;     // a signal handler left a note
  bool woken = false;     // wake() was called
};

class TerminalInput {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::time_point Forever = Clock::time_point::max();

  // Waits until keys arrive, the terminal answers the status query, a signal
  // handler leaves a note, or the deadline passes, and looks at the input at
  // least once even when the deadline has passed. Whole keys are appended to
  // the queue; an answer to the status query gives no key. Bytes held for
  // the rest of a key (a lone ESC, a sequence cut short) are settled in
  // their own time, whatever the deadline. When the terminal has gone (end
  // of file, EIO after a hangup) the program ends at once.
  InputWait waitUntil(Clock::time_point deadline, std::deque<Key>& queue);
  // Which of DEL and BS is the terminal's Backspace.
  void setBackspaceByte(uint8_t byte) { decoder_.setBackspaceByte(byte); }

  TerminalInput();
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;
  // Ends the wait now going on, or the next one. Safe from any thread.
  void wake();

 private:
  // Reads what the terminal sent into the decoder.
  void read(std::deque<Key>& queue, InputWait& result);
  // When the decoder's held bytes are to be settled.
  Clock::time_point settleTime() const;

  int wakeFd_ = -1;  // an eventfd: another thread's wake
  InputDecoder decoder_;
  uint8_t buffer_[4096] = {};
};

// The terminal has gone: nothing can be shown or read any more.
[[noreturn]] void TerminalGone();

}  // namespace snm

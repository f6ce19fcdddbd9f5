// The terminal back end: shows the screen model on a real terminal and turns
// the terminal's input into PC keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "console.h"
#include "input_decoder.h"
#include "terminal_writer.h"

namespace snm {

// Whether standard input and output are both terminals.
bool HaveTerminal();

class TerminalDisplay : public Display {
 public:
  TerminalDisplay();
  ~TerminalDisplay() override;  // restores the terminal

  // Raw mode, the alternate screen, auto-wrap off, the signal handlers; the
  // colour depth is worked out from the environment once, here.
  void start();
  // Main screen back, cursor shown, colours reset, normal mode. Safe to call
  // more than once.
  void restore();

  void present(ScreenModel& screen) override;
  bool pollKeys(int timeoutMs, std::deque<Key>& queue) override;
  void bell() override;
  void delay(int ms) override;
  Date today() override;
  void frameDone() override;

 private:
  using Clock = std::chrono::steady_clock;

  // Takes the notes of the signal handlers: a resize (or a return from a
  // suspension) re-reads the size and redraws the whole screen.
  void handleSignals();
  void readSize();
  void redraw();
  // Sleeps until a signal handler wakes the program or the time is up,
  // without reading the keyboard (-1: no time limit).
  void waitForSignal(int timeoutMs);
  void writeAll(const std::string& bytes);
  // Reads what the terminal sent: an answer to the status query is noted,
  // and all of it goes to the decoder, whole keys to the queue (the answer
  // itself gives no key). Returns how many keys were appended.
  int readInput(std::deque<Key>& queue);
  void noteStatusAnswers(const uint8_t* bytes, size_t count);
  // Sends the status query; its answer says that the terminal has taken
  // everything written before it.
  void askStatus();
  // Waits until the terminal has answered the status query sent after the
  // last intro frame, a key has arrived or the patience is used up.
  void awaitStatusAnswer();
  [[noreturn]] void terminalGone();

  bool started_ = false;
  TerminalCaps caps_;
  TerminalWriter writer_;
  std::string frame_;  // reused, so a frame allocates nothing once grown
  InputDecoder decoder_;
  Clock::time_point heldSince_{};  // when the decoder began holding bytes
  ScreenModel* lastScreen_ = nullptr;  // redrawn after a resize
  uint8_t readBuffer_[4096] = {};
  // Keys that arrived while an intro frame waited for the terminal; the next
  // pollKeys hands them on.
  std::deque<Key> earlyKeys_;
  Clock::time_point statusAskedAt_{};  // when the open status query was sent
  size_t answerMatched_ = 0;  // bytes of a status answer matched so far
};

}  // namespace snm

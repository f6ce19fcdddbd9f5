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
  [[noreturn]] void terminalGone();

  bool started_ = false;
  TerminalCaps caps_;
  TerminalWriter writer_;
  std::string frame_;  // reused, so a frame allocates nothing once grown
  InputDecoder decoder_;
  Clock::time_point heldSince_{};  // when the decoder began holding bytes
  ScreenModel* lastScreen_ = nullptr;  // redrawn after a resize
  uint8_t readBuffer_[4096] = {};
};

}  // namespace snm

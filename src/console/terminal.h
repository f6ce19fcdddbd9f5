// The terminal back end: shows the screen model on a real terminal and turns
// the terminal's input into PC keys.
#pragma once

#include "console.h"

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
};

}  // namespace snm

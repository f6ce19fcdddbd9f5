// The terminal back end: shows the screen model on a real terminal and turns
// the terminal's input into PC keys. It stands on three parts: raw mode and
// the signals (terminal_mode.h), the one wait for input until a deadline
// (terminal_input.h), and the intro's pacing on top of that wait
// (intro_pacing.h).
#pragma once

#include <deque>
#include <string>

#include "console.h"
#include "intro_pacing.h"
#include "terminal_input.h"
#include "terminal_writer.h"

namespace snm {

// Whether standard input and output are both terminals.
bool HaveTerminal();
// Whether the terminal's type can show the screen: TERM=dumb (an editor's
// shell window, a bare console) places no cursor and shows no colour.
bool TerminalCanShowScreen();

// A terminal that does not blink text (rxvt-unicode) has it blinked by the
// program: the blinking characters are shown for one phase of this length
// and hidden for the next, as the browser edition does.
constexpr int SoftwareBlinkPhaseMs = 229;

class TerminalDisplay : public ConsoleOutput, public ConsoleInput, private PacedTerminal {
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
  void wake() override { input_.wake(); }
  void bell() override;
  void delay(int ms) override;
  void frameDone() override;

 private:
  using Clock = TerminalInput::Clock;

  // The pacing's view of the terminal.
  Clock::time_point now() override { return Clock::now(); }
  void askStatus() override;
  bool waitForInput(Clock::time_point deadline) override;

  // The one wait for input, keys to pending_, and then the handlers' notes
  // taken: a resize is redrawn at once. Returns whether an interrupt came.
  bool wait(Clock::time_point deadline);
  bool woken_ = false;  // the last wait was ended by wake()
  void takeResize();
  void readSize();
  void redraw();
  // The program blinks the screen's blinking text itself: the terminal does
  // not, and some is on screen.
  bool blinksInSoftware() const;
  // Whether the blinking text is hidden at that time.
  static bool BlinkHidden(Clock::time_point at);
  static Clock::time_point NextBlinkPhase(Clock::time_point at);
  void writeAll(const std::string& bytes);

  bool started_ = false;
  TerminalCaps caps_;
  TerminalWriter writer_;
  std::string out_;  // the writer's bytes, reused, so an update allocates nothing once grown
  ScreenModel* lastScreen_ = nullptr;  // redrawn after a resize
  ScreenModel phased_;                 // the model with its blinking text hidden
  bool shownHidden_ = false;           // the blink phase last shown
  TerminalInput input_;
  // Keys read and not yet handed on: those that came during an intro
  // frame's wait or a delay, and all of them while the window is too small.
  std::deque<Key> pending_;
  IntroPacer pacer_;
};

}  // namespace snm

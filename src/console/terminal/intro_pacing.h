// The intro's pace on a terminal: frames at the rate at which the PC's
// colour text mode redraws its screen, and never more than a few frames on
// their way to the terminal.
//
// At 70 frames a second the fire rises as its step was made to: a frame of
// the old machines took about that long to compute, and the animation ran as
// fast as they could. Today's machines compute thousands a second, more than
// any display shows; the terminal would still have to parse them all.
#pragma once

#include <chrono>

#include "console.h"
#include "terminal_mode.h"

namespace snm {

constexpr std::chrono::nanoseconds IntroFramePeriod{1'000'000'000 / IntroFramesPerSecond};
// How many frames may be on their way to a terminal that answers, their
// status queries not answered yet: enough to cover a terminal that answers
// within about 50 ms (VTE's answers come some 30 ms late) at the full rate,
// few enough that a slow link still paces the fire.
constexpr int MaxFramesInFlight = 4;
static_assert(MaxFramesInFlight < StatusQueryState::Capacity, "the state holds every open query");

// What the pacing stands on: the terminal's clock, its status query and the
// one wait for its input.
class PacedTerminal {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~PacedTerminal() = default;
  virtual Clock::time_point now() = 0;
  // Sends the status query and notes it open in the status.
  virtual void askStatus() = 0;
  // Waits for input until the deadline, or until the terminal answers the
  // status query; true when a key (or a break) is waiting, which ends the
  // intro.
  virtual bool waitForInput(Clock::time_point deadline) = 0;
};

class IntroPacer {
 public:
  using Clock = PacedTerminal::Clock;

  IntroPacer(PacedTerminal& terminal, StatusQueryState& status) : terminal_(terminal), status_(status) {}

  // Called once a frame has been written: asks the terminal for its status
  // and returns once the next frame is due and fewer than
  // MaxFramesInFlight frames are unanswered (or the terminal has been
  // waited for long enough), or at once when a key arrives.
  // There is no sleep: the time until the next frame is a wait for input.
  void afterFrame();

 private:
  PacedTerminal& terminal_;
  StatusQueryState& status_;
  Clock::time_point due_{};  // when the next frame is due
};

}  // namespace snm

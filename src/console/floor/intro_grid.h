// The intro's pace in the browser: its steps on a fixed grid of the clock,
// one frame period apart, so that the fire rises at the terminal's pace
// however fast the page draws. A page that draws more slowly (no graphics
// card, a busy machine) falls behind the grid: the steps that are due then
// follow at once without their frames being drawn, and the page draws the
// latest. After a stall (a tab in the background) the grid starts afresh
// from now.
//
// It differs from the terminal's IntroPacer on purpose: a page has no status
// query to wait for, and a step taken undrawn costs the page nothing, while
// a terminal must parse every frame it is sent. Pure: the caller gives it
// the clock's readings and does the waiting.
#pragma once

namespace snm {

class IntroFrameGrid {
 public:
  // periodMs: the time between steps; catchUpMs: how far the steps may fall
  // behind the grid and still catch up undrawn (further behind, the grid
  // starts afresh).
  IntroFrameGrid(double periodMs, double catchUpMs) : periodMs_(periodMs), catchUpMs_(catchUpMs) {}

  struct Next {
    // The step just taken is behind the grid: its frame is left undrawn and
    // the next step follows at once.
    bool behind = false;
    double dueAtMs = 0;  // when the next step is due
  };
  // Called after each step of the intro, with the clock's reading then.
  Next afterStep(double nowMs);

 private:
  double periodMs_;
  double catchUpMs_;
  double nextAtMs_ = -1;  // when the next step is due; -1 before the first
};

}  // namespace snm

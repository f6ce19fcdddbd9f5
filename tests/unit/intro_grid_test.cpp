// The browser's intro pace on a scripted clock: the steps keep the grid
// whatever the page's drawing costs, late steps are taken undrawn, and a
// stall starts the grid afresh.
#include "intro_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace snm {
namespace {

constexpr double Period = 1000.0 / 70;
constexpr double CatchUp = 250;

// A page whose drawn frame costs drawMs and whose undrawn step costs
// nothing, run for totalMs: the steps taken and the frames drawn. The caller
// waits until the next step is due, as the browser's wait does.
struct PageRun {
  int steps = 0;
  int drawn = 0;
};
PageRun RunPage(double drawMs, double totalMs) {
  IntroFrameGrid grid(Period, CatchUp);
  PageRun run;
  double now = 0;
  bool draw = true;
  while (now < totalMs) {
    if (draw) {
      now += drawMs;
      ++run.drawn;
    }
    ++run.steps;
    const IntroFrameGrid::Next next = grid.afterStep(now);
    draw = !next.behind;
    if (!next.behind && next.dueAtMs > now) now = next.dueAtMs;
  }
  return run;
}

TEST(IntroFrameGrid, TheStepsKeepTheTerminalsPaceHoweverSlowlyThePageDraws) {
  struct Case {
    double drawMs;
    bool everyStepDrawn;  // the page draws faster than the grid steps
  };
  const Case cases[] = {{0, true}, {5, true}, {14, true}, {30, false}, {100, false}};
  constexpr double Total = 10'000;
  for (const Case& c : cases) {
    SCOPED_TRACE("a frame drawn in " + std::to_string(c.drawMs) + " ms");
    const PageRun run = RunPage(c.drawMs, Total);
    EXPECT_NEAR(run.steps, Total / Period, 10) << "70 steps a second";
    if (c.everyStepDrawn) {
      EXPECT_EQ(run.drawn, run.steps);
    } else {
      EXPECT_LT(run.drawn, run.steps) << "late steps go undrawn";
      EXPECT_LE(run.drawn * c.drawMs, Total + c.drawMs) << "the drawn frames fit the time";
      EXPECT_GT(run.drawn * c.drawMs, Total / 2) << "the page is kept drawing";
    }
  }
}

TEST(IntroFrameGrid, AStepBehindTheGridIsTakenUndrawnAndTheNextFollowsAtOnce) {
  IntroFrameGrid grid(Period, CatchUp);
  IntroFrameGrid::Next next = grid.afterStep(0);
  EXPECT_FALSE(next.behind);
  EXPECT_DOUBLE_EQ(next.dueAtMs, Period);
  // The page took 40 ms to draw: the grid is at 2 periods, behind the clock.
  next = grid.afterStep(40);
  EXPECT_TRUE(next.behind);
  EXPECT_DOUBLE_EQ(next.dueAtMs, 2 * Period);
  // The undrawn step at once: the grid reaches 3 periods, ahead again.
  next = grid.afterStep(40);
  EXPECT_FALSE(next.behind);
  EXPECT_DOUBLE_EQ(next.dueAtMs, 3 * Period);
}

TEST(IntroFrameGrid, AfterAStallTheGridStartsAfreshFromNow) {
  struct Case {
    double stallMs;
    bool afresh;
  };
  const Case cases[] = {{Period + CatchUp - 1, false}, {Period + CatchUp + 1, true}, {5000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("the next step after " + std::to_string(c.stallMs) + " ms");
    IntroFrameGrid grid(Period, CatchUp);
    grid.afterStep(0);
    const IntroFrameGrid::Next next = grid.afterStep(c.stallMs);
    if (c.afresh) {
      EXPECT_FALSE(next.behind);
      EXPECT_DOUBLE_EQ(next.dueAtMs, c.stallMs + Period);
    } else {
      EXPECT_TRUE(next.behind) << "within the catch-up the steps catch up undrawn";
      EXPECT_DOUBLE_EQ(next.dueAtMs, 2 * Period);
    }
  }
}

}  // namespace
}  // namespace snm

/*
 * Moves the due time on one period per step, or restarts from now.
 */
#include "intro_grid.h"

namespace snm {

IntroFrameGrid::Next IntroFrameGrid::afterStep(double nowMs) {
  if (nextAtMs_ < 0 || nowMs > nextAtMs_ + catchUpMs_) nextAtMs_ = nowMs;
  nextAtMs_ += periodMs_;
  return Next{nowMs >= nextAtMs_, nextAtMs_};
}

}  // namespace snm

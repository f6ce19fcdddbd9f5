#include "intro_pacing.h"


namespace snm {

void IntroPacer::afterFrame() {
  // Each frame is due one period after the one before, so the rate holds
  // however long a frame took to draw; after a frame that came more than a
  // period late (the first of an intro, one held back by a slow terminal or
  // a small window) the count starts again from now, without a burst to
  // catch up.
  const Clock::time_point drawn = terminal_.now();
  due_ = due_ + IntroFramePeriod < drawn ? drawn + IntroFramePeriod : due_ + IntroFramePeriod;

  // The query follows the frame: its answer says that the terminal has
  // taken the frame. A terminal that has not answered yet is not asked
  // again until it does.
  const bool answers = status_.terminalAnswers.load();
  if (answers || !status_.open()) terminal_.askStatus();

  for (;;) {
    const Clock::time_point now = terminal_.now();
    bool awaitingAnswer = false;
    Clock::time_point patienceEnd{};
    if (status_.terminalAnswers.load()) {
      // Answers that have not come in StatusWaitMs are lost: the frames go
      // on without them.
      while (status_.open() && now >= status_.oldestAskedAt() + std::chrono::milliseconds(StatusWaitMs))
        status_.dropOldest();
      awaitingAnswer = status_.owed.load() >= MaxFramesInFlight;
      if (awaitingAnswer) patienceEnd = status_.oldestAskedAt() + std::chrono::milliseconds(StatusWaitMs);
    } else if (status_.open()) {
      patienceEnd = status_.oldestAskedAt() + std::chrono::milliseconds(FirstStatusWaitMs);
      awaitingAnswer = now < patienceEnd;
    }
    if (!awaitingAnswer && now >= due_) return;
    if (terminal_.waitForInput(awaitingAnswer ? patienceEnd : due_)) return;
  }
}

}  // namespace snm

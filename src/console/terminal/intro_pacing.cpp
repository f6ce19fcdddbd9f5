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
  // taken the frame, so at most one frame is ever on its way. A terminal
  // that has not answered yet is not asked again until it does.
  if (!status_.open.load()) terminal_.askStatus();

  for (;;) {
    const Clock::time_point now = terminal_.now();
    bool awaitingAnswer = false;
    Clock::time_point patienceEnd{};
    if (status_.open.load()) {
      const bool answers = status_.terminalAnswers.load();
      patienceEnd = status_.askedAt() + std::chrono::milliseconds(answers ? StatusWaitMs : FirstStatusWaitMs);
      awaitingAnswer = now < patienceEnd;
      // A terminal that answers has lost this answer: the next frame asks
      // anew.
      if (!awaitingAnswer && answers) status_.open.store(false);
    }
    if (!awaitingAnswer && now >= due_) return;
    if (terminal_.waitForInput(awaitingAnswer ? patienceEnd : due_)) return;
  }
}

}  // namespace snm

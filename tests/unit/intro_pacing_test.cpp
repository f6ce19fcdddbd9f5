// The intro's pacing against a scripted terminal on a clock of its own: the
// terminal answers each status query after a set time (or never), and a key
// arrives at a set time. Nothing here waits for real time; the clock moves
// only when the pacing waits for input, to the deadline or to the next event
// before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "intro_pacing.h"

namespace snm {
namespace {

using Clock = PacedTerminal::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

class ScriptedTerminal : public PacedTerminal {
 public:
  // answerAfter: how long the terminal takes to answer a query; none: it
  // never answers.
  ScriptedTerminal(StatusQueryState& status, std::optional<Clock::duration> answerAfter)
      : status_(status), answerAfter_(answerAfter) {}

  Clock::time_point now() override { return t_; }

  void askStatus() override {
    status_.noteAsked(t_);
    ++queries;
    mostInFlight = std::max(mostInFlight, status_.owed.load());
    if (answerAfter_) answersAt_.push_back(t_ + *answerAfter_);
  }

  bool waitForInput(Clock::time_point deadline) override {
    ++waits;
    // The input that comes first ends the wait, as poll does.
    Clock::time_point next = deadline;
    if (!answersAt_.empty() && answersAt_.front() < next) next = answersAt_.front();
    if (keyAt && *keyAt < next) next = *keyAt;
    if (next > t_) t_ = next;
    while (!answersAt_.empty() && answersAt_.front() <= t_) {
      answersAt_.pop_front();
      status_.noteAnswered();
    }
    if (keyAt && *keyAt <= t_) {
      keyAt.reset();
      keyTaken = true;
      return true;
    }
    return false;
  }

  Clock::time_point start() const { return Start; }

  std::optional<Clock::time_point> keyAt;
  bool keyTaken = false;
  int queries = 0;
  int waits = 0;
  int mostInFlight = 0;  // the most queries open at once

 private:
  static constexpr Clock::time_point Start = Clock::time_point(std::chrono::hours(1));
  StatusQueryState& status_;
  std::optional<Clock::duration> answerAfter_;
  std::deque<Clock::time_point> answersAt_;
  Clock::time_point t_ = Start;
};

// Plays frames until the key ends the intro or the number of frames is
// reached: each frame is drawn at once when the pacing lets it, and the
// times at which they were drawn are returned.
std::vector<Clock::time_point> PlayFrames(ScriptedTerminal& terminal, IntroPacer& pacer, int frames) {
  std::vector<Clock::time_point> drawn;
  for (int i = 0; i < frames && !terminal.keyTaken; ++i) {
    drawn.push_back(terminal.now());
    pacer.afterFrame();
  }
  return drawn;
}

std::string Ms(Clock::duration d) {
  return std::to_string(std::chrono::duration_cast<microseconds>(d).count() / 1000.0) + " ms";
}

TEST(IntroPacing, AKeyBetweenTwoFramesEndsTheIntroBeforeTheNextFrameIsDue) {
  StatusQueryState status;
  ScriptedTerminal terminal(status, microseconds(300));
  IntroPacer pacer(terminal, status);
  // Three frames have been drawn and answered; the key comes while the
  // pacing waits for the fourth to be due.
  const Clock::time_point key = terminal.start() + 2 * IntroFramePeriod + IntroFramePeriod / 2;
  terminal.keyAt = key;
  const std::vector<Clock::time_point> drawn = PlayFrames(terminal, pacer, 10);

  ASSERT_EQ(drawn.size(), 3u) << "the frame after the key was drawn";
  EXPECT_TRUE(terminal.keyTaken);
  EXPECT_EQ(terminal.now(), key) << "the pacing returned " << Ms(terminal.now() - key) << " after the key";
  EXPECT_LT(terminal.now(), drawn.back() + IntroFramePeriod) << "the fourth frame was due first";
}

TEST(IntroPacing, FramesComeAtTheirRateWhetherTheTerminalAnswersOrNot) {
  struct Case {
    const char* name;
    std::optional<Clock::duration> answerAfter;
    // When the second frame comes: a frame period after the first, or, for
    // a terminal not known to answer, once it has been waited for.
    Clock::duration secondFrameAfter;
    int queries;
    int mostInFlight;
  };
  const Case cases[] = {
      {"an answer after 0.3 ms", microseconds(300), IntroFramePeriod, 20, 1},
      {"an answer after 1.5 frame periods", IntroFramePeriod * 3 / 2, IntroFramePeriod * 3 / 2, 20, 2},
      // VTE answers some 30 ms late: the frames on their way cover it.
      {"an answer after 30 ms", milliseconds(30), milliseconds(30), 20, 3},
      {"no answer", std::nullopt, milliseconds(FirstStatusWaitMs), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusQueryState status;
    ScriptedTerminal terminal(status, c.answerAfter);
    IntroPacer pacer(terminal, status);
    const std::vector<Clock::time_point> drawn = PlayFrames(terminal, pacer, 20);
    ASSERT_EQ(drawn.size(), 20u);
    EXPECT_EQ(terminal.queries, c.queries) << "one query a frame; none more to a terminal not known to answer";
    EXPECT_EQ(terminal.mostInFlight, c.mostInFlight);
    EXPECT_EQ(drawn[1] - drawn[0], c.secondFrameAfter) << Ms(drawn[1] - drawn[0]);
    // Then, once the third frame has kept to the count begun with the first
    // (or after a late second), one frame a period, with no drift.
    for (size_t i = 3; i < drawn.size(); ++i)
      EXPECT_EQ(drawn[i] - drawn[i - 1], IntroFramePeriod) << "frame " << i + 1;
  }
}

// A slow link answers long after a frame was sent: no more than
// MaxFramesInFlight frames are ever on their way, and the fire goes at the
// pace the answers set.
TEST(IntroPacing, ASlowTerminalHasNoMoreThanAFewFramesOnTheirWay) {
  StatusQueryState status;
  const Clock::duration answerAfter = IntroFramePeriod * 10;
  ScriptedTerminal terminal(status, answerAfter);
  IntroPacer pacer(terminal, status);
  const std::vector<Clock::time_point> drawn = PlayFrames(terminal, pacer, 41);
  ASSERT_EQ(drawn.size(), 41u);
  EXPECT_EQ(terminal.mostInFlight, MaxFramesInFlight);
  // After the first answer, MaxFramesInFlight frames for every answer
  // period: 40 frames take ten of them.
  const Clock::duration forty = drawn[40] - drawn[0];
  EXPECT_GE(forty, answerAfter * 10) << Ms(forty);
  EXPECT_LE(forty, answerAfter * 11) << Ms(forty);
}

// The terminal answers in turn: the answer to the cursor shape query is
// owed (and waited for on the way out) until it is read or a status query
// sent after it is answered; a query given up for lost says nothing of it.
TEST(StatusQueries, TheShapeAnswerIsOwedUntilAStatusAnswerFollowsIt) {
  StatusQueryState status;
  status.shapeOwed.store(true);
  const Clock::time_point start{};
  status.noteAsked(start);
  status.noteAsked(start + milliseconds(40));
  EXPECT_TRUE(status.shapeOwed.load()) << "asked only";
  status.dropOldest();
  EXPECT_TRUE(status.shapeOwed.load()) << "a status query given up for lost";
  status.noteAnswered();
  EXPECT_FALSE(status.shapeOwed.load()) << "a status answer came after it";
  EXPECT_FALSE(status.open());
}

}  // namespace
}  // namespace snm

// The intro's pace through a real pseudo-terminal: after every frame the
// program asks the terminal for its status (ESC [ 5 n), and draws the next
// frame only while few frames (MaxFramesInFlight, 4) are unanswered, so a
// slow terminal never has more than those queued and one that answers some
// 30 ms late still gets the full rate. Here the test plays the terminal's part
// and answers by hand; the emulator behind the harness does not answer.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "wire_check.h"

namespace e2e {
namespace {

const std::string StatusQuery = "\x1b[5n";
const std::string StatusAnswer = "\x1b[0n";

int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

SessionOptions WithIntro(const TempDir& dir) {
  SessionOptions o;
  o.dir = dir.path();
  return o;
}

// The most frames on their way unanswered.
constexpr int FramesInFlight = 4;

TEST(TerminalPacing, AFewFramesGoUnansweredAndThenEachWaitsForAnAnswer) {
  TempDir dir;
  Session s(WithIntro(dir));
  ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) == 1; })) << "no status query";
  // Once the terminal is known to answer, frames go until FramesInFlight
  // of them are unanswered, and then wait.
  s.send(StatusAnswer);
  int answered = 1;
  ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) == answered + FramesInFlight; }))
      << Count(s.raw(), StatusQuery) << " queries";
  for (int frame = 0; frame < 5; ++frame) {
    // Unanswered, the queries hold the next frame back.
    const size_t before = s.raw().size();
    s.pump(150);
    EXPECT_EQ(s.raw().size(), before) << "a frame came with " << FramesInFlight << " unanswered";
    // Each answer lets one more frame go.
    s.send(StatusAnswer);
    ++answered;
    ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) == answered + FramesInFlight; }))
        << "no frame and query after answer " << answered;
  }
  EXPECT_NE(s.rowText(1).find("Sinometer v2.69B - Will YOU burn in Hell?"), std::string::npos)
      << s.screenText();
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.pump(100);
  EXPECT_EQ(FirstForeignByte(s.raw()), "");
}

TEST(TerminalPacing, ATerminalThatNeverAnswersIsAskedOnceAndTheFireBurnsOn) {
  TempDir dir;
  Session s(WithIntro(dir));
  ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) == 1; })) << "no status query";
  // Frames keep coming without an answer: far more bytes than one frame.
  const size_t afterFirst = s.raw().size();
  ASSERT_TRUE(s.waitFor([&] { return s.raw().size() > afterFirst + 100000; })) << "the fire stopped";
  EXPECT_EQ(Count(s.raw(), StatusQuery), 1) << "a terminal that does not answer was asked again";
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.pump(100);
  EXPECT_EQ(FirstForeignByte(s.raw()), "");
}

TEST(TerminalPacing, AKeyEndsTheIntroWhileAFrameWaitsForTheTerminal) {
  struct KeyCase {
    const char* name;
    std::string bytes;
  };
  // An extended key arrives as a sequence; a lone ESC is told from the
  // start of one only by the time that passes after it.
  const KeyCase cases[] = {{"a letter", "x"}, {"an arrow key", keys::Up}, {"Escape", keys::Esc}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Session s(WithIntro(dir));
    ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) == 1; }));
    s.send(StatusAnswer);
    // The terminal has answered once: the later queries are waited for.
    ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) >= 2; }));
    s.send(c.bytes);
    ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
    // The key was taken whole by the intro: the title still waits.
    s.pump(200);
    EXPECT_NE(s.rowText(2).find("WELCOME TO THE"), std::string::npos) << s.screenText();
    s.send(keys::Enter);
    EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  }
}

// A terminal that answers every query at once, as tmux and xterm do: an
// answer is always close behind the Escape key, and must not swallow it.
TEST(TerminalPacing, EscapeEndsTheIntroOnATerminalThatAnswers) {
  TempDir dir;
  SessionOptions o = WithIntro(dir);
  o.answerStatusAfterMs = 0;
  Session s(o);
  ASSERT_TRUE(s.waitFor([&] { return s.statusQueries() >= 5; })) << "the fire is not paced by the answers";
  s.send(keys::Esc);
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.pump(200);
  EXPECT_NE(s.rowText(2).find("WELCOME TO THE"), std::string::npos) << "the Escape key was taken twice";
  s.send(keys::Enter);
  EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
}

TEST(TerminalPacing, AfterAnAnswerThatNeverComesTheFireGoesOnAndAsksAgain) {
  TempDir dir;
  Session s(WithIntro(dir));
  ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) == 1; }));
  s.send(StatusAnswer);
  ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) == 1 + FramesInFlight; }));
  // Those answers are lost. The fire does not stop for good: the next
  // frame comes, with a query of its own, which is answered again.
  ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) == 2 + FramesInFlight; }, 10000))
      << "the fire stopped";
  s.send(StatusAnswer);
  ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) == 3 + FramesInFlight; }))
      << "the answer went unnoticed";
  s.send(keys::Enter);
  EXPECT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
}

// A terminal that answers 30 ms late, as VTE does: the frames on their way
// cover the wait, so more than one is unanswered at a time, and never more
// than FramesInFlight; the frames are counted, not timed.
TEST(TerminalPacing, ATerminalThatAnswersLateHasSeveralFramesOnTheirWayAndNoMore) {
  TempDir dir;
  SessionOptions o = WithIntro(dir);
  o.answerStatusAfterMs = 30;
  Session s(o);
  ASSERT_TRUE(s.waitFor([&] { return s.statusQueries() >= 60; }, 10000)) << "the fire is not paced by the answers";
  EXPECT_GE(s.mostStatusQueriesOpen(), 2) << "each frame waited for the answer to the one before";
  EXPECT_LE(s.mostStatusQueriesOpen(), FramesInFlight);
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.pump(100);
  EXPECT_EQ(FirstForeignByte(s.raw()), "");
}

TEST(TerminalPacing, AnAnswerThatArrivesAfterTheIntroIsNoKey) {
  TempDir dir;
  Session s(WithIntro(dir));
  ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) == 1; }));
  s.send(StatusAnswer);
  ASSERT_TRUE(s.waitFor([&] { return Count(s.raw(), StatusQuery) >= 2; }));
  s.send(" ");
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  // The answer to the last frame's query comes late, at the title, which
  // waits for a key: the answer is not one.
  s.send(StatusAnswer);
  s.pump(200);
  EXPECT_NE(s.rowText(2).find("WELCOME TO THE"), std::string::npos) << s.screenText();
  s.send(keys::Enter);
  EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
}

}  // namespace
}  // namespace e2e

// A whole 100-question test for three players, answers hidden, as the
// phones' tests play it: who says YES to what, the results screens walked
// through to the hall of fame, and the same answers typed at the keys, whose
// screens and hall of fame a game with phones must match.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "harness.h"
#include "phone_steps.h"

namespace phones {

using e2e::TempDir;

constexpr int Questions = 100;
// A question takes at least this long, so that no phone goes past the
// server's bound on messages per second (a person's pace is far slower).
constexpr int QuestionPaceMs = 120;

inline bool SaysYes(int player, int question) { return (question * (player + 2)) % 7 < 3; }

inline const std::vector<std::string> Names = {"ANN", "BEN", "CAT", "DAN", "EVE", "FAY"};

struct Outcome {
  std::vector<std::string> screens;
  std::string hof;
};

inline void Finish(Session& s, Outcome& out, const TempDir& dir) {
  ASSERT_NE(s.waitForTextAnywhere("You have finished the purity test", 20000), 0) << s.screenText();
  out.screens = WalkTheResults(s, Names);
  ASSERT_NE(out.screens.back().find("Press Q to quit the SNM"), std::string::npos) << out.screens.back();
  s.send("q");
  ASSERT_TRUE(s.waitForText(21, "Thanks for using the SNM!")) << s.screenText();
  s.send(" ");
  const int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  out.hof = dir.read("purity.hof");
}

inline void PlayByKeys(Outcome& out) {
  TempDir dir;
  dir.copyAllQuestionFiles();
  Session s(e2e::InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send(e2e::keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  s.send("1");
  ASSERT_NE(s.waitForTextAnywhere("Entered for your answer? (Y/N)"), 0) << s.screenText();
  s.send("y");
  ASSERT_NE(s.waitForTextAnywhere("How many people"), 0) << s.screenText();
  s.send("3");
  ASSERT_NE(s.waitForTextAnywhere("customized keys"), 0) << s.screenText();
  s.send("n");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << s.screenText();
  std::string keys;
  for (int q = 1; q <= Questions; ++q)
    for (int p = 1; p <= 3; ++p) keys += SaysYes(p, q) ? "y" : "n";
  for (size_t i = 0; i < keys.size(); i += 60) {
    s.send(keys.substr(i, 60));
    s.pump(30);
  }
  Finish(s, out, dir);
}

// The answers of a player for the whole test, one letter a question (y, n).
inline std::string AnswersOf(int player) {
  std::string letters;
  for (int q = 1; q <= Questions; ++q) letters += SaysYes(player, q) ? "y" : "n";
  return letters;
}

}  // namespace phones

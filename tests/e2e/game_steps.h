// Steps of a game that many tests go through in the real program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace e2e {

// From the title screen through the test menu (the test with that digit)
// and the player options: answers not hidden, the number of players when it
// is asked (empty: not asked, as on a resume), no keys of their own.
inline void StartTest(Session& s, const std::string& digit, const std::string& players) {
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  s.send(digit);
  ASSERT_NE(s.waitForTextAnywhere("Entered for your answer? (Y/N)"), 0) << s.screenText();
  s.send("n");
  if (!players.empty()) {
    ASSERT_NE(s.waitForTextAnywhere("How many people"), 0) << s.screenText();
    s.send(players);
  }
  ASSERT_NE(s.waitForTextAnywhere("customized keys"), 0) << s.screenText();
  s.send("n");
}

// The hall of fame viewer from the title, showing the first table.
inline void OpenTheViewer(Session& s) {
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send("h");
  ASSERT_TRUE(s.waitForText(24, "Press Q to start the SNM!")) << s.screenText();
  ASSERT_NE(s.rowText(3).find("100 Question Test"), std::string::npos) << s.screenText();
}

}  // namespace e2e

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "harness.h"

namespace e2e {
namespace {

TEST(EndToEnd, RefusesToRunWithoutATerminal) {
  TempDir dir;
  SessionOptions o;
  o.dir = dir.path();
  o.stdinIsTerminal = false;
  Session s(o);
  int status = s.waitExit(5000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(s.raw().find("must be a terminal"), std::string::npos);
}

// A terminal of type "dumb" places no cursor and shows no colour: one line
// says so, and the screen is never drawn.
TEST(EndToEnd, RefusesToRunOnADumbTerminal) {
  TempDir dir;
  SessionOptions o;
  o.dir = dir.path();
  o.env = {{"TERM", "dumb"}};
  Session s(o);
  int status = s.waitExit(5000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(s.raw().find("\"dumb\" cannot show the game's screen"), std::string::npos) << s.raw();
  EXPECT_EQ(s.raw().find("\x1b["), std::string::npos) << "the screen was drawn";
}

}  // namespace
}  // namespace e2e

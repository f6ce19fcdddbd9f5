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

}  // namespace
}  // namespace e2e

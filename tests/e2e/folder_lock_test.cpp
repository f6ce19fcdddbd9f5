// The wait for another game's turn at the folder's lock, through the real
// program: the title's creation of the hall of fame waits for as long as the
// other game holds the lock, says so on the bottom row in light grey after a
// moment and erases it when the wait ends; a key typed meanwhile is the
// game's, and Ctrl-C there ends the game with 255. The other game is played
// by this test holding the lock. Two games that both read one saved game
// before either deleted it: exactly one resumes it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "game_steps.h"
#include "harness.h"
#include "other_games_lock.h"

namespace e2e {
namespace {

constexpr const char* Notice = "Waiting for another game to finish writing the hall of fame ...";

using snm::test_common::OtherGamesLock;

// A folder with a question file and no hall of fame, whose lock the other
// game holds: the game started there waits at its title.
struct WaitingAtTheTitle : ::testing::Test {
  void SetUp() override {
    if (!dir.copyQuestionFile("Pur100M.tes")) GTEST_SKIP() << "no question files";
    ASSERT_TRUE(other.held());
    session = std::make_unique<Session>(InFolder(dir));
    ASSERT_TRUE(session->waitForText(25, Notice)) << session->screenText();
  }
  TempDir dir;
  OtherGamesLock other{dir.file("purity.hof.lock")};
  std::unique_ptr<Session> session;
};

TEST_F(WaitingAtTheTitle, ForAsLongAsTheOtherGameHoldsTheLockWithANoticeAndKeepsTheKeys) {
  Session& s = *session;
  for (int column : {1, 40, 63}) EXPECT_EQ(PcForeground(s.cell(column, 25)), 7) << column;
  // Longer than the five seconds after which the game once gave up.
  s.send(keys::Enter);
  s.pump(5500);
  ASSERT_TRUE(s.running()) << s.screenText();
  EXPECT_EQ(s.rowText(25).substr(0, 63), Notice);
  EXPECT_FALSE(dir.exists("purity.hof")) << "nothing is written in the other game's turn";

  other.release();
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  EXPECT_EQ(s.rowText(25).find("Waiting"), std::string::npos) << "the notice has gone";
  EXPECT_EQ(dir.read("purity.hof").size(), 3720u);
}

TEST_F(WaitingAtTheTitle, CtrlCEndsTheGameWith255) {
  Session& s = *session;
  s.send(keys::CtrlC);
  const int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_TRUE(OnTheNormalScreen(s, "^C"));
  EXPECT_FALSE(dir.exists("purity.hof"));
}

// Both games have read the save and wait for the lock to delete it, which
// this test holds; once it lets go, one game deletes the save and resumes,
// and the other finds it gone, as any game that opens a missing file does.
TEST(SavedGameResume, TwoGamesThatReadOneSaveBothWaitingToDeleteItResumeItOnce) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur200.tes")) GTEST_SKIP() << "no question files";
  {
    Session s(InFolder(dir));
    StartTest(s, "3", "1");
    s.send("nn");
    ASSERT_NE(s.waitForRowStartingWith("3. "), 0) << s.screenText();
    s.send("s");
    ASSERT_NE(s.waitForTextAnywhere("Test successfully saved"), 0) << s.screenText();
  }
  ASSERT_EQ(dir.read("Pur200.sav").size(), 11009u);

  std::unique_ptr<Session> games[2];
  for (auto& game : games) {
    game = std::make_unique<Session>(InFolder(dir));
    ASSERT_TRUE(game->waitForText(2, "WELCOME TO THE")) << game->screenText();
    game->send(keys::Enter);
    ASSERT_TRUE(game->waitForText(2, "Please select test to run:")) << game->screenText();
    game->send("3");
    ASSERT_NE(game->waitForTextAnywhere("Do you wish to load the saved game? "), 0) << game->screenText();
  }
  OtherGamesLock other{dir.file("purity.hof.lock")};
  ASSERT_TRUE(other.held());
  for (auto& game : games) {
    game->send("y");
    ASSERT_TRUE(game->waitForText(25, "Waiting for another game to finish writing the saved game ...", 5000))
        << game->screenText();
  }
  other.release();

  int resumed = 0, stopped = 0;
  for (auto& game : games) {
    game->waitFor([&] {
      return game->waitForTextAnywhere("Entered for your answer? (Y/N)", 10) != 0 || !game->running();
    });
    if (game->waitForTextAnywhere("Entered for your answer? (Y/N)", 10) != 0) {
      ++resumed;
      continue;
    }
    const int status = game->waitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(OnTheNormalScreen(*game, "Runtime error 2: cannot open Pur200.sav")) << game->screenText();
    ++stopped;
  }
  EXPECT_EQ(resumed, 1);
  EXPECT_EQ(stopped, 1);
  EXPECT_FALSE(dir.exists("Pur200.sav"));
}

}  // namespace
}  // namespace e2e

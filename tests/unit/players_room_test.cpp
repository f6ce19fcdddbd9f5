// The room's rules: a claimed player is taken by nobody else, a phone that
// comes back with its seat's key gets its player back, and the seats follow
// the test's number of players.
#include "players_room.h"

#include <gtest/gtest.h>

#include <functional>

namespace snm {
namespace {

// Drives a PlayersRoom directly, with small numbers standing for the phones' connections, and
// reads the outcome back through view, answersBy and takeAnswer. Each test gets a new room opened
// for three players. A claim ties a connection to a player and leaves a key behind; leave drops
// the connection but not the key, and a later claim with that key takes the seat again. The steps
// within a test build on one another, so their order matters.
class Room : public ::testing::Test {
 protected:
  void SetUp() override { room.open(3); }
  PlayersRoom room{"http://127.0.0.1:1/s/", PhoneCode{}};
};

TEST_F(Room, ClaimsFollowTheRules) {
  ASSERT_EQ(room.claim(1, 1, "", "first", nullptr), ClaimResult::Claimed);
  struct Case {
    const char* name;
    uint64_t connection;
    int player;
    std::string key;
    ClaimResult result;
  } cases[] = {
      {"a claimed player without its key", 2, 1, "", ClaimResult::Taken},
      {"a claimed player with a wrong key", 2, 1, "guess", ClaimResult::Taken},
      {"a seat above the test's players", 2, 4, "", ClaimResult::NoSuchPlayer},
      {"seat 0", 2, 0, "", ClaimResult::NoSuchPlayer},
      {"a free player", 2, 2, "", ClaimResult::Claimed},
  };
  // The cases share one room and run in order: connection 2 is refused four times and must still
  // be free to take player 2 in the last case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(room.claim(c.connection, c.player, c.key, "new", nullptr), c.result);
  }
  EXPECT_EQ(room.view(1).you, 1);
  EXPECT_EQ(room.view(2).you, 2);
}

TEST_F(Room, AFreeSeatIsClaimedAtTheJoinScreenOnlyAndATakenOneWithItsKeyAlways) {
  ASSERT_EQ(room.claim(1, 1, "", "first", nullptr), ClaimResult::Claimed);
  struct Stage {
    const char* name;
    std::function<void()> enter;
  } stages[] = {
      {"a question", [&] { room.showQuestion(1, "q", "s"); }},
      {"a finished test", [&] { room.endTest(TestStage::Finished); }},
      {"a saved test", [&] { room.endTest(TestStage::Saved); }},
  };
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    stage.enter();
    EXPECT_EQ(room.claim(2, 2, "", "k", nullptr), ClaimResult::NotNow);
    EXPECT_EQ(room.answersBy(2), AnswersBy::Keys);
    // Seat 1 goes from connection 1 to 3 and back within each pass, because the next stage starts
    // by expecting connection 1 in it.
    room.leave(1);
    EXPECT_EQ(room.claim(3, 1, "first", "k", nullptr), ClaimResult::Claimed) << "its own seat, with its key";
    room.leave(3);
    EXPECT_EQ(room.claim(1, 1, "first", "k", nullptr), ClaimResult::Claimed);
  }
  // Opening the room again ends the stages above, so the claim refused three times as NotNow now
  // succeeds.
  room.open(3);
  EXPECT_EQ(room.claim(2, 2, "", "k", nullptr), ClaimResult::Claimed);
}

TEST_F(Room, APhoneThatDropsKeepsItsPlayerAndGetsItBackWithItsKey) {
  ASSERT_EQ(room.claim(1, 1, "", "first", nullptr), ClaimResult::Claimed);
  const std::string key = room.view(1).key;
  EXPECT_EQ(key, "first");
  room.leave(1);
  EXPECT_EQ(room.answersBy(1), AnswersBy::PhoneAway);
  EXPECT_EQ(room.claim(2, 1, "", "other", nullptr), ClaimResult::Taken);
  uint64_t replaced = 0;
  EXPECT_EQ(room.claim(3, 1, key, "other", &replaced), ClaimResult::Claimed);
  // Connection 1 had already left, so no connection is reported as replaced; below, connection 3
  // is still seated and is reported.
  EXPECT_EQ(replaced, 0u);
  EXPECT_EQ(room.answersBy(1), AnswersBy::Phone);
  EXPECT_EQ(room.view(3).you, 1);
  // The seat keeps its first key: the "other" offered with the returning claim is not taken over.
  EXPECT_EQ(room.view(3).key, "first");
  // Coming back while the old connection still seems open moves the seat.
  EXPECT_EQ(room.claim(4, 1, key, "x", &replaced), ClaimResult::Claimed);
  EXPECT_EQ(replaced, 3u);
  EXPECT_EQ(room.view(3).you, 0);
}

TEST_F(Room, JoinedPhonesKeepTheirPlayersForTheNextTestWhileThePlayersAreThere) {
  ASSERT_EQ(room.claim(1, 1, "", "a", nullptr), ClaimResult::Claimed);
  ASSERT_EQ(room.claim(3, 3, "", "c", nullptr), ClaimResult::Claimed);
  room.showQuestion(1, "q", "s");
  room.endTest(TestStage::Finished);
  // Two players leave no seat 3, so connection 3 loses its player. Opening for three again does
  // not give it back.
  room.open(2);
  EXPECT_EQ(room.answersBy(1), AnswersBy::Phone);
  EXPECT_EQ(room.answersBy(3), AnswersBy::Keys);
  EXPECT_EQ(room.view(3).you, 0);
  room.open(3);
  EXPECT_EQ(room.answersBy(3), AnswersBy::Keys);
}

TEST_F(Room, APhoneChangeWakesTheGameAndAGameChangeTellsThePhones) {
  int wakes = 0, tells = 0;
  room.setWakeGame([&] { ++wakes; });
  room.setTellPhones([&] { ++tells; });
  const uint64_t before = room.version();
  room.claim(1, 1, "", "a", nullptr);
  EXPECT_EQ(wakes, 1);
  EXPECT_GT(room.version(), before);
  room.showQuestion(1, "q", "s");
  EXPECT_EQ(wakes, 1);
  // The claim and the question make two tells, while only the claim has woken the game.
  EXPECT_EQ(tells, 2);
  EXPECT_TRUE(room.answer(1, 1, true));
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(room.takeAnswer(1), std::optional<Answer>(Answer::Yes));
  // Taking an answer uses it up, so a second take finds none.
  EXPECT_EQ(room.takeAnswer(1), std::nullopt);
}

TEST_F(Room, NoAnswerCountsOutsideAQuestion) {
  room.claim(1, 1, "", "a", nullptr);
  EXPECT_FALSE(room.answer(1, 0, true));
  room.showQuestion(5, "q", "s");
  room.endTest(TestStage::Aborted);
  // 5 is the number of the question last shown, yet the answer is refused because the test has
  // ended.
  EXPECT_FALSE(room.answer(1, 5, true));
  EXPECT_EQ(room.takeAnswer(1), std::nullopt);
  EXPECT_EQ(room.view(1).stage, TestStage::Aborted);
}

}  // namespace
}  // namespace snm

// Answers from the players' phones: a phone's answer counts as the player's
// key at the player's turn, players are still taken in order, and an answer
// for a question no longer on screen is ignored.
#include <gtest/gtest.h>

#include <string>

#include "colors.h"
#include "console.h"
#include "memory_console.h"
#include "players.h"
#include "runstate.h"
#include "test_support.h"
#include "testrun.h"
#include "testrun_test_support.h"

namespace snm {
namespace {

using snm::testing::ScopedTempDir;
using snm::testing::StartQuestionSeven;

constexpr int Section = 2;
constexpr int Question = snm::testing::QuestionSeven;
// The server's connection ids of the phones of players 1..3.
constexpr uint64_t PhoneOf[] = {0, 101, 102, 103};

class PhoneAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    usePlayersRoom(&room, &display);
    fresh(3, false);
  }
  void TearDown() override { usePlayersRoom(nullptr, nullptr); }

  // Question 7 on the screen and on the phones; players 1..players seated
  // on phones 1..players.
  void fresh(int players, bool hidden) {
    StartQuestionSeven(rs, Section, hidden);
    rs.playerCount = static_cast<int16_t>(players);
    room.open(0);  // every seat free again
    room.open(players);
    for (int p = 1; p <= players; ++p)
      ASSERT_EQ(room.claim(PhoneOf[p], p, "", "key" + std::to_string(p), nullptr), ClaimResult::Claimed);
    showQuestionOnPhones(Question, "Question?", "Section");
  }

  int16_t yes(int player) const { return rs.yesCounts[player][Section]; }

  PlayersRoom room{"http://127.0.0.1:1/s/", PhoneCode{}};
  RunState rs;
  MemoryDisplay display;
  ScopedTempDir folder;
};

TEST_F(PhoneAnswers, PhonesAndKeysTogetherGiveTheSameLineAsKeysAlone) {
  // Players 1 and 3 answer on their phones before their turns, player 2 at
  // the keyboard: the line is the one that three keys would give.
  ASSERT_TRUE(room.answer(PhoneOf[3], Question, true));
  ASSERT_TRUE(room.answer(PhoneOf[1], Question, false));
  display.then([] {});  // player 2 types only once it is player 2's turn
  display.type("y");
  collectAnswers(rs);
  EXPECT_EQ(RowTrimmed(2), "P1: N   P2: Y   P3: Y");
  EXPECT_EQ(ForegroundAt(5, 2), Green);
  EXPECT_EQ(ForegroundAt(13, 2), Cyan);
  EXPECT_EQ(ForegroundAt(21, 2), Red);
  EXPECT_EQ(yes(1), 0);
  EXPECT_EQ(yes(2), 1);
  EXPECT_EQ(yes(3), 1);
  EXPECT_EQ(rs.questionNo, Question);
}

TEST_F(PhoneAnswers, AnAnswerArrivingDuringTheWaitIsTakenAtThePlayersTurn) {
  struct Case {
    const char* name;
    bool hidden;
    std::string line;
  } cases[] = {
      {"shown", false, "P1: Y   P2: N   P3: Y"},
      {"hidden", true, "P1: X   P2: X   P3: X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(3, c.hidden);
    display.then([&] { room.answer(PhoneOf[2], Question, false); });  // ahead of its turn
    display.then([&] { room.answer(PhoneOf[1], Question, true); });
    display.then([&] { room.answer(PhoneOf[3], Question, true); });
    collectAnswers(rs);
    EXPECT_EQ(RowTrimmed(2), c.line);
    EXPECT_EQ(yes(1), 1);
    EXPECT_EQ(yes(2), 0);
    EXPECT_EQ(yes(3), 1);
    EXPECT_EQ(display.keysLeft(), 0u);
  }
}

TEST_F(PhoneAnswers, AnswersThatDoNotCountAreIgnored) {
  struct Case {
    const char* name;
    int question;
    uint64_t from;
  } cases[] = {
      {"the question before", Question - 1, PhoneOf[1]},
      {"a question not yet shown", Question + 1, PhoneOf[1]},
      {"a phone without a seat", Question, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(1, false);
    EXPECT_FALSE(room.answer(c.from, c.question, true));
    display.type("n");
    collectAnswers(rs);
    EXPECT_EQ(RowTrimmed(1), "7. Question? N");
    EXPECT_EQ(yes(1), 0);
  }
}

TEST_F(PhoneAnswers, HeldAnswersOfAQuestionGoWithIt) {
  fresh(1, false);
  ASSERT_TRUE(room.answer(PhoneOf[1], Question, true));
  showQuestionOnPhones(Question + 1, "Next?", "Section");
  rs.questionNo = Question + 1;
  display.type("n");
  collectAnswers(rs);
  EXPECT_EQ(yes(1), 0);
  EXPECT_EQ(RowTrimmed(1), "7. Question? N");
}

TEST_F(PhoneAnswers, ASecondAnswerFromTheSamePhoneIsIgnored) {
  fresh(1, false);
  ASSERT_TRUE(room.answer(PhoneOf[1], Question, true));
  EXPECT_FALSE(room.answer(PhoneOf[1], Question, false));
  collectAnswers(rs);
  EXPECT_EQ(RowTrimmed(1), "7. Question? Y");
  EXPECT_EQ(yes(1), 1);
}

TEST_F(PhoneAnswers, TheSaveKeyTypedAtPlayerOnesTurnWinsOverPlayerOnesPhone) {
  fresh(2, false);
  ASSERT_TRUE(room.answer(PhoneOf[1], Question, true));
  display.type("s");
  collectAnswers(rs);
  EXPECT_EQ(rs.questionNo, SavedMark);
  EXPECT_EQ(yes(1), 0);
  EXPECT_EQ(RowTrimmed(2), "P1: S");
}

TEST_F(PhoneAnswers, AKeyAnswerShowsAsAnsweredOnThePlayersPhone) {
  fresh(1, false);
  EXPECT_FALSE(room.view(PhoneOf[1]).answered);
  display.type("y");
  collectAnswers(rs);
  EXPECT_TRUE(room.view(PhoneOf[1]).answered);
  EXPECT_FALSE(room.answer(PhoneOf[1], Question, false));
}

TEST_F(PhoneAnswers, TheQuestionReachesThePhonesAsUtf8) {
  showQuestionOnPhones(8, "Caf\x82 \x9b\x01?", "Na\x8bve");
  const PhoneView v = room.view(PhoneOf[1]);
  EXPECT_EQ(v.questionNumber, 8);
  EXPECT_EQ(v.questionText, "Caf\xc3\xa9 \xc2\xa2 ?");
  EXPECT_EQ(v.sectionTitle, "Na\xc3\xafve");
}

}  // namespace
}  // namespace snm

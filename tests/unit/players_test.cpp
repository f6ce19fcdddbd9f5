// A player's turn: what the player did, from the player's keys or the
// player's phone alike, with the keys typed first; without a room, the keys
// alone.
#include "players.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console.h"
#include "memory_console.h"

namespace snm {
namespace {

// Checks takeTurn with a real room and an in-memory display: keys are typed into the display,
// phone answers are put into the room, and the turn has to pick between them. The fixture seats a
// phone as player 1, hands room and display to the free functions through usePlayersRoom, and
// shows a question. Player 2 has no phone here.
constexpr int Question = 4;
constexpr uint64_t PhoneOfPlayer1 = 7;

class Turn : public ::testing::Test {
 protected:
  void SetUp() override {
    room.open(2);
    ASSERT_EQ(room.claim(PhoneOfPlayer1, 1, "", "key", nullptr), ClaimResult::Claimed);
    usePlayersRoom(&room, &display);
    showQuestionOnPhones(Question, "Question?", "Section");
  }
  // The free functions work on the room and display given in SetUp, which are members of this
  // fixture, so both are withdrawn before they are destroyed.
  void TearDown() override { usePlayersRoom(nullptr, nullptr); }

  PlayersRoom room{"http://127.0.0.1:1/s/", PhoneCode{}};
  MemoryDisplay display;
};

TEST_F(Turn, SaysWhatThePlayerDidByKeyOrPhone) {
  const TurnKeys usual{'Y', 'N', true, 'S'};
  // A player's own keys may stand where another's meaning would be: the
  // save key on the NO key.
  const TurnKeys saveOnNo{'Y', 'N', true, 'N'};
  const TurnKeys noSave{'Y', 'N', false, 'S'};
  struct Case {
    const char* name;
    TurnKeys keys;
    std::string typed;
    std::optional<bool> phoneSaysYes;  // held before the turn
    Answer answer;
    size_t keysLeft;
  } cases[] = {
      {"the YES key", usual, "y", std::nullopt, Answer::Yes, 0},
      {"the NO key", usual, "n", std::nullopt, Answer::No, 0},
      {"the save key", usual, "s", std::nullopt, Answer::Save, 0},
      {"ESC", usual, "\x1b", std::nullopt, Answer::Escape, 0},
      {"other keys are passed over", usual, "q1 n", std::nullopt, Answer::No, 0},
      {"the save key when the player may not save", noSave, "sy", std::nullopt, Answer::Yes, 0},
      {"the save key on the NO key saves", saveOnNo, "n", std::nullopt, Answer::Save, 0},
      {"the phone's YES", usual, "", true, Answer::Yes, 0},
      {"the phone's NO", usual, "", false, Answer::No, 0},
      {"the phone's NO with the save key on the NO key", saveOnNo, "", false, Answer::No, 0},
      {"a key typed comes before the phone", usual, "sy", true, Answer::Save, 1},
      {"a key passed over does not", usual, "q", false, Answer::No, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keys left by one case would answer the next: "sy" leaves its y unread, and the following
    // case expects the phone's NO, not that YES.
    display.dropKeys();
    showQuestionOnPhones(Question, "Question?", "Section");
    if (c.phoneSaysYes) {
      // The phone answers before the turn starts, so a case with typed keys has both waiting at
      // once.
      ASSERT_TRUE(room.answer(PhoneOfPlayer1, Question, *c.phoneSaysYes));
    }
    display.type(c.typed);
    EXPECT_EQ(takeTurn(1, c.keys), c.answer);
    // In "sy" with saving allowed, the s ends the turn and one key stays; without saving, the s is
    // passed over and the y is read too, leaving none.
    EXPECT_EQ(display.keysLeft(), c.keysLeft);
  }
}

TEST_F(Turn, AnAnswerShowsAsInOnThePlayersPhoneAndASaveOrEscapeDoesNot) {
  const TurnKeys keys{'Y', 'N', true, 'S'};
  struct Case {
    const char* typed;
    bool in;
  } cases[] = {{"y", true}, {"n", true}, {"s", false}, {"\x1b", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Showing the question again has to clear the answered mark: the "s" case expects false right
    // after "n" has set it.
    showQuestionOnPhones(Question, "Question?", "Section");
    display.type(c.typed);
    takeTurn(1, keys);
    EXPECT_EQ(room.view(PhoneOfPlayer1).answered, c.in);
  }
}

TEST_F(Turn, WithoutARoomTheKeysAloneAnswer) {
  // The phone's YES is already waiting when the room is withdrawn, so the NO below can come only
  // from the typed key.
  ASSERT_TRUE(room.answer(PhoneOfPlayer1, Question, true));
  usePlayersRoom(nullptr, nullptr);
  EXPECT_FALSE(phonesInUse());
  EXPECT_EQ(answersBy(1), AnswersBy::Keys);
  display.type("n");
  EXPECT_EQ(takeTurn(1, TurnKeys{'Y', 'N', false, 'S'}), Answer::No);
  // The room is left as it was: its answer untaken.
  EXPECT_EQ(room.takeAnswer(1), std::optional<Answer>(Answer::Yes));
}

}  // namespace
}  // namespace snm

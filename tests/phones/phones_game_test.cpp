// A whole test with phones in the real program: two phones and the keyboard
// together, answers hidden, the phones answering before their turns, one
// phone dropping and coming back; the results and the hall of fame are those
// of the same answers given by keys.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "phone_client.h"
#include "phone_steps.h"
#include "whole_test.h"

namespace phones {
namespace {

using e2e::Session;
using e2e::TempDir;

constexpr int DropAfter = 40;  // phone 1 drops after answering this question

void PlayWithPhones(Outcome& out) {
  PhoneRoom game("1", 3, true);
  auto& [dir, s, room] = game;
  ASSERT_GT(room.port, 0);
  auto first = std::make_unique<Phone>();
  Phone third;
  ASSERT_TRUE(Join(*first, room, 1));
  ASSERT_TRUE(Join(third, room, 3));
  const std::string key = first->last().value("key", "");
  ASSERT_FALSE(key.empty());
  ASSERT_NE(s.waitForTextAnywhere("Player 1: phone joined"), 0) << s.screenText();
  ASSERT_NE(s.waitForTextAnywhere("Player 3: phone joined"), 0) << s.screenText();
  EXPECT_NE(s.waitForTextAnywhere("Player 2: keys"), 0) << s.screenText();
  EXPECT_NE(s.waitForTextAnywhere("Answers are hidden"), 0) << s.screenText();
  s.send(" ");

  for (int q = 1; q <= Questions; ++q) {
    SCOPED_TRACE("question " + std::to_string(q));
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(QuestionPaceMs);
    // Player 3's phone answers first, long before its turn.
    ASSERT_TRUE(WaitForQuestion(third, q)) << Fresh(s);
    ASSERT_TRUE(third.send(Answer(SaysYes(3, q), q)));
    if (q == DropAfter + 1) {
      // Phone 1 comes back with its seat's key and gets its player again.
      first = std::make_unique<Phone>();
      ASSERT_TRUE(first->connect(room));
      ASSERT_TRUE(Claim(*first, 1, key)) << "not back";
    }
    ASSERT_TRUE(WaitForQuestion(*first, q)) << Fresh(s);
    ASSERT_TRUE(first->send(Answer(SaysYes(1, q), q)));
    // The screen shows this question before player 2's turn can be judged.
    ASSERT_NE(s.waitForRowStartingWith(std::to_string(q) + ". "), 0) << Fresh(s);
    ASSERT_TRUE(AtTurnOf(s, 2)) << Fresh(s);
    s.send(SaysYes(2, q) ? "y" : "n");
    std::this_thread::sleep_until(due);
    if (q == DropAfter) {
      ASSERT_TRUE(WaitForQuestion(third, q + 1));
      first->drop();
      // Meanwhile nobody else can take player 1.
      Phone other;
      ASSERT_TRUE(other.connect(room));
      other.send(json{{"claim", 1}});
      ASSERT_TRUE(other.waitFor([](const json& m) {
        return m.value("you", -1) == 0 && m["players"].size() == 3 && !m["players"][0].value("free", true);
      })) << "player 1 was taken while its phone was away";
    }
  }
  Finish(s, out, dir);
}

TEST(PhonesGame, TwoPhonesAndTheKeyboardPlayTheWholeTestAsTheKeysWould) {
  Outcome byKeys, withPhones;
  PlayByKeys(byKeys);
  if (HasFatalFailure()) return;
  PlayWithPhones(withPhones);
  if (HasFatalFailure()) return;
  ASSERT_EQ(withPhones.screens.size(), byKeys.screens.size());
  for (size_t i = 0; i < byKeys.screens.size(); ++i) {
    SCOPED_TRACE("results screen " + std::to_string(i));
    EXPECT_EQ(withPhones.screens[i], byKeys.screens[i]);
  }
  EXPECT_EQ(withPhones.hof.size(), 3720u);
  EXPECT_TRUE(withPhones.hof == byKeys.hof) << "purity.hof differs";
}

}  // namespace
}  // namespace phones

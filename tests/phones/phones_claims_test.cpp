// Who may answer for whom, through the real program: a free seat is claimed
// at the join screen only, where everyone sees the rows; the host keeps a
// squatted seat for the keys; a phone without a seat has a limited time, and
// no address crowds out another's phones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "phone_client.h"
#include "phone_steps.h"

namespace phones {
namespace {

using e2e::Session;
using e2e::TempDir;

bool Seatless(const json& m) { return m.value("you", -1) == 0; }

TEST(Claims, AFreeSeatIsNotTakenDuringATest) {
  PhoneRoom game("3", 2, true);
  auto& [dir, s, room] = game;
  ASSERT_GT(room.port, 0);
  s.send(" ");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << Fresh(s);

  // A guest with the address claims player 2 and answers for it.
  Phone guest(AttackerAddress(0));
  ASSERT_TRUE(guest.connect(room));
  ASSERT_TRUE(guest.waitFor([](const json& m) { return m.value("stage", "") == "question"; }));
  ASSERT_TRUE(guest.send(json{{"claim", 2}}));
  ASSERT_TRUE(guest.send(Answer(true, 1)));
  ASSERT_TRUE(guest.send(json{{"claim", 1}}));
  // The guest is shown the test under way, with no seat to take.
  ASSERT_TRUE(guest.waitFor([](const json& m) {
    bool anyFree = false;
    for (const json& p : m.value("players", json::array())) anyFree |= p.value("free", true);
    return Seatless(m) && m.value("stage", "") == "question" && !anyFree;
  }));
  EXPECT_FALSE(guest.closed());

  // Both players answer at the keys, each at the own turn.
  ASSERT_TRUE(AtTurnOf(s, 1)) << Fresh(s);
  s.send("n");
  ASSERT_TRUE(AtTurnOf(s, 2)) << Fresh(s);
  s.send("n");
  ASSERT_NE(s.waitForRowStartingWith("2. "), 0) << Fresh(s);
  ASSERT_TRUE(AtTurnOf(s, 1)) << Fresh(s);
  EXPECT_EQ(s.rowText(s.cursorRow()).rfind("P1: ", 0), 0u) << Fresh(s);
  s.send(e2e::keys::Esc);
  ASSERT_NE(s.waitForTextAnywhere("Test aborted!"), 0) << Fresh(s);
}

TEST(Claims, TheHostKeepsASquattedSeatForTheKeysUntilOpeningItAgain) {
  PhoneRoom game("1", 2, false);
  auto& [dir, s, room] = game;
  ASSERT_GT(room.port, 0);
  // A squatter takes both seats and goes.
  std::string keys[3];
  for (int p = 1; p <= 2; ++p) {
    Phone squatter(AttackerAddress(p));
    ASSERT_TRUE(Join(squatter, room, p));
    keys[p] = squatter.last().value("key", "");
  }
  ASSERT_NE(s.waitForTextAnywhere("Player 2: phone away"), 0) << Fresh(s);
  ASSERT_NE(s.waitForTextAnywhere("Player 1: phone away"), 0) << Fresh(s);

  s.send("1");
  ASSERT_NE(s.waitForTextAnywhere("Player 1: keys only"), 0) << Fresh(s);
  // Neither the squatter with its key nor anyone else takes it back.
  Phone back(AttackerAddress(1));
  ASSERT_TRUE(back.connect(room));
  ASSERT_TRUE(back.send(json{{"claim", 1}, {"key", keys[1]}}));
  ASSERT_TRUE(back.send(json{{"claim", 1}}));
  ASSERT_TRUE(back.waitFor([](const json& m) {
    return Seatless(m) && m["players"].size() == 2 && !m["players"][0].value("free", true);
  }));
  Phone real;
  ASSERT_TRUE(real.connect(room));
  ASSERT_TRUE(real.send(json{{"claim", 1}}));
  ASSERT_TRUE(real.waitFor(Seatless));
  EXPECT_NE(s.waitForTextAnywhere("Player 1: keys only"), 0) << Fresh(s);

  // Opened again, the real phone takes it.
  s.send("1");
  ASSERT_TRUE(s.waitFor([&] {
    const std::string screen = s.screenText();
    return screen.find("Player 1: keys") != std::string::npos && screen.find("keys only") == std::string::npos;
  })) << Fresh(s);
  ASSERT_TRUE(real.send(json{{"claim", 1}}));
  ASSERT_TRUE(real.waitFor([](const json& m) { return m.value("you", 0) == 1; }));
  ASSERT_NE(s.waitForTextAnywhere("Player 1: phone joined"), 0) << Fresh(s);
  // Other keys start nothing; Enter does.
  s.send("x");
  s.send(e2e::keys::Enter);
  ASSERT_NE(s.waitForFirstQuestion(), 0) << Fresh(s);
  ASSERT_TRUE(WaitForQuestion(real, 1)) << Fresh(s);
  s.send(e2e::keys::Esc);
  ASSERT_NE(s.waitForTextAnywhere("Test aborted!"), 0) << Fresh(s);
}

TEST(Claims, NoAddressCrowdsOutAnotherAddresssPhone) {
  PhoneRoom game("1", 2, false);
  auto& [dir, s, room] = game;
  ASSERT_GT(room.port, 0);
  // A new phone opens the page's WebSocket; before its player taps, an
  // attacker keeps opening seatless WebSockets from a dozen addresses.
  Phone phone;
  ASSERT_TRUE(phone.connect(room));
  ASSERT_TRUE(phone.next().has_value());
  std::vector<std::unique_ptr<Phone>> crowd;
  for (int i = 0; i < 72; ++i) {
    crowd.push_back(std::make_unique<Phone>(AttackerAddress(i % 12)));
    if (crowd.back()->connect(room, room.path + "ws", room.origin(), 1000)) crowd.back()->next(1000);
  }
  // At most four seatless sockets an address: the others were closed.
  int tooMany = 0, full = 0;
  for (auto& p : crowd)
    if (p->waitClosed(20)) {
      tooMany += p->closeReason() == "too many phones at one address" ? 1 : 0;
      full += p->closeReason() == "the room is full" ? 1 : 0;
    }
  EXPECT_GT(tooMany, 0);
  EXPECT_GE(tooMany + full, 72 - 12 * 4);
  ASSERT_FALSE(phone.closed()) << phone.closeReason();
  ASSERT_TRUE(phone.send(json{{"claim", 2}}));
  ASSERT_TRUE(phone.waitFor([](const json& m) { return m.value("you", 0) == 2; }));
  ASSERT_NE(s.waitForTextAnywhere("Player 2: phone joined"), 0) << Fresh(s);
  s.send(" ");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << Fresh(s);
}

TEST(Claims, APhoneWithoutASeatIsClosedAfterItsTime) {
  PhoneRoom game("1", 1, false);
  auto& [dir, s, room] = game;
  ASSERT_GT(room.port, 0);
  Phone idle(AttackerAddress(0));
  ASSERT_TRUE(idle.connect(room));
  ASSERT_TRUE(idle.next().has_value());
  // Answering the server's pings all the while, it is still closed.
  ASSERT_TRUE(idle.waitClosed(45000));
  EXPECT_EQ(idle.closeCode(), 1013);
  EXPECT_EQ(idle.closeReason(), "no player was chosen in time");
  s.send(" ");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << Fresh(s);
}

}  // namespace
}  // namespace phones

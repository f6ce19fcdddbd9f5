// The join screen through a real terminal: its QR code, photographed from
// the terminal's cells, reads back as the address beside it; and the keypad
// page on an emulated phone joins, answers YES and NO and sees "Answered".
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "join_picture.h"
#include "keypad_page.h"
#include "phone_client.h"
#include "phone_steps.h"

namespace phones {
namespace {

using e2e::Session;
using e2e::TempDir;

TEST(JoinScreen, TheCodeOnTheScreenReadsAsTheAddressBesideIt) {
  PhoneRoom game("1", 3, true);
  auto& [dir, s, room] = game;
  ASSERT_GT(room.port, 0);
  Phone phone;
  ASSERT_TRUE(Join(phone, room, 2));
  ASSERT_NE(s.waitForTextAnywhere("Player 2: phone joined"), 0) << s.screenText();
  const std::string shown = Trimmed(s.rowText(AddressRow));
  EXPECT_EQ(shown, "http://127.0.0.1:" + std::to_string(room.port) + room.path);
  EXPECT_EQ(room.path.size(), 24u) << "a 128-bit secret in base64url is 22 characters";

  EXPECT_EQ(CodeOnTheScreen(s, dir, "join-screen"), shown + "\n");
  s.send(" ");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << s.screenText();
}

TEST(Keypad, APhoneInChromiumClaimsAPlayerTapsYesAndNoAndSeesAnswered) {
  PhoneRoom game("1", 2, false);
  auto& [dir, s, room] = game;
  ASSERT_GT(room.port, 0);
  const std::string address = Trimmed(s.rowText(AddressRow));
  KeypadPage page("keypad_driver.py", {address, Pictures()});
  ASSERT_TRUE(page.started());
  // Player 1 taps on the phone; player 2 answers at the keyboard once the
  // page has shown "Answered".
  if (page.said("joined")) {
    EXPECT_NE(s.waitForTextAnywhere("Player 1: phone joined"), 0) << s.screenText();
    s.send(" ");
    // The whole question, as the screen shows it wrapped.
    if (page.said("text ")) {
      const int first = s.waitForRowStartingWith("1. ");
      ASSERT_NE(first, 0) << Fresh(s);
      std::string wrapped = Trimmed(s.rowText(first)).substr(3);
      for (int row = first + 1; row <= 25 && s.rowText(row).rfind("P1: ", 0) != 0; ++row)
        if (!Trimmed(s.rowText(row)).empty()) wrapped += " " + Trimmed(s.rowText(row));
      EXPECT_EQ(page.heard().substr(5), wrapped);
    }
    if (page.said("yes")) {
      ASSERT_TRUE(AtTurnOf(s, 2)) << Fresh(s);
      s.send("n");
      EXPECT_TRUE(s.waitFor([&] { return AnswersRowOf(s, 1) == "P1: Y   P2: N"; })) << Fresh(s);
      if (page.said("no")) {
        ASSERT_NE(s.waitForRowStartingWith("2. "), 0) << Fresh(s);
        ASSERT_TRUE(AtTurnOf(s, 2)) << Fresh(s);
        s.send("y");
        EXPECT_TRUE(s.waitFor([&] { return AnswersRowOf(s, 2) == "P1: N   P2: Y"; })) << Fresh(s);
        ASSERT_NE(s.waitForRowStartingWith("3. "), 0) << Fresh(s);
        s.send(e2e::keys::Esc);
        page.said("over");
      }
    }
  }
  EXPECT_EQ(page.finish(), 0) << page.all();
  ASSERT_NE(s.waitForTextAnywhere("Test aborted!"), 0) << s.screenText();
}

// Over IPv6: the page's WebSocket is allowed to its own host, and when the
// game ends the page says so and stops connecting.
TEST(Keypad, APhoneInChromiumOverIpv6IsToldOfTheGamesEndAndStops) {
  TempDir dir;
  dir.copyAllQuestionFiles();
  Session s(e2e::InFolder(dir, {"/notitle", "--phones=[::1]:0"}));
  const RoomAddress room = ToTheJoinScreen(s, "1", 1, false);
  ASSERT_GT(room.port, 0);
  const std::string address = Trimmed(s.rowText(AddressRow));
  KeypadPage page("keypad_driver.py", {address, Pictures(), "ending"});
  ASSERT_TRUE(page.started());
  if (page.said("joined")) {
    EXPECT_NE(s.waitForTextAnywhere("Player 1: phone joined"), 0) << s.screenText();
    s.send(" ");
    ASSERT_NE(s.waitForFirstQuestion(), 0) << Fresh(s);
    s.send(e2e::keys::Esc);
    ASSERT_NE(s.waitForTextAnywhere("Test aborted!"), 0) << Fresh(s);
    s.send(" ");
    int status;
    ASSERT_NO_FATAL_FAILURE(QuitTheGame(s, status));
    EXPECT_TRUE(WIFEXITED(status));
    if (page.said("ended")) page.said("stopped");
  }
  EXPECT_EQ(page.finish(), 0) << page.all();
}

// Closed by the server (here: more seatless phones at its address than the
// room keeps), the page says why and connects again only when tapped.
TEST(Keypad, APhoneInChromiumClosedByTheServerWaitsForATap) {
  PhoneRoom game("1", 2, false);
  auto& [dir, s, room] = game;
  ASSERT_GT(room.port, 0);
  const std::string address = Trimmed(s.rowText(AddressRow));
  KeypadPage page("keypad_driver.py", {address, Pictures(), "tap"});
  ASSERT_TRUE(page.started());
  std::vector<std::unique_ptr<Phone>> more;
  if (page.said("connected")) {
    for (int i = 0; i < 4; ++i) {
      more.push_back(std::make_unique<Phone>());
      ASSERT_TRUE(more.back()->connect(room));
      ASSERT_TRUE(more.back()->next().has_value());
    }
    if (page.said("closed ")) {
      EXPECT_EQ(page.heard(), "closed Disconnected: too many phones at one address. Tap to connect again.");
      page.said("again");
    }
  }
  EXPECT_EQ(page.finish(), 0) << page.all();
  s.send(" ");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << Fresh(s);
}

}  // namespace
}  // namespace phones

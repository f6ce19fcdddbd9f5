// Steps of a game with phones in the real program: started listening on a
// free loopback port, through the player options to the join screen, whose
// address the phones then use.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "phone_client.h"
#include "secure_phone.h"

namespace phones {

using e2e::Session;

inline e2e::SessionOptions WithPhones(const e2e::TempDir& dir) {
  return e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:0"});
}

// The row of the join screen that holds the address, and the address.
constexpr int AddressRow = 2;
inline std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

// From the title through the menu (the test with that digit) and the player
// options to the join screen; the address shown on it.
inline std::string ToTheJoinScreenShowing(Session& s, const std::string& digit, int players, bool hidden) {
  EXPECT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send(e2e::keys::Enter);
  EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  s.send(digit);
  EXPECT_NE(s.waitForTextAnywhere("Entered for your answer? (Y/N)"), 0) << s.screenText();
  s.send(hidden ? "y" : "n");
  EXPECT_NE(s.waitForTextAnywhere("How many people"), 0) << s.screenText();
  s.send(std::to_string(players));
  EXPECT_NE(s.waitForTextAnywhere("customized keys"), 0) << s.screenText();
  s.send("n");
  EXPECT_TRUE(s.waitForText(1, "Answer on your own phone")) << s.screenText();
  return Trimmed(s.rowText(AddressRow));
}

// The same, with the room's address read off it.
inline RoomAddress ToTheJoinScreen(Session& s, const std::string& digit, int players, bool hidden) {
  RoomAddress room;
  const std::optional<RoomAddress> parsed = ParseRoomAddress(ToTheJoinScreenShowing(s, digit, players, hidden));
  EXPECT_TRUE(parsed.has_value()) << s.screenText();
  if (parsed) room = *parsed;
  return room;
}

// The phone, connected, claims the player's seat (with the seat's key when
// it comes back to it); whether the game gave it that player.
inline bool Claim(WebSocketPhone& phone, int player, const std::string& key = "") {
  json claim{{"claim", player}};
  if (!key.empty()) claim["key"] = key;
  phone.send(claim);
  return phone.waitFor([&](const json& m) { return m.value("you", 0) == player; }).has_value();
}

// A game with phones in a folder of its own with the question files, taken
// to the join screen (the test with that digit, so many players, answers
// hidden or not): the room its phones join. A test names its parts with
// `auto& [dir, s, room] = game;`.
struct PhoneRoom {
  PhoneRoom(const std::string& digit, int players, bool hidden,
            const std::vector<std::string>& args = {"/notitle", "--phones=127.0.0.1:0"})
      : s(e2e::InFolder(WithQuestions(dir), args)), room(ToTheJoinScreen(s, digit, players, hidden)) {}

  e2e::TempDir dir;
  Session s;
  RoomAddress room;

 private:
  static const e2e::TempDir& WithQuestions(const e2e::TempDir& dir) {
    dir.copyAllQuestionFiles();
    return dir;
  }
};

// A phone joined as the player.
inline bool Join(Phone& phone, const RoomAddress& room, int player) {
  return phone.connect(room) && Claim(phone, player);
}

// n more phones from the source address through the https address, each
// connected and given its first message.
inline void OpenFarPhones(std::vector<std::unique_ptr<SecurePhone>>& phones, const SecureAddress& at,
                          const std::string& certificate, const std::string& source, int n) {
  for (int i = 0; i < n; ++i) {
    phones.push_back(std::make_unique<SecurePhone>(certificate, source));
    ASSERT_TRUE(phones.back()->connect(at));
    EXPECT_TRUE(phones.back()->next().has_value());
  }
}

// How many of the phones the server closed with the reason, each read until
// it closes or has been quiet for 200 ms.
template <class P>
int ClosedWith(std::vector<std::unique_ptr<P>>& phones, const std::string& reason) {
  int n = 0;
  for (auto& p : phones) {
    while (!p->closed() && p->next(200)) {
    }
    n += p->closed() && p->closeReason() == reason ? 1 : 0;
  }
  return n;
}

// The phone's view shows question n.
inline bool ShowsQuestion(const json& m, int n) {
  return m.value("stage", "") == "question" && m.contains("question") && m["question"].value("number", 0) == n;
}

// Waits until the phone shows question n (perhaps it does already).
inline bool WaitForQuestion(WebSocketPhone& phone, int n, int timeoutMs = 5000) {
  if (ShowsQuestion(phone.last(), n)) return true;
  return phone.waitFor([&](const json& m) { return ShowsQuestion(m, n); }, timeoutMs).has_value();
}

inline json Answer(bool yes, int question) { return json{{"answer", yes ? "yes" : "no"}, {"question", question}}; }

// The game waits for player p (p > 1) of several: the cursor stands behind
// that player's prefix on the answers' row.
inline bool AtTurnOf(Session& s, int p, int timeoutMs = 5000) {
  const std::string prefix = "P" + std::to_string(p) + ": ";
  return s.waitFor(
      [&] {
        const std::string row = s.rowText(s.cursorRow());
        const int column = s.cursorColumn();
        return column > static_cast<int>(prefix.size()) &&
               row.substr(static_cast<size_t>(column) - 1 - prefix.size(), prefix.size()) == prefix;
      },
      timeoutMs);
}

// The screen as it is now, for a failure's message: the game's output is
// read only while the test waits for it.
inline std::string Fresh(Session& s) {
  s.pump(300);
  return s.screenText();
}

// From the hall of fame ("Press Q to quit the SNM") through the farewell
// screen to the program's end; its wait status into status (-1 until then).
inline void QuitTheGame(Session& s, int& status) {
  status = -1;
  ASSERT_NE(s.waitForTextAnywhere("Press Q to quit the SNM"), 0) << Fresh(s);
  s.send("q");
  ASSERT_TRUE(s.waitForText(21, "Thanks for using the SNM!")) << Fresh(s);
  s.send(" ");
  status = s.waitExit();
}

// The answers' row of question q on the screen as it stands (several
// players: the first row below the question that starts with "P1: "); empty
// when it is not on the screen.
inline std::string AnswersRowOf(Session& s, int q) {
  const std::string head = std::to_string(q) + ". ";
  for (int row = 1; row <= 25; ++row) {
    if (s.rowText(row).rfind(head, 0) != 0) continue;
    for (int below = row + 1; below <= 25; ++below)
      if (s.rowText(below).rfind("P1: ", 0) == 0) return Trimmed(s.rowText(below));
  }
  return "";
}

// Waits until the screen has not changed for a while and returns it.
inline std::string SettledScreen(Session& s) {
  std::string before = s.screenText();
  for (int i = 0; i < 50; ++i) {
    s.pump(120);
    const std::string now = s.screenText();
    if (now == before) return now;
    before = now;
  }
  return before;
}

// From "You have finished" through every results screen to the hall of
// fame, typing the names asked for; the screens in order.
inline std::vector<std::string> WalkTheResults(Session& s, const std::vector<std::string>& names) {
  std::vector<std::string> screens;
  size_t nextName = 0;
  for (int step = 0; step < 80; ++step) {
    const std::string screen = SettledScreen(s);
    screens.push_back(screen);
    if (screen.find("Press Q to quit the SNM") != std::string::npos) break;
    if (s.rowText(s.cursorRow()).find("Please enter your name") != std::string::npos) {
      s.send((nextName < names.size() ? names[nextName++] : std::string("X")) + "\r");
    } else {
      s.send(" ");
    }
  }
  return screens;
}

}  // namespace phones

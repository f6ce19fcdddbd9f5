// What a guest with the room's address can cost the game: sockets closed by
// the server and never answered, idle connections and floods of frames, with
// the process's file limit small; the game keeps its own files, its sockets
// stay well below the limit, and the test is saved and the hall of fame
// read as always.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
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

// The sockets among the process's open files.
int SocketsOf(pid_t pid) {
  int n = 0;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      char target[64] = {};
      const std::string link = folder + "/" + e->d_name;
      if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("socket:", 0) == 0) ++n;
    }
    closedir(d);
  }
  return n;
}

// The soft limit on open files, from /proc/PID/limits.
long SoftFileLimitOf(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line))
    if (line.rfind("Max open files", 0) == 0) return std::atol(line.c_str() + 26);
  return -1;
}

constexpr long HardFileLimit = 256;

// The game under a small file limit (soft:hard), at question 1 of the
// 200-question test with two players, player 2 on its own phone.
class AtTheFileLimit : public ::testing::TestWithParam<long> {
 protected:
  void SetUp() override {
    dir.copyAllQuestionFiles();
    e2e::SessionOptions o = WithPhones(dir);
    o.wrapper = {"/usr/bin/prlimit",
                 "--nofile=" + std::to_string(GetParam()) + ":" + std::to_string(HardFileLimit), "--"};
    session = std::make_unique<Session>(o);
    room = ToTheJoinScreen(*session, "3", 2, false);
    ASSERT_GT(room.port, 0);
    ASSERT_TRUE(Join(own, room, 2));
    session->send(" ");
    ASSERT_TRUE(WaitForQuestion(own, 1)) << Fresh(*session);
  }

  TempDir dir;
  std::unique_ptr<Session> session;
  RoomAddress room;
  Phone own;
};

TEST_P(AtTheFileLimit, NoAttackEndsTheGameOrLosesASave) {
  Session& s = *session;
  EXPECT_EQ(SoftFileLimitOf(s.pid()), HardFileLimit) << "the soft limit raised to the hard one";

  // WebSockets the server closes (one bad message each) that never answer
  // the close, and idle connections that never send a request, from many
  // addresses, more of each than the file limit.
  constexpr int Closed = 300, Idle = 300;
  std::vector<std::unique_ptr<Phone>> closed;
  for (int i = 0; i < Closed; ++i) {
    closed.push_back(std::make_unique<Phone>(AttackerAddress(i % 100)));
    if (!closed.back()->connect(room, room.path + "ws", room.origin(), 1000)) continue;
    closed.back()->sendText("{\"claim\":");
  }
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < Idle; ++i) idle.push_back(std::make_unique<RawConnection>(room.port, AttackerAddress(100 + i % 100)));
  s.pump(300);
  // A quarter of the limit and the listening socket.
  EXPECT_LE(SocketsOf(s.pid()), HardFileLimit / 4 + 1) << "the phones' sockets near the file limit";

  // The game goes on: player 1 at the keys, player 2 on the phone, then
  // player 1 saves; the saved game is written and the hall of fame read.
  ASSERT_TRUE(AtTurnOf(s, 1)) << Fresh(s);
  s.send("y");
  ASSERT_TRUE(AtTurnOf(s, 2)) << Fresh(s);
  ASSERT_TRUE(own.send(Answer(true, 1)));
  ASSERT_TRUE(s.waitFor([&] { return AnswersRowOf(s, 1) == "P1: Y   P2: Y"; })) << Fresh(s);
  ASSERT_NE(s.waitForRowStartingWith("2. "), 0) << Fresh(s);
  s.send("s");
  ASSERT_NE(s.waitForTextAnywhere("Test successfully saved...  Press any key for Hall of Fame/Shame."), 0)
      << Fresh(s);
  EXPECT_TRUE(dir.exists("Pur200.sav"));
  s.send(" ");
  int status;
  ASSERT_NO_FATAL_FAILURE(QuitTheGame(s, status));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << s.raw().substr(s.raw().size() > 300 ? s.raw().size() - 300 : 0);
}

// Both limits small, and a soft limit the game raises to the hard one.
INSTANTIATE_TEST_SUITE_P(Limits, AtTheFileLimit, ::testing::Values(HardFileLimit, 64L));

// Floods of frames that no message counts: each closes its own connection
// with a reason, and the player's phone and the keys go on.
TEST(Floods, FramesBelowTheMessagesCloseTheirConnection) {
  PhoneRoom game("3", 2, false);
  auto& [dir, s, room] = game;
  ASSERT_GT(room.port, 0);
  Phone own;
  ASSERT_TRUE(Join(own, room, 2));
  s.send(" ");
  struct Case {
    const char* name;
    std::string start;  // sent once
    std::string frame;  // then again and again
    std::string reason;
  } cases[] = {
      {"pings", "", ClientFrame(9, ""), "too many pings"},
      {"pongs", "", ClientFrame(10, "x"), "too many pings"},
      {"empty continuation frames", ClientFrame(1, "{", false), ClientFrame(0, "", false), "too much data"},
  };
  int question = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phone flood(AttackerAddress(question));
    ASSERT_TRUE(flood.connect(room));
    ASSERT_TRUE(flood.next().has_value());
    if (!c.start.empty()) {
      ASSERT_TRUE(flood.sendRaw(c.start));
    }
    std::string burst;
    while (burst.size() < 8192) burst += c.frame;
    // A bounded flood: far more than any phone sends, and it stops.
    for (int i = 0; i < 200 && flood.sendRaw(burst); ++i) {
    }
    ASSERT_TRUE(flood.waitClosed()) << "still open";
    EXPECT_EQ(flood.closeCode(), 1008);
    EXPECT_EQ(flood.closeReason(), c.reason);

    // The keys and the player's own phone go on.
    ASSERT_TRUE(WaitForQuestion(own, question)) << Fresh(s);
    ASSERT_NE(s.waitForRowStartingWith(std::to_string(question) + ". "), 0) << Fresh(s);
    s.send("n");
    ASSERT_TRUE(AtTurnOf(s, 2)) << Fresh(s);
    ASSERT_TRUE(own.send(Answer(true, question)));
    ASSERT_TRUE(s.waitFor([&] { return AnswersRowOf(s, question) == "P1: N   P2: Y"; })) << Fresh(s);
    ++question;
  }
  s.send(e2e::keys::Esc);
  ASSERT_NE(s.waitForTextAnywhere("Test aborted!"), 0) << Fresh(s);
}

}  // namespace
}  // namespace phones

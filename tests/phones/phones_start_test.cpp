// Starting and ending with phones: --phones before or after /notitle, a busy
// port or none free as a one-line error, an IPv6 address named as a browser
// names it, --help naming the option and its port, and the phones told when
// the game ends.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "phone_steps.h"

namespace phones {
namespace {

using e2e::Session;
using e2e::TempDir;

// Each case starts its own game in a fresh folder, so no run sees files left by another. Port 0
// lets the system pick a free port; the join screen must then name the port really bound, hence
// the check that it is above 0.
TEST(PhonesStart, PhonesStandBeforeOrAfterNotitle) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // True when the title screen comes first and needs a key before the join screen can be
    // reached.
    bool intro;
  } cases[] = {
      {"after", {"/notitle", "--phones=127.0.0.1:0"}, false},
      {"before", {"--phones=127.0.0.1:0", "/notitle"}, false},
      {"without /notitle", {"--phones=127.0.0.1:0"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.copyAllQuestionFiles();
    Session s(e2e::InFolder(dir, c.args));
    if (c.intro) {
      ASSERT_TRUE(s.waitForText(1, "Sinometer v2.69B - Will YOU burn in Hell?")) << s.screenText();
      s.send(" ");
    }
    const RoomAddress room = ToTheJoinScreen(s, "1", 1, false);
    EXPECT_GT(room.port, 0);
    EXPECT_EQ(room.host, "127.0.0.1");
  }
}

// The test holds the port with a listening socket of its own for the game's whole run, so the
// game's bind is sure to fail.
TEST(PhonesStart, ABusyPortIsAOneLineError) {
  const int busy = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(busy, 0);
  // The braces leave sin_port at 0, so bind takes any free port; getsockname below writes the
  // chosen one back into the same struct.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(busy, 1), 0);
  socklen_t size = sizeof at;
  getsockname(busy, reinterpret_cast<sockaddr*>(&at), &size);
  const int port = ntohs(at.sin_port);

  TempDir dir;
  dir.copyAllQuestionFiles();
  Session s(e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:" + std::to_string(port)}));
  const int status = s.waitExit();
  // Only after the game has exited, or the port could come free before its bind; and ahead of the
  // assertions, since a failing ASSERT returns at once and would leak the socket.
  close(busy);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(s.raw().find("sinometer: port " + std::to_string(port) + " is busy"), std::string::npos) << s.raw();
  EXPECT_FALSE(s.altScreen()) << "the game's screen was shown";
}

// Under strace every bind of the game fails with EADDRINUSE, without any port really being taken.
// The tracer's own log goes to /dev/null, apart from the game's output.
TEST(PhonesStart, NoFreePortIsAOneLineErrorSayingSo) {
  if (std::string(SNM_STRACE).empty()) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  dir.copyAllQuestionFiles();
  e2e::SessionOptions o = e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:0"});
  // Every port in use: the system refuses the bind of port 0 so.
  o.wrapper = {SNM_STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "trace=bind", "-e", "inject=bind:error=EADDRINUSE"};
  // The leak check cannot run under a tracer (in a sanitizer build).
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // Options already set are kept, and the leak setting goes last because a later option overrides
  // an earlier one.
  o.env["ASAN_OPTIONS"] = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  Session s(o);
  const int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(s.raw().find("sinometer: no free port for the phones on 127.0.0.1"), std::string::npos) << s.raw();
  // The error code is the same as for a busy port, but 0 was only a request for any port, so
  // naming it would tell the user nothing.
  EXPECT_EQ(s.raw().find("port 0 is busy"), std::string::npos) << s.raw();
}

TEST(PhonesStart, AnIpv6AddressIsNamedAsABrowserNamesIt) {
  TempDir dir;
  dir.copyAllQuestionFiles();
  // The loopback address written out in full with leading zeros; the screen must show its short
  // form, in brackets.
  Session s(e2e::InFolder(dir, {"/notitle", "--phones=[0:0:0:0:0:0:0:0001]:0"}));
  const RoomAddress room = ToTheJoinScreen(s, "1", 1, false);
  ASSERT_GT(room.port, 0);
  EXPECT_EQ(room.host, "[::1]");
  // The origin and host a browser sends for that address.
  Phone phone;
  ASSERT_TRUE(phone.connect(room, room.path + "ws", "http://[::1]:" + std::to_string(room.port)));
  EXPECT_TRUE(phone.next().has_value());
}

TEST(PhonesStart, TheGamesEndIsToldToThePhones) {
  PhoneRoom game("1", 1, false);
  auto& [dir, s, room] = game;
  ASSERT_GT(room.port, 0);
  Phone phone;
  ASSERT_TRUE(Join(phone, room, 1));
  s.send(" ");
  ASSERT_TRUE(WaitForQuestion(phone, 1)) << Fresh(s);
  s.send(e2e::keys::Esc);
  ASSERT_NE(s.waitForTextAnywhere("Test aborted!"), 0) << Fresh(s);
  s.send(" ");
  int status;
  // A fatal failure inside the helper returns only from the helper; without this wrapper the test
  // would go on to read an unset status.
  ASSERT_NO_FATAL_FAILURE(QuitTheGame(s, status));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The process is already gone here, so the close must have been sent before it exited. 1001 is
  // WebSocket's "going away" code.
  ASSERT_TRUE(phone.waitClosed(2000));
  EXPECT_EQ(phone.closeCode(), 1001);
  EXPECT_EQ(phone.closeReason(), "the game has ended");
}

// In turn: no port at all, a port above 65535, an IPv4 part above 255, and an empty address.
TEST(PhonesStart, AWrongAddressIsAOneLineError) {
  for (const char* arg : {"--phones=nowhere", "--phones=127.0.0.1:99999", "--phones=300.1.1.1:80", "--phones=:80"}) {
    SCOPED_TRACE(arg);
    TempDir dir;
    dir.copyAllQuestionFiles();
    Session s(e2e::InFolder(dir, {arg}));
    const int status = s.waitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(s.raw().find("--phones=ADDRESS:PORT wants an address and a port"), std::string::npos) << s.raw();
  }
}

// No question files are copied, so the help must come without them.
TEST(PhonesStart, HelpNamesTheOptionAndItsPort) {
  TempDir dir;
  Session s(e2e::InFolder(dir, {"--help"}));
  ASSERT_TRUE(WIFEXITED(s.waitExit()));
  EXPECT_NE(s.raw().find("--phones[=ADDRESS:PORT]"), std::string::npos) << s.raw();
  EXPECT_NE(s.raw().find("port 8437"), std::string::npos) << s.raw();
}

}  // namespace
}  // namespace phones

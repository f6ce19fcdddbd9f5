// README's recipes, on loopback: Caddy with `tls internal` forwarding
// https://127.0.0.9:PORT/snm/ to the game; and for a game on another
// machine, the server's nginx forwarding https://127.0.0.2:PORT/snm/ to its
// end of a reverse SSH tunnel, which carries it to the game. Both reach the
// game from 127.0.0.1, named as the proxy, whose X-Forwarded-For the game
// believes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "caddy_proxy.h"
#include "harness.h"
#include "https_proxy.h"
#include "phone_steps.h"
#include "secure_phone.h"
#include "ssh_tunnel.h"

namespace phones {
namespace {

using e2e::Session;
using e2e::TempDir;

// Through the recipe's proxy at the address shown: one address opens more
// seatless phones than it may; the other's phone is untouched, takes
// player 1 and answers.
void FarPhonesThrough(Session& s, const SecureAddress& at, const std::string& certificate) {
  std::vector<std::unique_ptr<SecurePhone>> crowd;
  ASSERT_NO_FATAL_FAILURE(OpenFarPhones(crowd, at, certificate, "127.0.0.5", 6));
  SecurePhone phone(certificate, "127.0.0.6");
  ASSERT_TRUE(phone.connect(at));
  ASSERT_TRUE(Claim(phone, 1));
  EXPECT_EQ(ClosedWith(crowd, "too many phones at one address"), 2);
  EXPECT_FALSE(phone.closed());

  ASSERT_NE(s.waitForTextAnywhere("Player 1: phone joined"), 0) << s.screenText();
  s.send(" ");
  ASSERT_TRUE(phone.waitFor([](const json& m) { return ShowsQuestion(m, 1); }));
  phone.send(Answer(true, 1));
  ASSERT_TRUE(AtTurnOf(s, 2)) << Fresh(s);
  s.send("n");
  EXPECT_TRUE(s.waitFor([&] { return AnswersRowOf(s, 1) == "P1: Y   P2: N"; })) << Fresh(s);
}

TEST(ThroughTheRecipes, CaddyWithItsOwnCertificate) {
  TempDir dir;
  dir.copyAllQuestionFiles();
  const int gamePort = FreePort("127.0.0.1");
  CaddyProxy caddy(gamePort);
  ASSERT_TRUE(caddy.ok()) << caddy.error();
  Session s(e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:" + std::to_string(gamePort),
                                "--phones-url=" + caddy.url(), "--phones-proxy=127.0.0.1"}));
  const std::optional<SecureAddress> at = ParseSecureAddress(ToTheJoinScreenShowing(s, "1", 2, false));
  ASSERT_TRUE(at.has_value()) << s.screenText();
  FarPhonesThrough(s, *at, caddy.certificate());
}

TEST(ThroughTheRecipes, NginxAndAReverseSshTunnel) {
  // sshd's privilege separation wants a /run of its own, a mount namespace.
  if (geteuid() != 0) GTEST_SKIP() << "a mount namespace for the test's own sshd needs root";
  TempDir dir;
  dir.copyAllQuestionFiles();
  const int gamePort = FreePort("127.0.0.1");
  ReverseTunnel tunnel(gamePort);
  ASSERT_TRUE(tunnel.ok()) << tunnel.error();
  HttpsProxyOptions where;
  where.gamePort = tunnel.port();
  HttpsProxy proxy(where);
  ASSERT_TRUE(proxy.ok()) << proxy.error();
  Session s(e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:" + std::to_string(gamePort),
                                "--phones-url=" + proxy.url(), "--phones-proxy=127.0.0.1"}));
  const std::optional<SecureAddress> at = ParseSecureAddress(ToTheJoinScreenShowing(s, "1", 2, false));
  ASSERT_TRUE(at.has_value()) << s.screenText();
  FarPhonesThrough(s, *at, proxy.certificate());
}

}  // namespace
}  // namespace phones

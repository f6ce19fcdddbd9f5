// Friends elsewhere, through the host's own https address: Debian's nginx
// on loopback with a certificate of the test's own forwards
// https://127.0.0.2:PORT/snm/ from 127.0.0.3 to the game on 127.0.0.1,
// which is told that address and that proxy. The join screen and its code
// show the https address; the page, its WebSocket and a whole test go
// through the proxy; nothing else reaches the room.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "https_proxy.h"
#include "join_picture.h"
#include "keypad_page.h"
#include "phone_client.h"
#include "phone_steps.h"
#include "secure_phone.h"
#include "whole_test.h"

namespace phones {
namespace {

using e2e::Session;
using e2e::TempDir;

constexpr const char* Proxy = "127.0.0.3";
// The proxy restarts after this question: both phones lose their
// connections and come back through it with their seats' keys.
constexpr int DropAfter = 50;

// The game behind the proxy: listening on a free loopback port that nginx
// is told before either starts.
// The game behind the proxy, in a folder of its own with the questions:
// listening on a free loopback port that nginx is told before either starts
// (nginx waiting that long for the game to send anything).
struct ProxiedGame {
  explicit ProxiedGame(int readTimeoutSeconds = 60)
      : gamePort(FreePort("127.0.0.1")),
        proxy(HttpsProxyOptions{.gamePort = gamePort, .readTimeoutSeconds = readTimeoutSeconds}) {
    dir.copyAllQuestionFiles();
    session = std::make_unique<Session>(
        e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:" + std::to_string(gamePort),
                            "--phones-url=" + proxy.url(), std::string("--phones-proxy=") + Proxy}));
  }
  TempDir dir;
  int gamePort;
  HttpsProxy proxy;
  std::unique_ptr<Session> session;
};

// The proxied game through to the join screen of test 1 for two players,
// answers shown; the https address it shows, none (with the failure added)
// when the proxy did not start or the address is not an https one.
std::optional<SecureAddress> AtTheJoinScreen(ProxiedGame& game) {
  if (!game.proxy.ok()) {
    ADD_FAILURE() << game.proxy.error();
    return std::nullopt;
  }
  Session& s = *game.session;
  std::optional<SecureAddress> at = ParseSecureAddress(ToTheJoinScreenShowing(s, "1", 2, false));
  if (!at) ADD_FAILURE() << s.screenText();
  return at;
}

// The game's direct address, for what comes to it without the proxy.
RoomAddress Direct(const ProxiedGame& game, const SecureAddress& shown) {
  RoomAddress room;
  room.host = "127.0.0.1";
  room.port = game.gamePort;
  room.path = shown.path;
  return room;
}

TEST(ThroughTheProxy, TheJoinScreenAndItsCodeShowTheHttpsAddress) {
  ProxiedGame game;
  ASSERT_TRUE(game.proxy.ok()) << game.proxy.error();
  Session& s = *game.session;
  const std::string shown = ToTheJoinScreenShowing(s, "1", 2, false);
  const std::string prefix = game.proxy.url();
  ASSERT_EQ(shown.rfind(prefix, 0), 0u) << s.screenText();
  const std::string secret = shown.substr(prefix.size());
  EXPECT_EQ(secret.size(), 23u) << "the room's secret and its slash";
  EXPECT_EQ(secret.back(), '/');
  EXPECT_EQ(CodeOnTheScreen(s, game.dir, "join-screen-https"), shown + "\n");
  s.send(" ");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << s.screenText();
}

TEST(ThroughTheProxy, OnlyTheHttpsAddressReachesTheRoom) {
  ProxiedGame game;
  Session& s = *game.session;
  const std::optional<SecureAddress> at = AtTheJoinScreen(game);
  ASSERT_TRUE(at.has_value());
  const std::string cert = game.proxy.certificate();
  const std::string secretPath = at->path.substr(std::string("/snm").size());  // "/SECRET/"
  const std::string host = at->host + ":" + std::to_string(at->port);

  // Through the proxy, the page with its policy; the secret alone is needed.
  const std::string page =
      SecureExchange(*at, cert, "GET " + at->path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page.substr(0, 300);
  EXPECT_NE(page.find("connect-src 'self'"), std::string::npos) << page.substr(0, 600);
  EXPECT_NE(page.find("Sinometer keypad"), std::string::npos);
  const std::string wrong =
      SecureExchange(*at, cert, "GET /snm/" + std::string(22, 'A') + "/ HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  EXPECT_EQ(wrong.rfind("HTTP/1.1 404", 0), 0u) << wrong.substr(0, 300);

  // Straight to the game: only the public path, with the public host.
  const RoomAddress direct = Direct(game, *at);
  struct Case {
    std::string what, request;
    bool served;
  } cases[] = {
      {"the public path and host", "GET " + at->path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", true},
      {"the public host alone, as nginx's $host", "GET " + at->path + " HTTP/1.1\r\nHost: 127.0.0.2\r\n\r\n", true},
      {"the secret without the path", "GET " + secretPath + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", false},
      {"the game's own host",
       "GET " + at->path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(game.gamePort) + "\r\n\r\n", false},
      {"another port of the public host", "GET " + at->path + " HTTP/1.1\r\nHost: 127.0.0.2:1\r\n\r\n", false},
      {"two Host headers",
       "GET " + at->path + " HTTP/1.1\r\nHost: " + host + "\r\nHost: " + host + "\r\n\r\n", false},
      {"no Host", "GET " + at->path + " HTTP/1.0\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string answer = Exchange(game.gamePort, c.request);
    EXPECT_EQ(answer.rfind(c.served ? "HTTP/1.1 200" : "HTTP/1.1 404", 0), 0u) << answer.substr(0, 200);
  }

  // The WebSocket through the proxy, from the https origin; straight to the
  // game (its own Host) from no origin at all.
  SecurePhone far(cert);
  EXPECT_TRUE(far.connect(*at));
  for (const std::string& origin : {"http://127.0.0.1:" + std::to_string(game.gamePort),
                                    "http://127.0.0.2:" + std::to_string(at->port), at->origin()}) {
    SCOPED_TRACE(origin);
    Phone straight;
    EXPECT_FALSE(straight.connect(direct, at->path + "ws", origin));
  }
  s.send(" ");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << s.screenText();
}

// Requests in a row, as fast as they go: one over the bound on new
// connections from one address (24 at once, then 4 a second).
constexpr int Burst = 48;

// Of the answers, how many began with the status line.
int Counted(const std::vector<std::string>& answers, const std::string& status) {
  int n = 0;
  for (const std::string& a : answers) n += a.rfind(status, 0) == 0 ? 1 : 0;
  return n;
}

TEST(ThroughTheProxy, EachPhonesOwnAddressIsLimitedAndNoOtherOne) {
  ProxiedGame game;
  Session& s = *game.session;
  const std::optional<SecureAddress> at = AtTheJoinScreen(game);
  ASSERT_TRUE(at.has_value());
  const std::string cert = game.proxy.certificate();
  const std::string page = "GET " + at->path + " HTTP/1.1\r\nHost: 127.0.0.2\r\nConnection: close\r\n\r\n";

  // Phone A's address asks again and again through the proxy, saying it is
  // others (which the proxy's own entry, after these, makes plain).
  std::vector<std::string> fromA;
  for (int i = 0; i < Burst; ++i)
    fromA.push_back(SecureExchange(*at, cert,
                                   "GET " + at->path + " HTTP/1.1\r\nHost: 127.0.0.2\r\nX-Forwarded-For: 10.0.0." +
                                       std::to_string(i) + "\r\nConnection: close\r\n\r\n",
                                   "127.0.0.5"));
  EXPECT_EQ(fromA.front().rfind("HTTP/1.1 200", 0), 0u) << fromA.front().substr(0, 200);
  EXPECT_GT(Counted(fromA, "HTTP/1.1 502"), 0) << "phone A's address was never refused";
  EXPECT_LT(Counted(fromA, "HTTP/1.1 200"), Burst);

  // Phone B, through the same proxy, is not held back by A's requests.
  EXPECT_EQ(SecureExchange(*at, cert, page, "127.0.0.6").rfind("HTTP/1.1 200", 0), 0u);
  SecurePhone b(cert, "127.0.0.6");
  ASSERT_TRUE(b.connect(*at));
  EXPECT_TRUE(Claim(b, 1));
  s.send(" ");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << s.screenText();
}

TEST(ThroughTheProxy, TheSeatlessPhonesOfOneAddressAreBoundedAndNoOtherAddresss) {
  ProxiedGame game;
  Session& s = *game.session;
  const std::optional<SecureAddress> at = AtTheJoinScreen(game);
  ASSERT_TRUE(at.has_value());
  // Four seatless phones an address at most: A opens two more than that,
  // B as many as it may, all through the one proxy.
  std::vector<std::unique_ptr<SecurePhone>> a, b;
  OpenFarPhones(a, *at, game.proxy.certificate(), "127.0.0.5", 6);
  OpenFarPhones(b, *at, game.proxy.certificate(), "127.0.0.6", 4);
  EXPECT_EQ(ClosedWith(a, "too many phones at one address"), 2);
  EXPECT_EQ(ClosedWith(b, "too many phones at one address"), 0);
  for (auto& p : b) EXPECT_FALSE(p->closed());
  EXPECT_TRUE(Claim(*b.back(), 1));
  s.send(" ");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << s.screenText();
}

TEST(ThroughTheProxy, AForwardedForSentStraightToTheGameIsNotBelieved) {
  ProxiedGame game;
  Session& s = *game.session;
  const std::optional<SecureAddress> at = AtTheJoinScreen(game);
  ASSERT_TRUE(at.has_value());

  // From 127.0.0.4, not the proxy, each request naming another client:
  // all are counted as 127.0.0.4's, which runs over its bound.
  std::vector<std::string> straight;
  for (int i = 0; i < Burst; ++i)
    straight.push_back(Exchange(game.gamePort,
                                "GET " + at->path + " HTTP/1.1\r\nHost: 127.0.0.2\r\nX-Forwarded-For: 127.0.0." +
                                    std::to_string(10 + i) + "\r\n\r\n",
                                2000, "127.0.0.4"));
  EXPECT_EQ(straight.front().rfind("HTTP/1.1 200", 0), 0u) << straight.front().substr(0, 200);
  const int answered = Counted(straight, "HTTP/1.1 200");
  EXPECT_LT(answered, Burst) << "every request was taken as another client's";
  int refused = 0;
  for (const std::string& a : straight) refused += a.empty() ? 1 : 0;
  EXPECT_EQ(refused + answered, Burst) << "a refusal is the closed connection, nothing said";

  // Through the proxy, the phones are not held back by it.
  SecurePhone phone(game.proxy.certificate(), "127.0.0.5");
  ASSERT_TRUE(phone.connect(*at));
  EXPECT_TRUE(Claim(phone, 2));
  s.send(" ");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << s.screenText();
}

TEST(ThroughTheProxy, AnIdlePhoneOutlastsTheProxysIdleTimeout) {
  // nginx gives up on a connection the game sends nothing on for 15 s; the
  // game's pings, every 10 s, keep the idle phone's.
  ProxiedGame game(15);
  Session& s = *game.session;
  const std::optional<SecureAddress> at = AtTheJoinScreen(game);
  ASSERT_TRUE(at.has_value());
  SecurePhone phone(game.proxy.certificate());
  ASSERT_TRUE(phone.connect(*at));
  ASSERT_TRUE(Claim(phone, 1));
  // 35 s without a message either way, the client answering the pings.
  EXPECT_FALSE(phone.next(35000).has_value());
  ASSERT_FALSE(phone.closed()) << phone.closeCode() << " " << phone.closeReason();
  s.send(" ");
  EXPECT_TRUE(phone.waitFor([](const json& m) { return ShowsQuestion(m, 1); }));
}

bool Failed(const std::string& what) {
  ADD_FAILURE() << what;
  return false;
}

// Player 1 on the keypad page in Chromium and player 2 on a phone of the
// tests, both through the proxy, player 3 at the keys: the same results and
// hall of fame as the keys alone give.
void PlayThroughTheProxy(Outcome& out) {
  ProxiedGame game;
  ASSERT_TRUE(game.proxy.ok()) << game.proxy.error();
  Session& s = *game.session;
  const std::string shown = ToTheJoinScreenShowing(s, "1", 3, true);
  const std::optional<SecureAddress> at = ParseSecureAddress(shown);
  ASSERT_TRUE(at.has_value()) << s.screenText();
  KeypadPage page("far_keypad_driver.py", {shown, game.proxy.spkiHash(), Pictures(), AnswersOf(1)});
  ASSERT_TRUE(page.started());
  auto second = std::make_unique<SecurePhone>(game.proxy.certificate());
  bool played = false;
  if (page.said("joined")) {
    played = [&] {
      EXPECT_NE(s.waitForTextAnywhere("Player 1: phone joined"), 0) << s.screenText();
      if (!second->connect(*at)) return Failed("the second phone got no WebSocket");
      if (!Claim(*second, 2))
        return Failed("the second phone is not player 2");
      const std::string key = second->last().value("key", "");
      EXPECT_NE(s.waitForTextAnywhere("Player 2: phone joined"), 0) << s.screenText();
      s.send(" ");
      for (int q = 1; q <= Questions; ++q) {
        SCOPED_TRACE("question " + std::to_string(q));
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(QuestionPaceMs);
        const auto shows = [q](const json& m) { return ShowsQuestion(m, q); };
        if (q == DropAfter + 1) {
          // The server's proxy restarts: both phones lose their connections
          // and come back through it with their seats' keys (the page by
          // itself).
          game.proxy.restart();
          if (!game.proxy.ok()) return Failed("nginx did not start again: " + game.proxy.error());
          second = std::make_unique<SecurePhone>(game.proxy.certificate());
          if (!second->connect(*at)) return Failed("the second phone did not get back in");
          if (!Claim(*second, 2, key))
            return Failed("the second phone did not get its player back");
        }
        if (!ShowsQuestion(second->last(), q) && !second->waitFor(shows, 20000))
          return Failed("the second phone does not show the question");
        second->send(Answer(SaysYes(2, q), q));
        // The first tap shows pressed, then "Answered" with the game's view,
        // which waits for player 3 meanwhile.
        if (q == 1 && !(page.said("pressed") && page.said("answered"))) return false;
        // The screen shows this question before player 3's turn can be judged.
        if (s.waitForRowStartingWith(std::to_string(q) + ". ", 20000) == 0) return Failed("the question is not shown");
        if (!AtTurnOf(s, 3, 20000)) return Failed("not player 3's turn");
        s.send(SaysYes(3, q) ? "y" : "n");
        std::this_thread::sleep_until(due);
      }
      return true;
    }();
    EXPECT_TRUE(played) << Fresh(s);
    if (played) {
      Finish(s, out, game.dir);
      page.said("over");
    }
  }
  EXPECT_EQ(page.finish(), 0) << page.all();
}

TEST(ThroughTheProxy, AFarPhoneInChromiumPlaysAWholeTestWithASecondPhoneAndTheKeys) {
  Outcome byKeys, throughTheProxy;
  PlayByKeys(byKeys);
  if (HasFatalFailure()) return;
  PlayThroughTheProxy(throughTheProxy);
  if (HasFatalFailure()) return;
  ASSERT_EQ(throughTheProxy.screens.size(), byKeys.screens.size());
  for (size_t i = 0; i < byKeys.screens.size(); ++i) {
    SCOPED_TRACE("results screen " + std::to_string(i));
    EXPECT_EQ(throughTheProxy.screens[i], byKeys.screens[i]);
  }
  EXPECT_TRUE(throughTheProxy.hof == byKeys.hof) << "purity.hof differs";
}

TEST(ThroughTheProxy, AnAddressTooLongForTheJoinScreenIsRefusedInOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--phones-url=https://" + std::string(60, 'h') + ".example.org/snm/"},
       "sinometer: the --phones-url address is too long for the join screen: with the room's secret it has 108 "
       "characters, and the screen holds 78 (shorten the host or the path)"},
      {{"--phones-url=http://127.0.0.2:8443/snm/"}, "sinometer: --phones-url= wants the host's own https address"},
      {{"--phones=127.0.0.1:0", "--phones-proxy=127.0.0.3"},
       "sinometer: --phones-proxy= names the proxy in front of --phones-url=; give that address too"},
      {{"--phones-url=https://127.0.0.2:8443/snm/", "--phones-proxy=proxy"},
       "sinometer: --phones-proxy=ADDRESS wants the address the proxy connects from"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    TempDir dir;
    dir.copyAllQuestionFiles();
    std::vector<std::string> args = {"/notitle"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Session s(e2e::InFolder(dir, args));
    const int status = s.waitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string said = s.raw();
    EXPECT_NE(said.find(c.line), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.rfind('\n')) << "more than one line: " << said;
    EXPECT_FALSE(s.altScreen()) << "the game's screen was shown";
  }
}

}  // namespace
}  // namespace phones

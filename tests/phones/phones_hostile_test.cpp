// Hostile clients while the game runs: every request without the room's
// secret is refused the same way, bad messages close only their own
// connection with a clear reason, floods, idle crowds and slow headers are
// bounded, and between the cases the host keeps echoing keys and the
// player's own phone keeps answering.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "phone_client.h"
#include "phone_steps.h"

namespace phones {
namespace {

using e2e::Session;
using e2e::TempDir;

// Holds names alone, not sizes or contents, and does not go into subfolders. A set makes two
// listings comparable whatever order readdir gives them in. A folder that cannot be opened gives
// an empty set.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Each test gets a game of its own in the 200-question test, player 1 on its own phone and player
// 2 at the keys. A test sends its hostile traffic and then calls answerByPhoneAndKey, which plays
// one whole question to show that the host still works.
class Hostile : public ::testing::Test {
 protected:
  // The order matters: the question files are in place before the program starts, and the seat is
  // claimed before the space leaves the join screen, since a free seat cannot be claimed once the
  // test runs. A fatal failure here keeps the test body from running.
  void SetUp() override {
    dir.copyAllQuestionFiles();
    session = std::make_unique<Session>(WithPhones(dir));
    room = ToTheJoinScreen(*session, "3", 2, false);
    ASSERT_GT(room.port, 0);
    ASSERT_TRUE(Join(*own, room, 1));
    // Read right after joining; the crowd test needs it to claim the same seat from a new
    // connection.
    key = own->last().value("key", "");
    session->send(" ");
    // Taken before any hostile request is sent, so a name that appears or vanishes by the end of a
    // test shows up in the comparison.
    filesBefore = FilesIn(dir.path());
  }

  // Question q is answered: YES by player 1's own phone, YES by player 2's
  // key, both echoed; the game goes on to the next question.
  void answerByPhoneAndKey(const std::string& why) {
    SCOPED_TRACE("the host after " + why);
    Session& s = *session;
    // The phone may still be showing the question before, so its view is awaited first: an answer
    // naming another question is ignored.
    ASSERT_TRUE(WaitForQuestion(*own, question)) << Fresh(s);
    ASSERT_TRUE(own->send(Answer(true, question)));
    // AtTurnOf looks only at the prefix before the cursor, which is alike for every question.
    // Waiting for this question's row first keeps an earlier "P2: " from passing for the present
    // turn.
    ASSERT_NE(s.waitForRowStartingWith(std::to_string(question) + ". "), 0) << Fresh(s);
    ASSERT_TRUE(AtTurnOf(s, 2)) << Fresh(s);
    s.send("y");
    // The phone showing the next question proves that both answers were taken; only then is the
    // finished row read, with both echoes in it.
    ASSERT_TRUE(WaitForQuestion(*own, question + 1)) << Fresh(s);
    ASSERT_TRUE(s.waitFor([&] { return AnswersRowOf(s, question) == "P1: Y   P2: Y"; })) << Fresh(s);
    // Reached only when every step above passed. A failed ASSERT returns from this helper alone,
    // so the calling test goes on with the number unchanged.
    ++question;
    // Under the phone's bound on messages per second.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(room.port); }
  // The extra text must be whole header lines, each ending in CRLF, because the blank line that
  // ends the headers is added right behind it. A body is appended by the caller. An empty
  // hostHeader means the room's own host and port.
  std::string request(const std::string& target, const std::string& extra = "", const std::string& method = "GET",
                      const std::string& hostHeader = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: " + (hostHeader.empty() ? host() : hostHeader) + "\r\n" +
           extra + "\r\n";
  }
  // An empty origin leaves the header out altogether, while "null" is sent as a value; the two are
  // separate cases. The extra lines come last, so they can repeat a Host or Origin header already
  // given.
  std::string upgrade(const std::string& target, const std::string& origin, const std::string& extra = "",
                      const std::string& hostHeader = "") {
    return request(target,
                   "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                       (origin.empty() ? std::string() : "Origin: " + origin + "\r\n") + extra,
                   "GET", hostHeader);
  }

  // Declared before the session and therefore destroyed after it, so the folder object outlives
  // the game that runs in it.
  TempDir dir;
  std::unique_ptr<Session> session;
  RoomAddress room;
  // Held by pointer so that a test can drop this phone and put a new connection in its place.
  std::unique_ptr<Phone> own = std::make_unique<Phone>();
  std::string key;
  // The question the game is waiting on; answerByPhoneAndKey moves it on by one, and tests use it
  // to name questions before or after the current one.
  int question = 1;
  std::set<std::string> filesBefore;
};

TEST_F(Hostile, EveryRequestWithoutTheSecretIsRefusedTheSameWay) {
  // Strips the slash at each end of the path: for "/abc/" the size is 5, so three characters are
  // taken from index 1, giving "abc".
  const std::string secret = room.path.substr(1, room.path.size() - 2);
  std::string wrong = secret;
  // Replaces one character with one that surely differs, keeping the length, so that this case is
  // wrong in content only.
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
  // The correct request must succeed first; otherwise the refusals below could come from a server
  // that refuses everything.
  const std::string page = Exchange(room.port, request(room.path));
  ASSERT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.substr(0, 200);
  EXPECT_NE(page.find("<title>Sinometer keypad</title>"), std::string::npos);

  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no secret", request("/")},
      {"a wrong secret", request("/" + wrong + "/")},
      {"the secret cut short", request("/" + secret.substr(0, secret.size() - 1) + "/")},
      {"the secret and more", request("/" + secret + "x/")},
      {"another path under the secret", request(room.path + "index.html")},
      {"a POST of the page", request(room.path, "Content-Length: 0\r\n", "POST")},
      {"a body with the page", request(room.path, "Content-Length: 5\r\n") + "hello"},
      {"headers too large", request(room.path, "X-Fill: " + std::string(3000, 'a') + "\r\n")},
      {"a WebSocket without the secret", upgrade("/ws", room.origin())},
      {"a WebSocket with a wrong secret", upgrade("/" + wrong + "/ws", room.origin())},
      {"a WebSocket from another origin", upgrade(room.path + "ws", "http://evil.example")},
      {"a WebSocket without an origin", upgrade(room.path + "ws", "")},
      {"a WebSocket from a null origin", upgrade(room.path + "ws", "null")},
      {"a WebSocket from another port", upgrade(room.path + "ws", "http://127.0.0.1:1")},
      {"the page at another host (DNS rebinding)", request(room.path, "", "GET", "evil.example:" + std::to_string(room.port))},
      {"the page at the room's address on another port", request(room.path, "", "GET", "127.0.0.1:1")},
      {"the page with two Host headers", request(room.path, "Host: " + host() + "\r\n")},
      {"the page with two Origin headers", request(room.path, "Origin: " + room.origin() + "\r\nOrigin: " + room.origin() + "\r\n")},
      {"a WebSocket at another host", upgrade(room.path + "ws", room.origin(), "", "evil.example")},
      {"a WebSocket with two Host headers", upgrade(room.path + "ws", room.origin(), "Host: " + host() + "\r\n")},
      {"a WebSocket with two Origin headers",
       upgrade(room.path + "ws", room.origin(), "Origin: http://evil.example\r\n")},
      {"a WebSocket of another version",
       request(room.path + "ws", "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 8\r\n"
                                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: " + room.origin() + "\r\n")},
      {"a WebSocket without a key",
       request(room.path + "ws", "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                 "Origin: " + room.origin() + "\r\n")},
  };
  std::string first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = Exchange(room.port, c.bytes, 5000, AttackerAddress(0));
    EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << answer;
    // The first refusal becomes the pattern, and the others must match it byte for byte. A
    // difference in a header or the body would tell a client which check it had failed, for
    // instance that its secret was right but its origin wrong.
    if (first.empty()) first = answer;
    EXPECT_EQ(answer, first) << "refused another way";
  }
  answerByPhoneAndKey("the refused requests");
  EXPECT_EQ(FilesIn(dir.path()), filesBefore);
}

TEST_F(Hostile, NoAnswerNamesTheServersLibrary) {
  const std::string page = Exchange(room.port, request(room.path), 5000, AttackerAddress(0));
  const std::string refused = Exchange(room.port, request("/"), 5000, AttackerAddress(0));
  // A raw connection is used because the test needs the text of the handshake's answer itself.
  RawConnection socket(room.port, AttackerAddress(0));
  ASSERT_TRUE(socket.send(upgrade(room.path + "ws", room.origin())));
  const std::string upgraded = socket.readAll(500);
  ASSERT_EQ(upgraded.rfind("HTTP/1.1 101 ", 0), 0u) << upgraded;
  for (const std::string& answer : {page, refused, upgraded}) {
    // Only the part before the blank line is searched, so page text or WebSocket frames behind the
    // headers play no part.
    const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    EXPECT_EQ(head.find("Beast"), std::string::npos) << head;
    EXPECT_EQ(head.find("Boost"), std::string::npos) << head;
  }
  EXPECT_NE(page.find("connect-src 'self'"), std::string::npos) << page.substr(0, page.find("\r\n\r\n"));
}

TEST_F(Hostile, BadMessagesCloseTheirConnectionWithAReason) {
  struct Case {
    const char* name;
    std::string text;
    bool binary;
    int code;
    // Empty means that only the close code is compared, as for the oversized message.
    std::string reason;
  } cases[] = {
      {"an oversized message", "{\"claim\":2,\"key\":\"" + std::string(1000, 'a') + "\"}", false, 1009, ""},
      {"malformed JSON", "{\"claim\":", false, 1008, "not a JSON object"},
      {"an array", "[1,2]", false, 1008, "not a JSON object"},
      {"an unknown message", "{\"hello\":1}", false, 1008, "unknown message"},
      {"an extra field", "{\"claim\":2,\"name\":\"\\u001b[2J\"}", false, 1008, "unknown field"},
      {"a player out of range", "{\"claim\":12}", false, 1008, "no such player"},
      {"a player as text", "{\"claim\":\"2\"}", false, 1008, "no such player"},
      {"a key with control characters", "{\"claim\":2,\"key\":\"\\u001b]0;x\\u0007\"}", false, 1008, "bad key"},
      {"an answer neither yes nor no", "{\"answer\":\"maybe\",\"question\":1}", false, 1008, "an answer is yes or no"},
      {"a question number out of range", "{\"answer\":\"yes\",\"question\":99999999999}", false, 1008, "no such question"},
      {"a binary message", "\x01\x02", true, 1003, "text messages only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phone bad(AttackerAddress(0));
    ASSERT_TRUE(bad.connect(room));
    // Reading the first message shows that the connection worked before the bad message went out.
    ASSERT_TRUE(bad.next().has_value());
    c.binary ? bad.sendBinary(c.text) : bad.sendText(c.text);
    ASSERT_TRUE(bad.waitClosed()) << "still open";
    EXPECT_EQ(bad.closeCode(), c.code);
    if (!c.reason.empty()) {
      EXPECT_EQ(bad.closeReason(), c.reason);
    }
  }
  answerByPhoneAndKey("the bad messages");
  // Taken after a question has been played, because the game's output is read only while the test
  // waits for it. The text looked for comes from the extra field's value, which must not reach the
  // host's terminal.
  const std::string screen = session->screenText();
  EXPECT_EQ(screen.find("[2J"), std::string::npos);
  EXPECT_EQ(FilesIn(dir.path()), filesBefore);
}

TEST_F(Hostile, AClaimedPlayerAndAQuestionNoLongerShownChangeNothing) {
  Phone other(AttackerAddress(0));
  ASSERT_TRUE(other.connect(room));
  other.send(json{{"claim", 1}});
  other.send(json{{"claim", 1}, {"key", "AAAAAAAAAAAAAAAAAAAAAA"}});
  // A "you" of 0 means no seat; the default of -1 keeps a message without that field from
  // counting.
  ASSERT_TRUE(other.waitFor([](const json& m) { return m.value("you", -1) == 0; }));
  EXPECT_FALSE(other.closed()) << "a claim that lost a race is no fault";
  answerByPhoneAndKey("two claims of a claimed player");

  // An answer to question 1 while question 2 is on screen: ignored, and the
  // phone's own answer to question 2 counts.
  ASSERT_TRUE(WaitForQuestion(*own, question));
  // With question 2 on screen these two answers name questions 1 and 3. Both say no, while the
  // helper below answers yes and expects "P1: Y", so a stray answer that counted would show in the
  // row.
  ASSERT_TRUE(own->send(Answer(false, question - 1)));
  ASSERT_TRUE(own->send(Answer(false, question + 1)));
  // A view without the "answered" field is taken as answered, so the wait ends only on one that
  // plainly says the question is still open.
  ASSERT_TRUE(own->waitFor([&](const json& m) { return ShowsQuestion(m, question) && !m.value("answered", true); }));
  answerByPhoneAndKey("answers to questions not on screen");
}

TEST_F(Hostile, AFloodClosesItsConnection) {
  Phone flood(AttackerAddress(0));
  ASSERT_TRUE(flood.connect(room));
  // The flooding phone never claims a seat, so its answers belong to no player. The loop ends
  // early once a send fails or the close is seen.
  for (int i = 0; i < 200 && !flood.closed(); ++i)
    if (!flood.send(Answer(true, question))) break;
  ASSERT_TRUE(flood.waitClosed());
  EXPECT_EQ(flood.closeCode(), 1008);
  EXPECT_EQ(flood.closeReason(), "too many messages");
  answerByPhoneAndKey("a flood");
}

TEST_F(Hostile, HundredsOfIdleConnectionsLeaveRoomForPhones) {
  constexpr int Idle = 400;
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < Idle; ++i) {
    // Spread over 40 addresses, this makes ten connections from each.
    idle.push_back(std::make_unique<RawConnection>(room.port, AttackerAddress(i % 40)));
    ASSERT_TRUE(idle.back()->open());
  }
  answerByPhoneAndKey("hundreds of idle connections");
  // A new phone still gets the page and its WebSocket.
  const std::string page = Exchange(room.port, request(room.path));
  EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.substr(0, 100);
  Phone late;
  EXPECT_TRUE(late.connect(room));
  EXPECT_TRUE(late.next().has_value());
  // The oldest were dropped to make room.
  int dropped = 0;
  for (auto& c : idle) {
    bool closed = false;
    c->readAll(20, &closed);
    dropped += closed ? 1 : 0;
  }
  // At least 352 of the 400 must have been closed, which leaves 48 at most still open.
  EXPECT_GE(dropped, Idle - 48);
}

TEST_F(Hostile, CrowdsOfWebSocketsLeaveRoomForAClaimedPhoneComingBack) {
  std::vector<std::unique_ptr<Phone>> crowd;
  int refused = 0;
  // More than the server keeps, from many addresses.
  for (int i = 0; i < 60; ++i) {
    // Each socket comes from an index of its own, so that the bound on the whole room is tested
    // and not the one for a single address.
    crowd.push_back(std::make_unique<Phone>(AttackerAddress(i)));
    if (!crowd.back()->connect(room)) continue;
    crowd.back()->next();
  }
  // The phone of player 1 drops and comes back through the crowd.
  own->drop();
  own = std::make_unique<Phone>();
  ASSERT_TRUE(own->connect(room));
  // The key is what gives the seat back: a claim without it is turned down while the seat is held
  // for the phone that left.
  ASSERT_TRUE(Claim(*own, 1, key));
  for (auto& p : crowd)
    if (p->waitClosed(50) && p->closeReason() == "the room is full") ++refused;
  // Without a refusal the room was never full, and the phone's return would prove nothing about
  // crowds.
  EXPECT_GT(refused, 0) << "no bound on the crowd";
  answerByPhoneAndKey("a crowd of WebSockets");
}

TEST_F(Hostile, SlowHeadersAreCutOff) {
  RawConnection slow(room.port);
  // The blank line that ends the headers is never sent, so the request stays unfinished and the
  // server has to give up by itself.
  ASSERT_TRUE(slow.send("GET " + room.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  bool closed = false;
  const std::string got = slow.readAll(10000, &closed);
  EXPECT_TRUE(closed) << "a request that never ends is kept open";
  EXPECT_EQ(got, "") << "a request not whole got an answer";
  answerByPhoneAndKey("slow headers");
}

}  // namespace
}  // namespace phones

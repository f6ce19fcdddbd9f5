// What a phone may send: "I am player p" and "YES/NO to question n", read
// strictly; and what it is shown.
#include "phone_protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace snm {
namespace {

TEST(PhoneProtocol, TheTwoMessagesAreRead) {
  // Each case lists all the fields, so those that the message does not carry are checked too: a
  // claim leaves question 0 and yes false, an answer leaves player 0 and the key empty. The last
  // case shows that spaces around the object and the order of its fields do not matter.
  struct Case {
    const char* text;
    PhoneMessage::Kind kind;
    int player;
    std::string key;
    int question;
    bool yes;
  } cases[] = {
      {"{\"claim\":1}", PhoneMessage::Claim, 1, "", 0, false},
      {"{\"claim\":9,\"key\":\"Ab-_09\"}", PhoneMessage::Claim, 9, "Ab-_09", 0, false},
      {"{\"answer\":\"yes\",\"question\":7}", PhoneMessage::Answer, 0, "", 7, true},
      {" {\"question\":1500, \"answer\":\"no\"} ", PhoneMessage::Answer, 0, "", 1500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string reason;
    const auto m = ReadPhoneMessage(c.text, reason);
    // ASSERT rather than EXPECT, because the lines below dereference m.
    ASSERT_TRUE(m.has_value()) << reason;
    EXPECT_EQ(m->kind, c.kind);
    EXPECT_EQ(m->player, c.player);
    EXPECT_EQ(m->key, c.key);
    EXPECT_EQ(m->question, c.question);
    EXPECT_EQ(m->yes, c.yes);
  }
}

TEST(PhoneProtocol, EverythingElseIsRefusedWithAReason) {
  // The cases go from the outside in: text that is no object, an object with neither claim nor
  // answer, then wrong values and surplus fields. Players run from 1 to 9, so 0 and 10 are the
  // nearest refusals. An answer without its question is reported as an unknown field. The number
  // 1e99 is too large for an int and must be refused, not converted.
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "not a JSON object"},
      {"{", "not a JSON object"},
      {"null", "not a JSON object"},
      {"\"claim\"", "not a JSON object"},
      {"[{\"claim\":1}]", "not a JSON object"},
      {"{}", "unknown message"},
      {"{\"hello\":1}", "unknown message"},
      {"{\"claim\":0}", "no such player"},
      {"{\"claim\":10}", "no such player"},
      {"{\"claim\":1.5}", "no such player"},
      {"{\"claim\":true}", "no such player"},
      {"{\"claim\":-1}", "no such player"},
      {"{\"claim\":1,\"name\":\"x\"}", "unknown field"},
      {"{\"claim\":1,\"key\":\"\"}", "bad key"},
      {"{\"claim\":1,\"key\":7}", "bad key"},
      {"{\"claim\":1,\"key\":\"a b\"}", "bad key"},
      {"{\"claim\":1,\"key\":\"\\u001b[2J\"}", "bad key"},
      {"{\"claim\":1,\"key\":\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"}", "bad key"},
      {"{\"answer\":\"yes\"}", "unknown field"},
      {"{\"answer\":\"yes\",\"question\":1,\"player\":2}", "unknown field"},
      {"{\"answer\":\"YES\",\"question\":1}", "an answer is yes or no"},
      {"{\"answer\":true,\"question\":1}", "an answer is yes or no"},
      {"{\"answer\":\"no\",\"question\":0}", "no such question"},
      {"{\"answer\":\"no\",\"question\":\"1\"}", "no such question"},
      {"{\"answer\":\"no\",\"question\":1e99}", "no such question"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string reason;
    EXPECT_FALSE(ReadPhoneMessage(c.text, reason).has_value());
    // The reason is compared whole, so a message refused on other grounds than expected fails the
    // test.
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(PhoneProtocol, APhoneSeesTheRoomAsItStands) {
  PhoneView v;
  v.stage = TestStage::Question;
  v.players = 2;
  // claimed is indexed by the player's number, while the JSON array counts from 0: player 1 is
  // players[0] below, and player 2, still free, is players[1].
  v.claimed[1] = true;
  v.you = 1;
  v.key = "k";
  v.questionNumber = 3;
  v.questionText = "Caf\xc3\xa9?";
  v.sectionTitle = "S";
  v.answered = true;
  PhoneCode code;
  code.size = 2;
  // The modules are stored row by row: with size 2, {1, 0, 0, 1} becomes the strings "10" and
  // "01".
  code.dark = {1, 0, 0, 1};
  const std::string address = "http://127.0.0.1:1/s/";
  // Parsing throws on malformed JSON, so this also checks that the view is well formed, with the
  // UTF-8 bytes of the question's text intact.
  const auto json = nlohmann::json::parse(PhoneViewJson(v, &address, &code));
  EXPECT_EQ(json["stage"], "question");
  EXPECT_EQ(json["players"].size(), 2u);
  EXPECT_EQ(json["players"][0]["free"], false);
  EXPECT_EQ(json["players"][1]["color"], 3);
  EXPECT_EQ(json["you"], 1);
  EXPECT_EQ(json["question"]["number"], 3);
  EXPECT_EQ(json["question"]["text"], "Caf\xc3\xa9?");
  EXPECT_EQ(json["answered"], true);
  EXPECT_EQ(json["code"], nlohmann::json::array({"10", "01"}));
  EXPECT_EQ(json["address"], address);

  // v still holds the question's text and the key "k" from above. Their absence below therefore
  // comes from the new stage and from you being 0, not from empty fields; the code is absent
  // because its pointer is null.
  v.stage = TestStage::Saved;
  v.you = 0;
  const auto later = nlohmann::json::parse(PhoneViewJson(v, nullptr, nullptr));
  EXPECT_EQ(later["stage"], "saved");
  EXPECT_FALSE(later.contains("question"));
  EXPECT_FALSE(later.contains("key"));
  EXPECT_FALSE(later.contains("code"));
}

}  // namespace
}  // namespace snm

/*
 * Turns a phone's JSON text into a checked PhoneMessage, and a PhoneView back into JSON text.
 * Reading picks the kind by the field present, "claim" before "answer", and the first check that
 * fails sets the reason and ends the read with no message. Writing starts from the stage and the
 * seats and adds the other fields only where they apply. Nothing is kept between calls.
 */
#include "phone_protocol.h"

#include <nlohmann/json.hpp>

namespace snm {

namespace {

using nlohmann::json;

// The largest question number a phone may name: the game's counts stop
// well below it.
constexpr int LargestQuestion = 32767;

// Explicit ranges, unlike isalnum, don't depend on the locale and take a negative char without
// undefined behaviour.
bool IsKeyCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Writes out only on success. 2.0 and "2" are refused, since neither is a JSON integer.
bool SmallInteger(const json& value, int low, int high, int& out) {
  if (!value.is_number_integer()) return false;
  // An unsigned value above the long long range wraps negative here: 18446744073709551615 becomes
  // -1 and fails the low bound of 1.
  const auto n = value.get<long long>();
  if (n < low || n > high) return false;
  out = static_cast<int>(n);
  return true;
}

const char* StageName(TestStage stage) {
  switch (stage) {
    case TestStage::Joining:
      return "joining";
    case TestStage::Question:
      return "question";
    case TestStage::Finished:
      return "finished";
    case TestStage::Aborted:
      return "aborted";
    case TestStage::Saved:
      return "saved";
  }
  return "joining";
}

}  // namespace

std::optional<PhoneMessage> ReadPhoneMessage(std::string_view text, std::string& reason) {
  // The last argument turns exceptions off: malformed text comes back as a discarded value.
  const json message = json::parse(text.begin(), text.end(), nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    reason = "not a JSON object";
    return std::nullopt;
  }
  PhoneMessage m;
  if (message.contains("claim")) {
    for (const auto& item : message.items())
      if (item.key() != "claim" && item.key() != "key") {
        reason = "unknown field";
        return std::nullopt;
      }
    m.kind = PhoneMessage::Claim;
    // On a const json, [] requires the field to exist, so it follows the contains test.
    if (!SmallInteger(message["claim"], 1, MaxPlayers, m.player)) {
      reason = "no such player";
      return std::nullopt;
    }
    if (message.contains("key")) {
      const json& key = message["key"];
      // The type test must come first, as get_ref throws on a non-string. An empty key is refused,
      // so an empty m.key means none was sent.
      if (!key.is_string() || key.get_ref<const std::string&>().empty() ||
          key.get_ref<const std::string&>().size() > MaxSeatKeyLength) {
        reason = "bad key";
        return std::nullopt;
      }
      for (char c : key.get_ref<const std::string&>())
        if (!IsKeyCharacter(c)) {
          reason = "bad key";
          return std::nullopt;
        }
      m.key = key.get<std::string>();
    }
    return m;
  }
  if (message.contains("answer")) {
    // Two fields, both known by name, leave no room for a third.
    if (message.size() != 2 || !message.contains("question")) {
      reason = "unknown field";
      return std::nullopt;
    }
    m.kind = PhoneMessage::Answer;
    const json& answer = message["answer"];
    if (!answer.is_string() || (answer != "yes" && answer != "no")) {
      reason = "an answer is yes or no";
      return std::nullopt;
    }
    m.yes = answer == "yes";
    if (!SmallInteger(message["question"], 1, LargestQuestion, m.question)) {
      reason = "no such question";
      return std::nullopt;
    }
    return m;
  }
  reason = "unknown message";
  return std::nullopt;
}

std::string PhoneViewJson(const PhoneView& view, const std::string* address, const PhoneCode* code) {
  json out;
  out["stage"] = StageName(view.stage);
  json players = json::array();
  // A seat a phone may claim now: at the join screen, free, open to phones.
  auto claimable = [&view](int p) {
    return view.stage == TestStage::Joining && !view.claimed[p] && !view.keysOnly[p];
  };
  for (int p = 1; p <= view.players; ++p)
    players.push_back({{"player", p}, {"color", playerColor(p)}, {"free", claimable(p)}});
  out["players"] = players;
  out["you"] = view.you;
  // Seats count from 1, so 0 means this phone holds none and gets no key.
  if (view.you != 0) out["key"] = view.key;
  if (view.stage == TestStage::Question) {
    out["question"] = {{"number", view.questionNumber},
                       {"text", view.questionText},
                       {"section", view.sectionTitle}};
    out["answered"] = view.answered;
  }
  if (address) out["address"] = *address;
  if (code) {
    json rows = json::array();
    // One string per row, top to bottom: dark, light, dark starts a row with "101".
    for (int y = 0; y < code->size; ++y) {
      std::string row;
      for (int x = 0; x < code->size; ++x) row.push_back(code->darkAt(x, y) ? '1' : '0');
      rows.push_back(row);
    }
    out["code"] = rows;
  }
  // The texts are UTF-8 already; a stray byte is replaced rather than thrown.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace snm

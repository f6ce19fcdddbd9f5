// A phone's message on any bytes: it is read as one of the two messages a
// phone may send, every field in range, or refused with a reason, never
// anything else; and whatever bytes a question's text holds, what the
// phones are shown is JSON that reads back.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_support.h"
#include "phone_protocol.h"

using namespace snm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const auto message = ReadPhoneMessage(text, reason);
  if (message) {
    if (message->kind == PhoneMessage::Claim) {
      FUZZ_CHECK(message->player >= 1 && message->player <= MaxPlayers, "a player out of range");
      FUZZ_CHECK(message->key.size() <= MaxSeatKeyLength, "a key too long");
      for (char c : message->key)
        FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_',
                   "a key with another character");
    } else {
      FUZZ_CHECK(message->question >= 1, "a question out of range");
    }
  } else {
    FUZZ_CHECK(!reason.empty(), "a refusal without a reason");
  }

  PhoneView view;
  view.stage = TestStage::Question;
  view.players = MaxPlayers;
  view.you = 1;
  view.key = "k";
  view.questionNumber = 1;
  view.questionText = text;
  view.sectionTitle = text.substr(0, size / 2);
  const std::string shown = PhoneViewJson(view, &text, nullptr);
  const auto back = nlohmann::json::parse(shown, nullptr, false);
  FUZZ_CHECK(!back.is_discarded() && back.is_object(), "what a phone is shown is no JSON");
  return 0;
}

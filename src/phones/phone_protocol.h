// What a phone may say and what it is told, as JSON text: the two messages
// a phone can send are read here and nothing else passes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "players_room.h"

namespace snm {

// The longest seat key a phone may send back: the server's are 22
// characters of base64url.
constexpr size_t MaxSeatKeyLength = 32;

struct PhoneMessage {
  enum Kind { Claim, Answer } kind = Claim;
  int player = 0;    // Claim: 1..MaxPlayers
  std::string key;   // Claim: the seat's key when coming back, else empty
  int question = 0;  // Answer: the question's number
  bool yes = false;  // Answer
};

// {"claim":p} or {"claim":p,"key":"..."}: "I am player p";
// {"answer":"yes"|"no","question":n}: "YES/NO to question n". Anything else
// gives none and the reason, for the close frame.
std::optional<PhoneMessage> ReadPhoneMessage(std::string_view text, std::string& reason);

// The room as one phone sees it. The code and the address go in only when
// asked (the first message of a connection).
std::string PhoneViewJson(const PhoneView& view, const std::string* address, const PhoneCode* code);

}  // namespace snm

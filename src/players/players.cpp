#include "players.h"

#include <optional>

#include "console.h"
#include "cp437.h"
#include "keys.h"

namespace snm {

namespace {

// The room in use: the players' own, as the folder's storage is the file
// services'. Only the game's thread reads or sets it.
PlayersRoom* g_room = nullptr;

std::string utf8Of(const std::string& cp437) {
  std::string text;
  for (char c : cp437) {
    const uint8_t byte = static_cast<uint8_t>(c);
    // Control bytes would be glyphs on the PC screen; on a phone a blank
    // does, and nothing a phone shows can act as a control.
    if (byte < 32 || byte == 127)
      text.push_back(' ');
    else
      text.append(Cp437Utf8(byte));
  }
  return text;
}

// What the key says at this player's turn, if anything.
std::optional<Answer> answerOfKey(uint8_t key, const TurnKeys& keys) {
  if (key == keys.yes) return Answer::Yes;
  if (keys.maySave && key == keys.save) return Answer::Save;
  if (key == keys.no) return Answer::No;
  if (key == KeyEscape) return Answer::Escape;
  return std::nullopt;
}

}  // namespace

void usePlayersRoom(PlayersRoom* room, ConsoleInput* wakes) {
  if (g_room) g_room->setWakeGame(nullptr);
  g_room = room;
  if (room)
    room->setWakeGame([wakes] {
      if (wakes) wakes->wake();
    });
}

bool phonesInUse() { return g_room != nullptr; }

std::string phoneAddress() { return g_room ? g_room->address() : std::string(); }

PhoneCode phoneCode() { return g_room ? g_room->code() : PhoneCode{}; }

AnswersBy answersBy(int player) { return g_room ? g_room->answersBy(player) : AnswersBy::Keys; }

void openSeats(int players) {
  if (g_room) g_room->open(players);
}

void showQuestionOnPhones(int number, const std::string& text, const std::string& section) {
  if (g_room) g_room->showQuestion(number, utf8Of(text), utf8Of(section));
}

void endTestOnPhones(TestStage stage) {
  if (g_room) g_room->endTest(stage);
}

void setKeysOnly(int player, bool keysOnly) {
  if (g_room) g_room->setKeysOnly(player, keysOnly);
}

uint64_t phonesVersion() { return g_room ? g_room->version() : 0; }

bool waitForKeyOrPhones(uint64_t seen) {
  for (;;) {
    if (g_room && g_room->version() != seen) return false;
    if (WaitForKey(-1)) return true;
  }
}

Answer takeTurn(int player, const TurnKeys& keys) {
  // The player's own keys, by what they answer.
  const auto key = [](const char* what, uint8_t k) {
    return OfferedKey{std::string(what) + " " + std::string(Cp437Utf8(k)), std::string(1, static_cast<char>(k))};
  };
  std::vector<OfferedKey> offer = {key("YES", keys.yes), key("NO", keys.no)};
  if (keys.maySave) offer.push_back(key("Save", keys.save));
  for (;;) {
    OfferKeys(offer);
    std::optional<Answer> answer;
    // Keys typed and not yet read come before the phone's answer.
    if (!g_room || WaitForKey(0))
      answer = answerOfKey(UpperCase(ReadKey()), keys);
    else if (!(answer = g_room->takeAnswer(player)))
      WaitForKey(-1);
    if (!answer) continue;
    if ((*answer == Answer::Yes || *answer == Answer::No) && g_room) g_room->noteAnswered(player);
    return *answer;
  }
}

}  // namespace snm

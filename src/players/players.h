// The players as the game meets them: the room in use (none when the game
// was started without phones, and always in the browser edition), which
// player answers by what, what the phones are shown of the test, and a
// player's turn, which says what the player did, whether at the keys or on
// the player's phone.
#pragma once

#include <cstdint>
#include <string>

#include "players_room.h"

namespace snm {

class ConsoleInput;

// Puts the room (or none) in use; a phone's change to it wakes the wait of
// `wakes`, the console's input (ConsoleInput::wake, from the server's
// thread). Without a room the operations below answer as for players who
// all answer with the keys, and the turns are the keys alone.
void usePlayersRoom(PlayersRoom* room, ConsoleInput* wakes);
bool phonesInUse();
// The room's address (http://ADDRESS:PORT/SECRET/) and its QR code.
std::string phoneAddress();
PhoneCode phoneCode();
AnswersBy answersBy(int player);

// A test's seats 1..players are open to phones; claims above are released.
void openSeats(int players);
// The question on screen, its text and section title as code page 437
// bytes (the phones get them as UTF-8).
void showQuestionOnPhones(int number, const std::string& text, const std::string& section);
void endTestOnPhones(TestStage stage);
// The host closes the player's seat to phones, or opens it again
// (PlayersRoom::setKeysOnly).
void setKeysOnly(int player, bool keysOnly);
// Grows with every change a phone makes to the room.
uint64_t phonesVersion();
// Waits until a key is waiting (true; it is not taken) or a phone has
// changed the room since it stood at version `seen` (false).
bool waitForKeyOrPhones(uint64_t seen);

// The keys a player answers with, as the options set them (upper case).
struct TurnKeys {
  uint8_t yes = 0;
  uint8_t no = 0;
  bool maySave = false;  // only player 1 may save, and only a long test
  uint8_t save = 0;
};
// A player's turn: the first of the player's keys typed (the YES key, the
// save key when the player may save, the NO key, ESC; any other key is
// passed over) or the answer the player's phone holds for the question on
// screen. Keys typed come before the phone's answer, so a save typed at
// player 1's turn is not lost to player 1's phone answering first. A YES or
// NO shows as in on the player's phone.
Answer takeTurn(int player, const TurnKeys& keys);

}  // namespace snm

// The players' room: the seats of a test's players, which of them a phone
// has claimed, and the answers the phones hold for the question on screen.
// The phone server (phones/) fills it from the network on its own thread;
// the game reads it through players.h. It knows nothing of sockets: the
// tests fill it as the server does.
//
// What a phone can change here is only "I am player p" (a claim) and
// "YES/NO to question n" (a held answer); every other field is the game's.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runstate.h"

namespace snm {

// A player's colour, on the screen and on the player's phone: the colour
// number after the player's (player 1 green, 2 cyan, ...).
constexpr int playerColor(int player) { return player + 1; }

// The port the phones are served on unless --phones=ADDRESS:PORT says
// otherwise; here so that a build without the phone server names it too.
constexpr uint16_t DefaultPhonePort = 8437;

// What a player did at the player's turn, from a key or from the phone alike
// (a phone answers YES or NO only).
enum class Answer { Yes, No, Save, Escape };

// Where the test stands, as the players' phones show it.
enum class TestStage { Joining, Question, Finished, Aborted, Saved };

// How a player answers: at the keys (no phone holds the player's seat, and
// one may claim it at the join screen), at the keys only (the host closed
// the seat to phones), or on a phone, joined or away (its connection gone,
// the seat kept for its return).
enum class AnswersBy { Keys, KeysOnly, Phone, PhoneAway };

// The room's QR code: size x size modules, row by row, 1 for dark; without
// the quiet zone, which whoever draws it adds.
struct PhoneCode {
  int size = 0;
  std::vector<uint8_t> dark;
  bool darkAt(int x, int y) const {
    return x >= 0 && y >= 0 && x < size && y < size && dark[static_cast<size_t>(y) * size + x] != 0;
  }
};

// The join screen's room code: from row JoinCodeTop of the 25, two modules
// a cell upright, with a light margin of JoinQuietZone modules on every side
// (what a camera needs to find it); the room's address on its own line
// after one blank.
constexpr int JoinQuietZone = 4;
constexpr int JoinCodeTop = 4;
constexpr int JoinScreenRows = 25;
constexpr int JoinScreenColumns = 80;
// The rows the code takes on the join screen.
int JoinCodeRows(const PhoneCode& code);
// Whether the join screen holds the address's line and its code.
bool JoinScreenHolds(const std::string& address, const PhoneCode& code);

// The answer a claim came back with: a free seat is claimed only at the
// join screen (NotNow during a test and after it); a taken one, or one the
// host keeps for the keys, only with its key.
enum class ClaimResult { Claimed, Taken, NoSuchPlayer, NotNow };

// What a phone is shown: the room as one phone sees it.
struct PhoneView {
  TestStage stage = TestStage::Joining;
  int players = 0;                   // seats open: 1..players
  bool claimed[MaxPlayers + 1] = {};  // by any phone
  bool keysOnly[MaxPlayers + 1] = {};  // closed to phones by the host
  int you = 0;                     // the seat this connection holds, 0: none
  std::string key;                 // that seat's key, for a reconnect
  int questionNumber = 0;
  std::string questionText;        // UTF-8
  std::string sectionTitle;        // UTF-8
  bool answered = false;           // this seat's answer to the question is in
};

class PlayersRoom {
 public:
  PlayersRoom(std::string address, PhoneCode code);
  PlayersRoom(const PlayersRoom&) = delete;
  PlayersRoom& operator=(const PlayersRoom&) = delete;

  const std::string& address() const { return address_; }
  const PhoneCode& code() const { return code_; }

  // Who is told of a change: the game's wait is woken (thread-safe; set when
  // the room is put in use, players.h) when a phone changes something,
  // and the server is told (on its own thread's terms) when the game does.
  void setWakeGame(std::function<void()> wake);
  void setTellPhones(std::function<void()> tell);

  // ---- The game's side ----------------------------------------------------
  // Opens seats 1..players for a test; claims on seats above are released.
  void open(int players);
  // The question now on screen: held answers of the one before are dropped.
  void showQuestion(int number, std::string text, std::string section);
  void endTest(TestStage stage);
  // The answer player's phone holds for the question on screen (YES or NO),
  // taken; none when it holds none.
  std::optional<Answer> takeAnswer(int player);
  // The player's answer was taken (by key or phone): the phone shows it in.
  void noteAnswered(int player);
  AnswersBy answersBy(int player) const;
  // The host closes the player's seat to phones (the phone holding it, if
  // any, loses it and its key) or opens it again. A closed seat stays
  // closed, test after test, until the host opens it.
  void setKeysOnly(int player, bool keysOnly);
  // Grows with every change a phone makes.
  uint64_t version() const;

  // ---- The server's side (connection ids are the server's, never 0) ------
  // A claim of a free seat, at the join screen only; or, at any stage, of a
  // claimed one with its key (a phone come back), which moves the seat to
  // this connection. The seat's key comes back in the view.
  ClaimResult claim(uint64_t connection, int player, const std::string& key,
                    const std::string& newKey, uint64_t* replaced);
  // An answer from the connection holding the player's seat, to the
  // question on screen; false when it is ignored.
  bool answer(uint64_t connection, int question, bool yes);
  // The connection has gone; its seat stays claimed, away.
  void leave(uint64_t connection);
  PhoneView view(uint64_t connection) const;

 private:
  struct Seat {
    bool claimed = false;
    bool keysOnly = false;
    std::string key;
    uint64_t connection = 0;  // 0: away
    std::optional<Answer> held;  // the phone's answer to the question on screen
    bool answered = false;       // for the question on screen
  };
  void changedByPhone(std::unique_lock<std::mutex>& lock);
  void changedByGame(std::unique_lock<std::mutex>& lock);

  const std::string address_;
  const PhoneCode code_;
  mutable std::mutex mutex_;
  std::function<void()> wakeGame_;
  std::function<void()> tellPhones_;
  uint64_t version_ = 0;
  TestStage stage_ = TestStage::Joining;
  int players_ = 0;
  int questionNumber_ = 0;
  std::string questionText_;
  std::string sectionTitle_;
  Seat seats_[MaxPlayers + 1];
};

}  // namespace snm

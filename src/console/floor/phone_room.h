// The players' phones as the console holds them: the room that the phone
// server (phones/) fills from the network on its own thread and that the
// game reads through the console's operations (console.h, "Phones"). It
// knows nothing of sockets: the tests fill it as the server does.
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

namespace snm {

// The seats a room has: one per player the game can have.
constexpr int RoomSeats = 9;

// Where the test stands, as the phones show it.
enum class PhoneStage { Joining, Question, Finished, Aborted, Saved };

// What the join screen says of a player's seat.
enum class PhoneSeat { Free, Joined, Away };

// The room's QR code: size x size modules, row by row, 1 for dark; without
// the quiet zone, which whoever draws it adds.
struct PhoneCode {
  int size = 0;
  std::vector<uint8_t> dark;
  bool darkAt(int x, int y) const {
    return x >= 0 && y >= 0 && x < size && y < size && dark[static_cast<size_t>(y) * size + x] != 0;
  }
};

// The answer a claim came back with.
enum class ClaimResult { Claimed, Taken, NoSuchPlayer };

// What a phone is shown: the room as one phone sees it.
struct PhoneView {
  PhoneStage stage = PhoneStage::Joining;
  int players = 0;                 // seats open: 1..players
  bool claimed[RoomSeats + 1] = {};  // by any phone
  int you = 0;                     // the seat this connection holds, 0: none
  std::string key;                 // that seat's key, for a reconnect
  int questionNumber = 0;
  std::string questionText;        // UTF-8
  std::string sectionTitle;        // UTF-8
  bool answered = false;           // this seat's answer to the question is in
};

class PhoneRoom {
 public:
  PhoneRoom(std::string address, PhoneCode code);
  PhoneRoom(const PhoneRoom&) = delete;
  PhoneRoom& operator=(const PhoneRoom&) = delete;

  const std::string& address() const { return address_; }
  const PhoneCode& code() const { return code_; }

  // Who is told of a change: the game's wait is woken (thread-safe; set by
  // the console when the room is installed) when a phone changes something,
  // and the server is told (on its own thread's terms) when the game does.
  void setWakeGame(std::function<void()> wake);
  void setTellPhones(std::function<void()> tell);

  // ---- The game's side ----------------------------------------------------
  // Opens seats 1..players for a test; claims on seats above are released.
  void open(int players);
  // The question now on screen: held answers of the one before are dropped.
  void showQuestion(int number, std::string text, std::string section);
  void endTest(PhoneStage stage);
  // The answer player's phone holds for the question on screen, taken; none
  // when it holds none.
  std::optional<bool> takeAnswer(int player);
  // The player's answer was taken (by key or phone): the phone shows it in.
  void noteAnswered(int player);
  PhoneSeat seat(int player) const;
  // Grows with every change a phone makes.
  uint64_t version() const;

  // ---- The server's side (connection ids are the server's, never 0) ------
  // A claim of a free seat; or of a claimed one with its key (a phone come
  // back), which moves the seat to this connection. The seat's key comes
  // back in the view.
  ClaimResult claim(uint64_t connection, int player, const std::string& key,
                    const std::string& newKey, uint64_t* replaced);
  // An answer from the connection holding the player's seat, to the
  // question on screen; false when it is ignored.
  bool answer(uint64_t connection, int question, bool yes);
  // The connection has gone; its seat stays claimed, away.
  void leave(uint64_t connection);
  PhoneView view(uint64_t connection) const;
  int claimedSeats() const;
  int awaySeats() const;

 private:
  struct Seat {
    bool claimed = false;
    std::string key;
    uint64_t connection = 0;  // 0: away
    int held = 0;             // 0 none, 1 YES, 2 NO: for heldQuestion
    bool answered = false;    // for the question on screen
  };
  void changedByPhone(std::unique_lock<std::mutex>& lock);
  void changedByGame(std::unique_lock<std::mutex>& lock);

  const std::string address_;
  const PhoneCode code_;
  mutable std::mutex mutex_;
  std::function<void()> wakeGame_;
  std::function<void()> tellPhones_;
  uint64_t version_ = 0;
  PhoneStage stage_ = PhoneStage::Joining;
  int players_ = 0;
  int questionNumber_ = 0;
  std::string questionText_;
  std::string sectionTitle_;
  Seat seats_[RoomSeats + 1];
};

}  // namespace snm

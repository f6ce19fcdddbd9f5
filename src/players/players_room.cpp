/*
 * Keeps the seats, the question and the held answers of a test behind one mutex, shared by the
 * game's thread and the phone server's. The game opens seats, shows a question, then takes or
 * notes answers; the server claims seats, delivers answers and reports lost connections. A phone's
 * change raises the version and wakes the game as well as telling the phones, while a change by
 * the game only tells the phones. Seats count from 1, so slot 0 of the array is never given to a
 * player.
 */
#include "players_room.h"

#include <utility>

namespace snm {

namespace {

bool Seated(int player, int players) { return player >= 1 && player <= players; }

// A seat's claim given up; whether the host keeps it for the keys stays.
template <class Seat>
void release(Seat& seat) {
  const bool keysOnly = seat.keysOnly;
  seat = Seat{};
  seat.keysOnly = keysOnly;
}

}  // namespace

// Two modules share a text row, and the added 1 rounds an odd height up: size 33 gives (33 + 8 +
// 1) / 2 = 21 rows.
int JoinCodeRows(const PhoneCode& code) { return (code.size + 2 * JoinQuietZone + 1) / 2; }

bool JoinScreenHolds(const std::string& address, const PhoneCode& code) {
  // The 1 is the blank before the address, so 79 characters still fit. A code of size 33 ends on
  // row 4 + 21 - 1 = 24 and fits; size 37 needs 23 rows, ends on row 26 and does not.
  return code.size > 0 && 1 + address.size() <= static_cast<size_t>(JoinScreenColumns) &&
         JoinCodeTop + JoinCodeRows(code) - 1 <= JoinScreenRows;
}

PlayersRoom::PlayersRoom(std::string address, PhoneCode code)
    : address_(std::move(address)), code_(std::move(code)) {}

void PlayersRoom::setWakeGame(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(mutex_);
  wakeGame_ = std::move(wake);
}

void PlayersRoom::setTellPhones(std::function<void()> tell) {
  std::lock_guard<std::mutex> lock(mutex_);
  tellPhones_ = std::move(tell);
}

// The callbacks run outside the lock: the server's takes it again to build
// what it sends.
void PlayersRoom::changedByPhone(std::unique_lock<std::mutex>& lock) {
  // Raised under the lock and before the wake, so the woken game finds a version other than the
  // one it last saw.
  ++version_;
  std::function<void()> wake = wakeGame_;
  std::function<void()> tell = tellPhones_;
  lock.unlock();
  if (wake) wake();
  if (tell) tell();
}

void PlayersRoom::changedByGame(std::unique_lock<std::mutex>& lock) {
  std::function<void()> tell = tellPhones_;
  lock.unlock();
  if (tell) tell();
}

void PlayersRoom::open(int players) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Clamped because players_ bounds later indexing of seats_.
  players_ = players < 0 ? 0 : (players > MaxPlayers ? MaxPlayers : players);
  for (int p = 1; p <= MaxPlayers; ++p) {
    seats_[p].held.reset();
    seats_[p].answered = false;
    // Seats still in the test keep their claim and key, so phones need not join again for the next
    // one.
    if (p > players_) release(seats_[p]);
  }
  stage_ = TestStage::Joining;
  questionNumber_ = 0;
  questionText_.clear();
  sectionTitle_.clear();
  changedByGame(lock);
}

void PlayersRoom::showQuestion(int number, std::string text, std::string section) {
  std::unique_lock<std::mutex> lock(mutex_);
  stage_ = TestStage::Question;
  questionNumber_ = number;
  questionText_ = std::move(text);
  sectionTitle_ = std::move(section);
  for (Seat& s : seats_) {
    s.held.reset();
    s.answered = false;
  }
  changedByGame(lock);
}

void PlayersRoom::endTest(TestStage stage) {
  std::unique_lock<std::mutex> lock(mutex_);
  stage_ = stage;
  for (Seat& s : seats_) {
    s.held.reset();
    s.answered = false;
  }
  changedByGame(lock);
}

std::optional<Answer> PlayersRoom::takeAnswer(int player) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Seated(player, players_) || stage_ != TestStage::Question) return std::nullopt;
  // Taking empties the seat's held answer but leaves answered set, so the phone cannot answer the
  // same question twice.
  return std::exchange(seats_[player].held, std::nullopt);
}

void PlayersRoom::noteAnswered(int player) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!Seated(player, players_)) return;
  Seat& s = seats_[player];
  const bool wasIn = s.answered;
  s.answered = true;
  // A phone's own answer has already set the flag and told the phones; only a key typed for a
  // claimed seat is news to them.
  if (!wasIn && s.claimed) {
    changedByGame(lock);
  }
}

AnswersBy PlayersRoom::answersBy(int player) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Seated(player, players_)) return AnswersBy::Keys;
  if (seats_[player].keysOnly) return AnswersBy::KeysOnly;
  if (!seats_[player].claimed) return AnswersBy::Keys;
  return seats_[player].connection != 0 ? AnswersBy::Phone : AnswersBy::PhoneAway;
}

void PlayersRoom::setKeysOnly(int player, bool keysOnly) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!Seated(player, players_)) return;
  Seat& s = seats_[player];
  // Clearing the whole seat also drops its key, so the phone that held it cannot come back with
  // the old one.
  if (keysOnly) s = Seat{};
  s.keysOnly = keysOnly;
  changedByGame(lock);
}

uint64_t PlayersRoom::version() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return version_;
}

ClaimResult PlayersRoom::claim(uint64_t connection, int player, const std::string& key,
                             const std::string& newKey, uint64_t* replaced) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (replaced) *replaced = 0;
  if (!Seated(player, players_)) return ClaimResult::NoSuchPlayer;
  Seat& s = seats_[player];
  // A seat kept for the keys refuses even a matching key.
  if (s.keysOnly || (s.claimed && (key.empty() || key != s.key))) return ClaimResult::Taken;
  // During a test nobody may take a seat that was free when it started:
  // the player at the keys would find the turn already answered.
  if (!s.claimed && stage_ != TestStage::Joining) return ClaimResult::NotNow;
  // One seat per connection: a phone that claims another gives up the first.
  for (int p = 1; p <= MaxPlayers; ++p)
    if (p != player && seats_[p].connection == connection) release(seats_[p]);
  if (s.claimed) {
    // Tells the caller which connection lost the seat; it stays 0 if the seat was away or already
    // on this connection.
    if (replaced && s.connection != connection) *replaced = s.connection;
  } else {
    s.claimed = true;
    s.key = newKey;
  }
  s.connection = connection;
  changedByPhone(lock);
  return ClaimResult::Claimed;
}

bool PlayersRoom::answer(uint64_t connection, int question, bool yes) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A late tap is dropped: an answer to question 7 arriving once 8 is shown does not count for 8.
  if (stage_ != TestStage::Question || question != questionNumber_) return false;
  for (int p = 1; p <= players_; ++p) {
    Seat& s = seats_[p];
    if (s.connection != connection) continue;
    if (s.answered) return false;
    s.held = yes ? Answer::Yes : Answer::No;
    s.answered = true;
    changedByPhone(lock);
    return true;
  }
  return false;
}

void PlayersRoom::leave(uint64_t connection) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool changed = false;
  for (Seat& s : seats_)
    if (s.claimed && s.connection == connection) {
      s.connection = 0;
      changed = true;
    }
  if (changed) changedByPhone(lock);
}

PhoneView PlayersRoom::view(uint64_t connection) const {
  std::lock_guard<std::mutex> lock(mutex_);
  PhoneView v;
  v.stage = stage_;
  v.players = players_;
  for (int p = 1; p <= players_; ++p) {
    v.claimed[p] = seats_[p].claimed;
    v.keysOnly[p] = seats_[p].keysOnly;
    if (seats_[p].claimed && seats_[p].connection == connection) {
      v.you = p;
      // The key goes only to the connection holding the seat; other phones see just that it is
      // claimed.
      v.key = seats_[p].key;
      v.answered = seats_[p].answered;
    }
  }
  if (stage_ == TestStage::Question) {
    v.questionNumber = questionNumber_;
    v.questionText = questionText_;
    v.sectionTitle = sectionTitle_;
  }
  return v;
}

}  // namespace snm

// The in-memory console for the tests, the fuzz targets and the reliability
// driver (a library of its own, which the game does not link): a display
// (output, input and folder storage in one) with scripted keys, a settable
// date, delays that are only added up and the file changes noted, together
// with the console it shows, and the cells read back as the model holds
// them.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "console.h"
#include "storage.h"

namespace snm {

// Thrown when a screen waits for a key and the script has none left, so a
// test that scripts too few keys fails instead of hanging.
struct ScriptExhausted {};

// A screen the display was shown, as its screen history keeps it.
struct ShownScreen {
  // The moment it was kept: presented, at a wait for a key that may wait
  // (before the key is taken), or at the end of an intro frame.
  enum class At { Present, KeyWait, IntroFrame };
  At at = At::Present;
  ScreenModel screen;
  bool leaveWarning = false;  // the display was asked to warn before leaving
  int refreshes = 0;          // the folder's refreshes so far
  // Read back as RowText and ForegroundAt read the model, from 1.
  std::string row(int r) const;
  std::string trimmed(int r) const;
  int foreground(int column, int r) const { return ForegroundOf(screen.cells[r - 1][column - 1].attr); }
  // On any of the 25 rows.
  bool shows(const std::string& text) const;
};

class MemoryDisplay : public ConsoleOutput, public ConsoleInput, public FolderStorage {
 public:
  // Makes its own console current, in its start-up state, with this display
  // installed as its output and input and as the file services' storage;
  // the console and storage in use before come back when it ends, so
  // displays nest.
  MemoryDisplay();
  ~MemoryDisplay() override;
  MemoryDisplay(const MemoryDisplay&) = delete;
  MemoryDisplay& operator=(const MemoryDisplay&) = delete;

  ScreenModel& screen() { return console_.screen; }

  // Keys typed: each character of the text as one key.
  void type(const std::string& text);
  void key(Key k);
  void extendedKey(uint8_t scan) { key(Key{0, scan}); }
  // Something that happens while the game waits, at this point of the
  // script (a phone answering): the wait is woken without a key.
  void then(std::function<void()> action);
  // The next this many polls that do not wait find no key (the intro runs
  // that many frames before it sees a scripted key).
  void holdKeysForPolls(int polls) { heldPolls_ = polls; }
  size_t keysLeft() const { return script_.size(); }
  // Called, with the time asked for, by a wait with a time limit that finds
  // the script empty (a wait for another game's lock), once the clock has
  // gone on by that time; the wait then ends without a key. Without it such
  // a wait also sleeps the time asked for, for another process's sake.
  std::function<void(int timeoutMs)> whileWaiting;
  // Drops the keys not read yet, typed for a prompt that was not shown.
  void dropKeys() { script_.clear(); }

  // The screen history, for a test that looks at what was shown on the
  // way: off until asked for, then the screen at each of those moments, in
  // order. atScreen runs as each is kept, with its place in `screens`.
  void keepScreens(std::initializer_list<ShownScreen::At> moments) { keptMoments_ = moments; }
  std::vector<ShownScreen> screens;
  std::function<void(size_t index)> atScreen;

  void present(ScreenModel& screen) override;
  bool pollKeys(int timeoutMs, std::deque<Key>& queue) override;
  void bell() override { ++bells; }
  void delay(int ms) override {
    delayedMs += ms;
    clockMs += ms;
  }
  Date today() override { return date; }
  int64_t nowMs() override { return clockMs; }
  void frameDone() override;
  // Stands for storage of the folder's own, as the browser's is: with
  // refuseToKeep set, every written file is reported as not kept.
  bool fileChanged(const std::string& name, FileChange change) override {
    fileChanges.push_back((change == FileChange::Written ? "wrote " : "deleted ") + name);
    return change == FileChange::Deleted || !refuseToKeep;
  }
  void refreshFolder() override { ++refreshes; }
  void warnBeforeLeaving(bool on) override { leaveWarning = on; leaveWarnings.push_back(on); }
  void offerKeys(const std::vector<OfferedKey>& keys) override { offers.push_back(keys); }

  Date date{2024, 3, 7, 4};
  int delayedMs = 0;
  // The program's clock: it goes on by the delays and by the waits with a
  // time limit that find no key, by the time each was to take.
  int64_t clockMs = 0;
  int bells = 0;
  int presents = 0;
  int frames = 0;
  // "wrote purity.hof", "deleted Pur200.sav", in the order they happened.
  std::vector<std::string> fileChanges;
  bool refuseToKeep = false;
  int refreshes = 0;
  bool leaveWarning = false;
  std::vector<bool> leaveWarnings;  // every change, in order
  std::vector<std::vector<OfferedKey>> offers;  // each offer told, in order

 private:
  Console console_;
  struct Step {
    Key key;
    std::function<void()> action;  // set: a wake, not a key
  };
  std::deque<Step> script_;
  int heldPolls_ = 0;
  std::vector<ShownScreen::At> keptMoments_;
  void keep(ShownScreen::At at, const ScreenModel& screen);
};

// The model of the innermost in-memory display's console, for a test to
// read, keep and set up; the game reaches the model only through the
// console's operations.
ScreenModel& Screen();

// Reading the model back, positions counted from 1 as GotoXY counts them.
Cell CellAt(int column, int row);
// The characters of a row from a column on, count cells (to the row's end
// when count is -1), exactly as they stand.
std::string RowText(int row, int column = 1, int count = -1);
// The row's characters with the trailing blanks cut off.
std::string RowTrimmed(int row);
inline int ForegroundAt(int column, int row) { return ForegroundOf(CellAt(column, row).attr); }
inline bool BlinkAt(int column, int row) { return (CellAt(column, row).attr & BlinkBit) != 0; }

}  // namespace snm

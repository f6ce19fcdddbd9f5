// The browser back end (WebAssembly): shows the screen model in the page's
// xterm.js terminal and turns what the terminal reports as typed into PC
// keys, through the same writer and key decoder as the terminal back end.
//
// Every wait (a key read, a delay, the pause between intro frames) hands the
// page back to the browser until a key arrives or the time is up: the call
// stack is put aside and taken up again by emscripten's Asyncify, so the
// game keeps its plain blocking loops.
//
// The intro's fire is drawn as a picture on the page's canvas laid over
// the terminal's rows of the fire (fire_picture.h): the terminal keeps the
// two text lines, and its cells under the picture stay black.
//
// The game folder is an in-memory folder kept in the browser's IndexedDB
// file by file, with the Web Locks API giving the file lock its meaning
// across tabs (browser_storage.h).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console.h"
#include "fire_picture.h"
#include "input_decoder.h"
#include "intro_grid.h"
#include "terminal_writer.h"

namespace snm {

// Where the page's folder is mounted; the game runs in it. Where the build
// bundles the seven question files. Both are named once, by the build
// (web/web.cmake), for the game and the page alike.
constexpr char BrowserGameFolder[] = SNM_WEB_GAME_FOLDER;
constexpr char BrowserBundledQuestions[] = SNM_WEB_BUNDLED_QUESTIONS;

// Blinking text is shown and hidden in turns of this long: 16 frames of the
// PC's 70 Hz text mode, as its video card blinks.
constexpr int BlinkPhaseMs = 229;

// How far the intro may fall behind its frames' clock and still catch up
// by steps not drawn; further behind, its clock starts afresh.
constexpr double IntroCatchUpMs = 250;

class BrowserDisplay : public ConsoleOutput, public ConsoleInput {
 public:
  // The game folder becomes the current directory, with the bundled
  // question files copied in; the terminal is set to the writer's
  // assumptions (no auto-wrap).
  void start();

  void present(ScreenModel& screen) override;
  bool pollKeys(int timeoutMs, std::deque<Key>& queue) override;
  void bell() override;
  void delay(int ms) override;
  void frameDone() override;
  void warnBeforeLeaving(bool on) override;
  // The page's key row on a touch screen offers them.
  void offerKeys(const std::vector<OfferedKey>& keys) override;
  // Tells the page that a run stopped with this run-time error.
  void runStopped(int code, const std::string& message);
  // What the page's reset control has the game do, at the game's next wait
  // (the program's resetGameFolder).
  void setFolderReset(void (*reset)()) { folderReset_ = reset; }

 private:
  // Shows the model as the blink phase of the moment has it.
  void show(ScreenModel& screen);
  // The only wait: until the clock reaches untilMs (-1: no time limit) or,
  // with wakeOnInput, the page has input, whichever is first; a change of
  // the blink phase meanwhile is shown.
  void waitUntil(double untilMs, bool wakeOnInput);
  // Shows the intro frame left undrawn behind the clock, if any.
  void showHeldFrame();
  // Moves what was typed through the decoder; returns the keys appended.
  int takeInput(std::deque<Key>& queue);
  bool blinkingOnScreen() const;
  // Runs the folder's reset when the page has asked for it.
  void resetFolderIfAsked();
  static bool blinkHidden(double nowMs);

  TerminalWriter writer_;
  std::string out_;
  InputDecoder decoder_;
  ScreenModel* lastScreen_ = nullptr;
  ScreenModel phased_;          // the model with blinking cells, or the fire, left out
  FirePicture picture_;
  bool fireShown_ = false;      // the page shows the fire's picture
  bool shownHidden_ = false;    // the blink phase last shown
  // The intro's steps at the terminal's pace.
  IntroFrameGrid introGrid_{1000.0 / IntroFramesPerSecond, IntroCatchUpMs};
  bool framesHeld_ = false;     // intro frames behind the clock go undrawn
  uint8_t inputBuffer_[4096] = {};
  void (*folderReset_)() = nullptr;
  bool resetting_ = false;      // the reset's own waits do not start it again
};

}  // namespace snm

// The browser back end over xterm.js, through the JavaScript of
// browser_pre.js (Module.snm*).
#include "browser.h"

#include <dirent.h>
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ansi_writer.h"
#include "files.h"
#include "half_blocks.h"
#include "screen_model.h"

namespace snm {

namespace {

// The bytes go to xterm.js as UTF-8; it parses them after this returns, so
// they are copied out of the wasm memory first.
EM_JS(void, snm_write, (const char* bytes, int length), {
  Module.snmWrite(HEAPU8.slice(bytes, bytes + length));
});

// Copies up to capacity bytes of the oldest chunk of typed input; *ended is
// set when the chunk has been taken whole. Returns the bytes copied, 0 when
// nothing waits.
EM_JS(int, snm_take_input, (uint8_t* buffer, int capacity, int* ended), {
  var taken = Module.snmTakeInput(capacity);
  if (!taken) return 0;
  HEAPU8.set(taken.bytes, buffer);
  HEAP32[ended >> 2] = taken.ended ? 1 : 0;
  return taken.bytes.length;
});

EM_JS(int, snm_input_waiting, (), { return Module.snmInputWaiting() ? 1 : 0; });

// Gives the page back to the browser until timeoutMs has passed (-1: no
// limit) or, with wakeOnInput, input has arrived.
EM_ASYNC_JS(void, snm_wait, (double timeoutMs, int wakeOnInput), {
  await Module.snmWait(timeoutMs, wakeOnInput != 0);
});

EM_JS(void, snm_warn_before_leaving, (int on), {
  Module.snmLeaveWarning = on != 0;
});

// The keys the screen takes, for the page's key row: each key's label and
// what it types, the two parted by 0x1F and the keys by 0x1E (neither can
// be in a label or a key the game offers).
EM_JS(void, snm_offer_keys, (const char* keys), {
  var text = UTF8ToString(keys);
  var offered = !text ? [] : text.split(String.fromCharCode(30)).map(function (key) {
    var parts = key.split(String.fromCharCode(31));
    return { label: parts[0], typed: parts[1] || "" };
  });
  Module.snmOfferedKeys = offered;
  try {
    window.dispatchEvent(new CustomEvent('snm-keys', { detail: offered }));
  } catch (e) {
  }
});

// The page learns of a run stopped by a run-time error (web/storage.js
// points to its reset control when a damaged file was the cause).
EM_JS(void, snm_run_stopped, (int code, const char* message), {
  var detail = { code: code, message: UTF8ToString(message) };
  try {
    window.dispatchEvent(new CustomEvent('snm-run-stopped', { detail: detail }));
  } catch (e) {
  }
});

// The fire's picture, width x height RGBA pixels, over the terminal rows
// from firstRow on (rows of them); the page copies the pixels at once.
EM_JS(void, snm_draw_fire, (const uint8_t* pixels, int width, int height, int firstRow, int rows), {
  Module.snmDrawFire(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height, firstRow, rows);
});

EM_JS(void, snm_hide_fire, (), { Module.snmHideFire(); });

// The page shows blinking text steadily (for a screen reader, which would
// otherwise be read the same words again at every blink).
EM_JS(int, snm_steady_blink, (), { return Module.snmSteadyBlink ? 1 : 0; });

// The page's reset control asks the game to reset its folder (browser_pre.js:
// asked only while this tab holds no lock); the page hears when it is done.
EM_JS(int, snm_reset_wanted, (), { return Module.snmResetWanted() ? 1 : 0; });
EM_JS(void, snm_reset_done, (int done), { Module.snmResetDone(done != 0); });

// Counts the intro's steps, for the benchmark (bench/web_bench.py).
EM_JS(void, snm_count_intro_step, (), {
  Module.snmIntroSteps = (Module.snmIntroSteps || 0) + 1;
});

double PageClockMs() { return emscripten_get_now(); }

void CopyFile(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) return;
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(in, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  ::close(in);
  // Whole or not at all, like every file the game writes.
  ReplaceFile(to, bytes.data(), bytes.size());
}

}  // namespace

void BrowserDisplay::start() {
  // The terminal first, so that a start that fails can say so on it.
  TerminalCaps caps;
  caps.depth = ColorDepth::TrueColor;
  caps.rows = NormalRows;
  caps.columns = ScreenColumns;
  ResetTerminalWriter(writer_, caps);
  // The writer places the cursor itself: auto-wrap off.
  snm_write(AutoWrapOff, static_cast<int>(sizeof AutoWrapOff - 1));
  if (::chdir(BrowserGameFolder) != 0) {
    ::mkdir(BrowserGameFolder, 0755);
    if (::chdir(BrowserGameFolder) != 0) RunErrorFromErrno(errno, "open the folder", BrowserGameFolder);
  }
  // The bundled question files are copied in at every start: the stored
  // folder leaves them out (browser_pre.js).
  if (DIR* dir = ::opendir(BrowserBundledQuestions)) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string bundled = std::string(BrowserBundledQuestions) + "/" + name;
      CopyFile(bundled, name);
    }
    ::closedir(dir);
  }
}

// ===== Output ================================================================

bool BrowserDisplay::blinkHidden(double nowMs) {
  return static_cast<long long>(nowMs / BlinkPhaseMs) % 2 == 1 && !snm_steady_blink();
}

bool BrowserDisplay::blinkingOnScreen() const { return lastScreen_ && ShowsBlinkingGlyph(*lastScreen_); }

void BrowserDisplay::show(ScreenModel& screen) {
  lastScreen_ = &screen;
  const ScreenModel* shown = &screen;
  shownHidden_ = false;
  if (PaintFirePicture(screen, NormalRows, picture_)) {
    // The fire goes to the canvas; the terminal is given its text lines
    // and black cells, which after the first frame need no output at all.
    snm_draw_fire(picture_.rgba, FirePicture::Width, picture_.height, picture_.firstRow, picture_.terminalRows);
    fireShown_ = true;
    phased_ = screen;
    for (int r = HalfBlockTextRows; r < phased_.rows; ++r)
      for (int c = 0; c < ScreenColumns; ++c) phased_.cells[r][c] = Cell{' ', 0};
    shown = &phased_;
  } else {
    if (fireShown_) snm_hide_fire();
    fireShown_ = false;
    // xterm.js draws blinking text steadily: the hidden phase is shown as
    // blanks in place of the blinking characters (with blinking switched
    // off, bit 7 is the bright background and nothing blinks).
    shownHidden_ = screen.blinkEnabled && blinkHidden(PageClockMs());
    if (shownHidden_) {
      phased_ = screen;
      BlankBlinkingCells(phased_);
      shown = &phased_;
    }
  }
  // The copy's cells with the model's changes, taken from the model.
  UpdateTerminal(writer_, *shown, TakeScreenChanges(screen), out_);
  if (!out_.empty()) snm_write(out_.data(), static_cast<int>(out_.size()));
}

void BrowserDisplay::present(ScreenModel& screen) {
  // An intro frame that is already behind the clock is left for the next.
  if (framesHeld_) {
    lastScreen_ = &screen;
    return;
  }
  show(screen);
}

void BrowserDisplay::bell() {
  const char bell = '\a';
  snm_write(&bell, 1);
}

// ===== Waiting and input =====================================================

void BrowserDisplay::showHeldFrame() {
  if (!framesHeld_) return;
  framesHeld_ = false;
  if (lastScreen_) show(*lastScreen_);
}

void BrowserDisplay::resetFolderIfAsked() {
  if (!folderReset_ || resetting_ || !snm_reset_wanted()) return;
  resetting_ = true;
  try {
    folderReset_();
  } catch (...) {
    resetting_ = false;
    snm_reset_done(0);
    throw;
  }
  resetting_ = false;
  snm_reset_done(1);
}

void BrowserDisplay::waitUntil(double untilMs, bool wakeOnInput) {
  showHeldFrame();  // whatever waits is on screen first
  for (;;) {
    resetFolderIfAsked();
    if (wakeOnInput && snm_input_waiting()) return;
    const double now = PageClockMs();
    if (untilMs >= 0 && now >= untilMs) return;
    double wakeAt = untilMs;
    const bool blinking = blinkingOnScreen();
    if (blinking) {
      const double phaseEnd = (static_cast<long long>(now / BlinkPhaseMs) + 1) * static_cast<double>(BlinkPhaseMs);
      if (wakeAt < 0 || phaseEnd < wakeAt) wakeAt = phaseEnd;
    }
    snm_wait(wakeAt < 0 ? -1.0 : wakeAt - now, wakeOnInput ? 1 : 0);
    if (blinking && lastScreen_ && blinkHidden(PageClockMs()) != shownHidden_) show(*lastScreen_);
  }
}

int BrowserDisplay::takeInput(std::deque<Key>& queue) {
  int appended = 0;
  int ended = 0;
  int n;
  while ((n = snm_take_input(inputBuffer_, static_cast<int>(sizeof inputBuffer_), &ended)) > 0) {
    appended += decoder_.feed(inputBuffer_, static_cast<size_t>(n), queue, static_cast<int64_t>(PageClockMs()));
    // xterm.js reports each key's whole sequence at once: what is still
    // held at the end of a report (a lone ESC) is complete as it stands,
    // and the Escape key needs no pause to tell it from a sequence.
    if (ended && decoder_.holding()) appended += decoder_.expire(queue);
  }
  return appended;
}

bool BrowserDisplay::pollKeys(int timeoutMs, std::deque<Key>& queue) {
  // Only the intro's test for a key does not wait; any other read ends the
  // intro's frames, and what it reads for is shown even when a key is
  // already there.
  if (timeoutMs != 0) showHeldFrame();
  if (takeInput(queue) > 0) return true;
  if (timeoutMs == 0) return false;
  const double deadline = timeoutMs < 0 ? -1.0 : PageClockMs() + timeoutMs;
  for (;;) {
    waitUntil(deadline, true);
    if (takeInput(queue) > 0) return true;
    if (deadline >= 0 && PageClockMs() >= deadline) return false;
  }
}

void BrowserDisplay::delay(int ms) {
  // Keys typed meanwhile wait in the page until the next key read.
  waitUntil(PageClockMs() + (ms > 0 ? ms : 0), false);
}

void BrowserDisplay::frameDone() {
  // The steps on the intro's grid (intro_grid.h); a key ends the wait at
  // once.
  snm_count_intro_step();
  const IntroFrameGrid::Next next = introGrid_.afterStep(PageClockMs());
  framesHeld_ = next.behind;
  if (!framesHeld_) waitUntil(next.dueAtMs, true);
}

// ===== The page ==============================================================

void BrowserDisplay::warnBeforeLeaving(bool on) { snm_warn_before_leaving(on ? 1 : 0); }

void BrowserDisplay::offerKeys(const std::vector<OfferedKey>& keys) {
  std::string text;
  for (const OfferedKey& key : keys) {
    if (!text.empty()) text += '\x1e';
    text += key.label + '\x1f' + key.typed;
  }
  snm_offer_keys(text.c_str());
}

void BrowserDisplay::runStopped(int code, const std::string& message) {
  snm_run_stopped(code, message.c_str());
}

}  // namespace snm

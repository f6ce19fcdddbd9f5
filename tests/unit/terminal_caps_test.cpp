// What the terminal can do, as its environment tells.
#include "terminal_caps.h"

#include <gtest/gtest.h>

#include <string>

namespace snm {
namespace {

// The cursor's shape (DECSCUSR) is sent to the families that take it, known
// by TERM or by a variable of their own; the Linux console ignores it.
TEST(TerminalCaps, TheCursorShapeGoesToTheTerminalFamiliesThatTakeIt) {
  struct Case {
    const char* term;
    const char* vteVersion;
    const char* wtSession;
    bool takes;
  };
  const Case cases[] = {
      {"xterm", nullptr, nullptr, true},
      {"xterm-256color", nullptr, nullptr, true},
      {"xterm-kitty", nullptr, nullptr, true},
      {"tmux-256color", nullptr, nullptr, true},
      {"screen", nullptr, nullptr, true},
      {"screen.xterm-256color", nullptr, nullptr, true},
      {"alacritty", nullptr, nullptr, true},
      {"foot", nullptr, nullptr, true},
      {"foot-extra", nullptr, nullptr, true},
      {"vte-256color", nullptr, nullptr, true},
      {"linux", nullptr, nullptr, false},
      {"linux", "7600", nullptr, false},  // a console's TERM wins
      {"vt100", nullptr, nullptr, false},
      {"vt100", "7600", nullptr, true},           // GNOME Terminal and the other VTE terminals
      {"ansi", nullptr, "0d9c3b1e-5a", true},     // Windows Terminal
      {"vt100", "", "", false},                   // set but empty: no family
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + (c.vteVersion ? " VTE_VERSION" : "") +
                 (c.wtSession ? " WT_SESSION" : ""));
    EXPECT_EQ(TakesCursorShape({c.term, c.vteVersion, c.wtSession}), c.takes);
  }
}

}  // namespace
}  // namespace snm

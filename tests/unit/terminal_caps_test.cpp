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
      {"st", nullptr, nullptr, true},
      {"st-256color", nullptr, nullptr, true},
      {"rxvt-unicode", nullptr, nullptr, true},
      {"rxvt-unicode-256color", nullptr, nullptr, true},
      {"stterm-like", nullptr, nullptr, false},  // st is "st" or "st-..."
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

// The traits of each family, from TERM and the variables that name one.
TEST(TerminalCaps, EachFamilyGetsItsOwnTraits) {
  struct Case {
    const char* term;
    const char* vte;
    const char* tmux;
    bool needsReport, bce, cursorColor, blinks, sizeRequest;
    bool halfBlocks = true;
    bool brightBackgroundByBlink = false;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, nullptr, true, true, false, true, true},
      {"xterm-256color", "7000", nullptr, false, true, false, true, true},  // VTE
      {"xterm-kitty", nullptr, nullptr, false, true, false, true, false},
      {"screen", nullptr, nullptr, true, false, false, true, false},
      {"screen.xterm-256color", nullptr, nullptr, true, false, false, true, false},
      {"screen", nullptr, "/tmp/tmux-1000/default,1,0", false, true, false, true, false},  // tmux
      {"tmux-256color", nullptr, nullptr, false, true, false, true, false},
      {"rxvt-unicode-256color", nullptr, nullptr, false, true, true, false, true},
      {"st-256color", nullptr, nullptr, false, true, false, true, false},
      {"linux", nullptr, nullptr, false, true, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.vte ? " VTE_VERSION" : "") + (c.tmux ? " TMUX" : ""));
    const TerminalFamilyTraits t = TerminalFamilyOf({c.term, c.vte, nullptr, c.tmux});
    EXPECT_EQ(t.cursorShapeNeedsReport, c.needsReport);
    EXPECT_EQ(t.backgroundColorErase, c.bce);
    EXPECT_EQ(t.cursorColorOfItsOwn, c.cursorColor);
    EXPECT_EQ(t.blinksText, c.blinks);
    EXPECT_EQ(t.sizeRequest, c.sizeRequest);
    EXPECT_EQ(t.halfBlocks, c.halfBlocks);
    EXPECT_EQ(t.brightBackgroundByBlink, c.brightBackgroundByBlink);
  }
}

}  // namespace
}  // namespace snm

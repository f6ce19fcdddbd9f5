// The terminal's colour depth, as the environment gives it.
#include "terminal_colors.h"

#include <gtest/gtest.h>

namespace snm {
namespace {

// Null stands for an unset variable. COLORTERM is given precedence: "24bit" yields 24-bit colour
// even with plain "xterm", while an empty value leaves the choice to TERM.
TEST(TerminalColors, ColourDepthFollowsColortermAndTerm) {
  struct Case {
    const char* colorterm;
    const char* term;
    ColorDepth depth;
  };
  const Case cases[] = {
      {"truecolor", "xterm-256color", ColorDepth::TrueColor},
      {"24bit", "xterm", ColorDepth::TrueColor},
      {nullptr, "xterm-256color", ColorDepth::Indexed256},
      {nullptr, "tmux-256color", ColorDepth::Indexed256},
      {"", "screen", ColorDepth::Ansi16},
      {nullptr, "linux", ColorDepth::Ansi16},
      {nullptr, nullptr, ColorDepth::Ansi16},
  };
  // The message swaps null for "(unset)", since streaming a null char pointer is undefined
  // behaviour.
  for (const Case& c : cases)
    EXPECT_EQ(DetectColorDepth(c.colorterm, c.term), c.depth)
        << (c.colorterm ? c.colorterm : "(unset)") << " / " << (c.term ? c.term : "(unset)");
}

}  // namespace
}  // namespace snm

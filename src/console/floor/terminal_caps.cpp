/*
 * Works out from a few environment variables what a terminal can do, and composes and draws the
 * notice for a window that is too small. The variables that name a terminal or multiplexer
 * directly are weighed together with TERM, since many terminals borrow xterm's or screen's name.
 * For the notice, SmallTerminalNotice tries ever shorter texts through Wrap until one fits, and
 * DrawSmallTerminalNotice writes the lines out and brings the writer's record of the cursor up to
 * date.
 */
#include "terminal_caps.h"

#include <string_view>

#include "colors.h"

namespace snm {

namespace {

bool StartsWith(std::string_view term, std::string_view family) { return term.starts_with(family); }

// st names itself st, st-256color, st-meta...: "st" alone or with a dash,
// not every name that begins with the two letters.
bool IsSt(std::string_view term) { return term == "st" || term.starts_with("st-"); }

// A variable that is set but empty counts as not set.
bool Set(const char* variable) { return variable && *variable; }

}  // namespace

bool TakesCursorShape(const TerminalEnvironment& environment) {
  const std::string_view term = environment.term ? environment.term : "";
  if (term == "linux") return false;  // its own CSI ? Ps c instead
  const bool vte = environment.vteVersion && *environment.vteVersion;
  const bool windowsTerminal = environment.wtSession && *environment.wtSession;
  // These two variables decide before the name in TERM is looked at, so an unfamiliar TERM does
  // not matter here.
  if (vte || windowsTerminal) return true;
  // The families by the names they give TERM (xterm-kitty, tmux-256color,
  // screen.xterm-256color, foot-extra, ...).
  constexpr std::string_view Families[] = {"xterm", "vte",  "gnome", "tmux", "screen",
                                          "kitty", "alacritty", "foot", "rxvt"};
  for (std::string_view family : Families)
    if (term.starts_with(family)) return true;
  return IsSt(term);
}

TerminalFamilyTraits TerminalFamilyOf(const TerminalEnvironment& environment) {
  const std::string_view term = environment.term ? environment.term : "";
  const bool vte = Set(environment.vteVersion);
  const bool windowsTerminal = Set(environment.wtSession);
  const bool tmux = Set(environment.tmux) || StartsWith(term, "tmux");
  // GNU screen, or tmux under one of screen's names.
  const bool screen = StartsWith(term, "screen") && !tmux;
  const bool rxvt = StartsWith(term, "rxvt");
  // What is left of the xterm names once the terminals known to borrow them are taken out. With
  // TERM=xterm-256color and VTE_VERSION set this is false, so no report of the cursor's shape is
  // needed, while the size request is still allowed through vte.
  const bool xterm = StartsWith(term, "xterm") && !vte && !windowsTerminal && term != "xterm-kitty" && !tmux;
  TerminalFamilyTraits traits;
  traits.cursorShape = TakesCursorShape(environment);
  traits.cursorShapeNeedsReport = traits.cursorShape && (xterm || screen);
  traits.backgroundColorErase = !screen;
  // Inside tmux it is tmux that draws, so an rxvt name in TERM does not count.
  traits.cursorColorOfItsOwn = rxvt && !tmux;
  traits.blinksText = !(rxvt && !tmux);
  traits.sizeRequest = !tmux && !screen && (xterm || rxvt || vte);
  const bool console = term == "linux" || term.starts_with("linux-");
  traits.halfBlocks = !console;
  traits.brightBackgroundByBlink = console;
  // Narrows the value set above: text blinks by itself neither on rxvt nor on the console.
  traits.blinksText = traits.blinksText && !console;
  return traits;
}

// One side too small is enough; exactly 80 x 25 passes.
bool TerminalTooSmall(const TerminalCaps& caps) {
  return caps.rows < MinimumRows || caps.columns < MinimumColumns;
}

namespace {

// Words wrapped to the width at blanks; a word that is wider is cut, and a
// group of words (such as "80 x 25") is kept whole where it fits.
std::vector<std::string> Wrap(const std::vector<std::string>& groups, size_t width) {
  std::vector<std::string> words;
  for (const std::string& group : groups) {
    // A group that fits the width stays one word, blanks included; "80 x 25" is split into three
    // words only below 7 columns.
    if (group.size() <= width || group.find(' ') == std::string::npos) {
      words.push_back(group);
      continue;
    }
    for (size_t at = 0; at < group.size();) {
      size_t blank = group.find(' ', at);
      if (blank == std::string::npos) blank = group.size();
      words.push_back(group.substr(at, blank - at));
      at = blank + 1;
    }
  }
  std::vector<std::string> lines;
  std::string line;
  for (std::string word : words) {
    // The 1 is the blank that would join the word to the line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    // Reached only with an empty line, since a word that does not fit beside others has just
    // started a new one. At width 4 "Ctrl-C" becomes "Ctrl" and "-C". The width must be at least
    // 1, or nothing would be cut off and the loop would not end.
    while (line.size() + word.size() > width) {
      const size_t room = width - line.size();
      line += word.substr(0, room);
      word.erase(0, room);
      lines.push_back(line);
      line.clear();
    }
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> SmallTerminalNotice(int columns, int rows) {
  // Also keeps a width of 0 away from Wrap.
  if (columns <= 0 || rows <= 0) return {};
  const std::string needed = std::to_string(MinimumColumns) + " x " + std::to_string(MinimumRows);
  const std::string now = "(now " + std::to_string(columns) + " x " + std::to_string(rows) + "),";
  // The first form that fits: the whole sentence, a short one, the way out.
  const std::vector<std::vector<std::string>> forms = {
      {"Please", "make", "the", "window", "at", "least", needed, now, "or", "press", "Ctrl-C", "to", "quit."},
      {"Too", "small;", needed, "needed.", "Ctrl-C", "quits."},
      {"Ctrl-C", "quits."},
  };
  std::vector<std::string> lines;
  for (const std::vector<std::string>& form : forms) {
    lines = Wrap(form, static_cast<size_t>(columns));
    // In a window of 20 x 5 the whole sentence takes 6 lines, one too many, and the short form
    // takes 3, so that one is returned.
    if (lines.size() <= static_cast<size_t>(rows)) return lines;
  }
  // Here lines holds the last form, which has more lines than there are rows, so this cuts and
  // never pads.
  lines.resize(static_cast<size_t>(rows));
  return lines;
}

void DrawSmallTerminalNotice(AnsiWriter& ansi, int columns, int rows) {
  std::string& out = ansi.out;
  // Without automatic wrapping, text that reaches the last column cannot run on to the next row or
  // scroll the window.
  out.append(AutoWrapOff);
  ansi.resetPen();
  // The colours come before the clearing, because terminals that erase with the current background
  // then fill the window with black.
  ansi.setPen(WireOfPc(ansi.depth, LightGray), WireOfPc(ansi.depth, Black), true, false);
  out.append("\x1b[2J");
  const std::vector<std::string> notice = SmallTerminalNotice(columns, rows);
  for (size_t row = 0; row < notice.size(); ++row) {
    out.append("\x1b[");
    out.append(std::to_string(row + 1));
    out.append("H");
    out.append(notice[row]);
  }
  out.append("\x1b[?25l");
  // The cursor was hidden by bytes written directly to the output, so the writer's state is set by
  // hand to match.
  ansi.state.cursorShown = false;
  ansi.state.cursorVisibilityKnown = true;
  ansi.state.cursorRowKnown = ansi.state.cursorColumnKnown = false;
}

}  // namespace snm

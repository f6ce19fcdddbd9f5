#include "terminal_writer.h"

#include <cstring>
#include <string_view>

#include "cp437.h"

namespace snm {

namespace {

// Look::glyph values besides the CP437 bytes 0..255.
constexpr uint16_t HalfPair = 256;  // fg: the upper cell's colour, bg: the lower's
constexpr uint16_t UnknownGlyph = 0xFFFF;  // matches no look: the cell is drawn

// A colour that does not matter (the foreground of a blank).
constexpr uint32_t AnyColor = 0xFFFFFFFF;
// The pen's colour after SGR 0 or at the start: the terminal's default,
// which may be anything, so it equals no colour of ours.
constexpr uint32_t UnknownColor = 0xFFFFFFFE;

constexpr uint8_t Blank = ' ';
constexpr uint8_t UpperHalfBlock = 223;  // U+2580
constexpr uint8_t LowerHalfBlock = 220;  // U+2584
constexpr uint8_t FullBlock = 219;       // U+2588

uint32_t WireColor(ColorDepth depth, uint8_t r, uint8_t g, uint8_t b) {
  switch (depth) {
    case ColorDepth::TrueColor:
      return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    case ColorDepth::Indexed256:
      return static_cast<uint32_t>(Nearest256(r, g, b));
    case ColorDepth::Ansi16:
      break;
  }
  return static_cast<uint32_t>(NearestPc16(r, g, b));
}

uint32_t WireOfPc(ColorDepth depth, int pc) {
  return WireColor(depth, PcColorRgb[pc][0], PcColorRgb[pc][1], PcColorRgb[pc][2]);
}

void AppendInt(std::string& out, uint32_t n) {
  // Built from the end of a small buffer and appended at once: one
  // capacity check instead of one per digit.
  char digits[10];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  out.append(first, static_cast<size_t>(digits + sizeof digits - first));
}

void AppendColor(std::string& out, ColorDepth depth, bool background, uint32_t color) {
  switch (depth) {
    case ColorDepth::TrueColor:
      out.append(background ? "48;2;" : "38;2;");
      AppendInt(out, color >> 16);
      out.push_back(';');
      AppendInt(out, (color >> 8) & 0xFF);
      out.push_back(';');
      AppendInt(out, color & 0xFF);
      return;
    case ColorDepth::Indexed256:
      out.append(background ? "48;5;" : "38;5;");
      AppendInt(out, color);
      return;
    case ColorDepth::Ansi16: {
      int ansi = AnsiOfPcColor(static_cast<int>(color));
      int base = ansi < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
      AppendInt(out, static_cast<uint32_t>(base + (ansi & 7)));
      return;
    }
  }
}

// One pass of UpdateTerminal: the writer, the model, the output.
struct Frame {
  TerminalWriter& w;
  const ScreenModel& s;
  std::string& out;
  uint32_t black;
  bool halfBlocks;
  int insideRows;
  int insideColumns;

  Look& shownAt(int row, int column) { return w.shown[static_cast<size_t>(row) * w.caps.columns + column]; }

  Look blankBlack() const { return Look{Blank, false, AnyColor, black}; }

  // The colour a cell shows in the half-block rendering: its background
  // (the fire's cells are blanks).
  uint32_t backgroundOf(const Cell& c) const {
    int index = s.blinkEnabled ? (c.attr >> 4) & 7 : c.attr >> 4;
    return w.colors[index];
  }

  Look cellLook(const Cell& c) const {
    uint8_t ch = c.ch == 0 ? Blank : c.ch;
    Look l;
    l.glyph = ch;
    l.bg = backgroundOf(c);
    if (ch == Blank) {
      l.fg = AnyColor;
      l.blink = false;
    } else {
      l.fg = w.colors[c.attr & 15];
      l.blink = s.blinkEnabled && (c.attr & 0x80) != 0;
    }
    return l;
  }

  // Pre: row < insideRows, column < insideColumns, and in the half-block
  // rendering row < HalfBlockTextRows (updateHalfBlockRow draws the others).
  Look desiredLook(int row, int column) const { return cellLook(s.cells[row][column]); }

  // --- The pen ---------------------------------------------------------

  // Sets what differs of the pen. fg may be AnyColor (a blank: the
  // foreground does not show); blink matters only when blinkMatters.
  void setPen(uint32_t fg, uint32_t bg, bool blinkMatters, bool blink) {
    size_t start = out.size();
    auto separate = [&] {
      out.push_back(out.size() == start ? '[' : ';');
    };
    out.push_back('\x1b');
    start = out.size();
    if (blinkMatters && blink != w.penBlink) {
      separate();
      out.append(blink ? "5" : "25");
      w.penBlink = blink;
    }
    if (fg != AnyColor && fg != w.penFg) {
      separate();
      AppendColor(out, w.caps.depth, false, fg);
      w.penFg = fg;
    }
    if (bg != AnyColor && bg != w.penBg) {
      separate();
      AppendColor(out, w.caps.depth, true, bg);
      w.penBg = bg;
    }
    if (out.size() == start)
      out.pop_back();  // nothing changed: take the ESC back
    else
      out.push_back('m');
  }

  void resetPen() {
    out.append("\x1b[0m");
    w.penFg = UnknownColor;
    w.penBg = UnknownColor;
    w.penBlink = false;
  }

  // The glyph that draws a look with the pen as it stands, or -1 when the
  // pen would have to change.
  int glyphWithoutPenChange(const Look& l) const {
    if (l.glyph == UnknownGlyph) return -1;
    if (l.glyph == HalfPair) {
      uint32_t upper = l.fg, lower = l.bg;
      if (upper == lower && w.penBg == upper) return Blank;
      if (w.penBlink) return -1;
      if (w.penFg == upper && w.penBg == lower) return UpperHalfBlock;
      if (w.penFg == lower && w.penBg == upper) return LowerHalfBlock;
      if (upper == lower && w.penFg == upper) return FullBlock;
      return -1;
    }
    if (l.bg != w.penBg) return -1;
    if (l.glyph == Blank) return Blank;
    if (l.fg != w.penFg || l.blink != w.penBlink) return -1;
    return l.glyph;
  }

  // --- The cursor ------------------------------------------------------

  void writeGlyph(uint8_t glyph) {
    out.append(Cp437Utf8(glyph));
    // With auto-wrap off the cursor does not pass the last column; where it
    // stands after writing there is not relied on.
    if (w.cursorColumn + 1 < w.caps.columns)
      ++w.cursorColumn;
    else
      w.cursorColumnKnown = false;
  }

  // Moves the terminal's cursor, by the shortest of the moves that do not
  // depend on what is not known; a short gap of cells that the pen can draw
  // as they stand is written over instead.
  void moveTo(int row, int column) {
    bool rowKnown = w.cursorRowKnown;
    bool columnKnown = w.cursorColumnKnown;
    if (rowKnown && columnKnown && row == w.cursorRow && column == w.cursorColumn) return;
    if (rowKnown && row == w.cursorRow) {
      if (columnKnown && column > w.cursorColumn) {
        int gap = column - w.cursorColumn;
        size_t moveCost = gap == 1 ? 3 : 4;
        if (gap <= 3 && rewriteGap(row, w.cursorColumn, gap, moveCost)) return;
        out.append("\x1b[");
        if (gap > 1) AppendInt(out, static_cast<uint32_t>(gap));
        out.push_back('C');
      } else if (column == 0) {
        out.push_back('\r');
      } else {
        out.append("\x1b[");
        AppendInt(out, static_cast<uint32_t>(column + 1));
        out.push_back('G');
      }
    } else if (rowKnown && row == w.cursorRow + 1 && column == 0) {
      // Never at the bottom row (row is below the cursor's), so the line
      // feed cannot scroll.
      out.append("\r\n");
    } else if (rowKnown && columnKnown && row == w.cursorRow + 1 && column == w.cursorColumn) {
      out.push_back('\n');  // output processing is off: a line feed goes straight down
    } else if (rowKnown && columnKnown && column == w.cursorColumn &&
               verticalMoveCost(row) < absoluteMoveCost(row, column)) {
      // Straight up or down, as to an answer's echo on the row that has
      // just scrolled up; these moves stop at the screen's edge and never
      // scroll.
      int rows = row > w.cursorRow ? row - w.cursorRow : w.cursorRow - row;
      out.append("\x1b[");
      if (rows > 1) AppendInt(out, static_cast<uint32_t>(rows));
      out.push_back(row > w.cursorRow ? 'B' : 'A');
    } else {
      out.append("\x1b[");
      if (row > 0 || column > 0) AppendInt(out, static_cast<uint32_t>(row + 1));
      if (column > 0) {
        out.push_back(';');
        AppendInt(out, static_cast<uint32_t>(column + 1));
      }
      out.push_back('H');
    }
    w.cursorRow = row;
    w.cursorColumn = column;
    w.cursorRowKnown = true;
    w.cursorColumnKnown = true;
  }

  static size_t digitCount(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

  // The length of CSI row ; column H in its shortest form, as moveTo sends it.
  static size_t absoluteMoveCost(int row, int column) {
    size_t cost = 3;  // ESC [ H
    if (row > 0 || column > 0) cost += digitCount(row + 1);
    if (column > 0) cost += 1 + digitCount(column + 1);
    return cost;
  }

  // The bytes of CSI n A or CSI n B from the cursor's row.
  size_t verticalMoveCost(int row) const {
    int rows = row > w.cursorRow ? row - w.cursorRow : w.cursorRow - row;
    return 3 + (rows > 1 ? digitCount(rows) : 0);
  }

  bool rewriteGap(int row, int from, int gap, size_t moveCost) {
    char glyphs[3];
    size_t bytes = 0;
    for (int i = 0; i < gap; ++i) {
      int g = glyphWithoutPenChange(shownAt(row, from + i));
      if (g < 0) return false;
      glyphs[i] = static_cast<char>(g);
      bytes += Cp437Utf8(static_cast<uint8_t>(g)).size();
    }
    if (bytes >= moveCost) return false;
    for (int i = 0; i < gap; ++i) writeGlyph(static_cast<uint8_t>(glyphs[i]));
    return true;
  }

  // --- Cells -----------------------------------------------------------

  void draw(int row, int column, const Look& l) {
    moveTo(row, column);
    uint8_t glyph;
    if (l.glyph == HalfPair) {
      glyph = chooseHalfBlock(l.fg, l.bg);
    } else {
      glyph = static_cast<uint8_t>(l.glyph);
      setPen(l.fg, l.bg, glyph != Blank, l.blink);
    }
    writeGlyph(glyph);
    // Field by field: a copy of the whole look, just built on the stack
    // from narrower stores, would wait for those stores to land.
    Look& shown = shownAt(row, column);
    shown.glyph = l.glyph;
    shown.blink = l.blink;
    shown.fg = l.fg;
    shown.bg = l.bg;
  }

  // Of the upper half block, the lower half block, a full block and a blank,
  // the one that needs the fewest changes of the pen; sets the pen for it.
  uint8_t chooseHalfBlock(uint32_t upper, uint32_t lower) {
    int blinkOff = w.penBlink ? 1 : 0;  // a drawn glyph must not blink
    if (upper == lower) {
      int blankCost = w.penBg != upper;
      int fullCost = (w.penFg != upper) + blinkOff;
      if (fullCost < blankCost) {
        setPen(upper, AnyColor, true, false);
        return FullBlock;
      }
      setPen(AnyColor, upper, false, false);
      return Blank;
    }
    int upperCost = (w.penFg != upper) + (w.penBg != lower);
    int lowerCost = (w.penFg != lower) + (w.penBg != upper);
    if (lowerCost < upperCost) {
      setPen(lower, upper, true, false);
      return LowerHalfBlock;
    }
    setPen(upper, lower, true, false);
    return UpperHalfBlock;
  }

  // Blanks the part of a row from a column on that lies outside the model's
  // area, with one erase, if any cell of it is not black already.
  void clearOutside(int row, int fromColumn) {
    Look blank = blankBlack();
    bool clean = true;
    for (int c = fromColumn; c < w.caps.columns && clean; ++c) clean = shownAt(row, c) == blank;
    if (clean) return;
    moveTo(row, fromColumn);
    setPen(AnyColor, black, false, false);
    out.append("\x1b[K");  // erases in the current background
    for (int c = fromColumn; c < w.caps.columns; ++c) shownAt(row, c) = blank;
  }

  // A terminal row of the half-block rendering, the fire's: most of its
  // cells are unchanged from one frame to the next, so the test of a cell
  // is kept to two table look-ups and one comparison.
  void updateHalfBlockRow(int row) {
    const int upper = HalfBlockUpperRow(row, w.caps.rows);
    const Cell* upperCells = s.cells[upper];
    const Cell* lowerCells = s.cells[upper + 1];
    // The background's bits of an attribute: three with blinking, four
    // once bit 7 is the bright background bit.
    const int backgroundMask = s.blinkEnabled ? 7 : 15;
    uint32_t colors[16];
    std::memcpy(colors, w.colors, sizeof colors);  // draw() cannot change them
    const Look* shownRow = &shownAt(row, 0);
    for (int c = 0; c < insideColumns; ++c) {
      const Look want{HalfPair, false, colors[(upperCells[c].attr >> 4) & backgroundMask],
                      colors[(lowerCells[c].attr >> 4) & backgroundMask]};
      if (!(shownRow[c] == want)) draw(row, c, want);
    }
  }

  // --- The steps of an update -------------------------------------------

  void resolveColors() {
    for (int i = 0; i < 16; ++i) {
      const uint8_t* reg = s.registers[ColorRegister(i)];
      w.colors[i] = WireColor(w.caps.depth, Scale6To8(reg[0]), Scale6To8(reg[1]), Scale6To8(reg[2]));
    }
    w.colorsResolved = true;
  }

  void showNotice() {
    out.append("\x1b[?7l");
    resetPen();
    setPen(WireOfPc(w.caps.depth, 7), black, true, false);
    out.append("\x1b[2J");
    const std::vector<std::string> notice = SmallTerminalNotice(w.caps.columns, w.caps.rows);
    for (size_t row = 0; row < notice.size(); ++row) {
      out.append("\x1b[");
      out.append(std::to_string(row + 1));
      out.append("H");
      out.append(notice[row]);
    }
    out.append("\x1b[?25l");
    w.cursorShown = false;
    w.cursorVisibilityKnown = true;
    w.cursorRowKnown = w.cursorColumnKnown = false;
    w.noticeShown = true;
    w.redrawAll = true;
  }

  // Clears the terminal in black; the cells of the model's area are then
  // drawn one by one whatever they hold, so no cell depends on how the
  // terminal erases.
  void startRedraw() {
    out.append("\x1b[?7l");
    resetPen();
    setPen(AnyColor, black, false, false);
    out.append("\x1b[2J");
    Look blank = blankBlack();
    for (Look& l : w.shown) l = blank;
    Look unknown{UnknownGlyph, false, 0, 0};
    for (int r = 0; r < insideRows; ++r)
      for (int c = 0; c < insideColumns; ++c) shownAt(r, c) = unknown;
    w.cursorRowKnown = w.cursorColumnKnown = false;
    w.cursorVisibilityKnown = false;
  }

  // The model scrolled up `lines` rows: the terminal scrolls its top 25
  // rows the same way (rows below them on a taller terminal stay put), and
  // the copy is shifted, so only the new rows are drawn.
  void scrollUp(int lines) {
    bool region = w.caps.rows > NormalRows;
    setPen(AnyColor, black, false, false);  // the new rows are blank in black
    if (region) {
      out.append("\x1b[1;25r");  // the cursor goes home
      out.append("\x1b[25H");
    } else if (!w.cursorRowKnown || w.cursorRow != NormalRows - 1) {
      out.append("\x1b[25H");
      w.cursorColumn = 0;
      w.cursorColumnKnown = true;
    }
    // On the bottom row already (the question loop leaves the cursor
    // there), the line feeds scroll from where it stands; they do not
    // change its column.
    for (int i = 0; i < lines; ++i) out.push_back('\n');
    if (region) {
      out.append("\x1b[r");
      w.cursorRowKnown = w.cursorColumnKnown = false;
    } else {
      w.cursorRow = NormalRows - 1;
      w.cursorRowKnown = true;
    }
    size_t rowCells = static_cast<size_t>(w.caps.columns);
    std::memmove(&w.shown[0], &w.shown[lines * rowCells], (NormalRows - lines) * rowCells * sizeof(Look));
    Look blank = blankBlack();
    for (size_t i = (NormalRows - lines) * rowCells; i < NormalRows * rowCells; ++i) w.shown[i] = blank;
  }

  void placeCursor() {
    int y = s.cursorY - 1;
    int row = y;
    if (halfBlocks && y >= HalfBlockTextRows) {
      // On the terminal row that shows the cursor's model row; in a pair
      // of fire rows that gives way, on the first row of the fire.
      const int first = HalfBlockUpperRow(HalfBlockTextRows, w.caps.rows);
      row = y < first ? HalfBlockTextRows : HalfBlockTextRows + (y - first) / 2;
    }
    int column = s.cursorX - 1;
    bool visible = s.cursorVisible && row >= 0 && row < w.caps.rows && column >= 0 && column < w.caps.columns;
    if (visible) {
      moveTo(row, column);
      if (!w.cursorVisibilityKnown || !w.cursorShown) out.append("\x1b[?25h");
    } else if (!w.cursorVisibilityKnown || w.cursorShown) {
      out.append("\x1b[?25l");
    }
    w.cursorShown = visible;
    w.cursorVisibilityKnown = true;
  }

  void run() {
    if (s.colorsChanged || !w.colorsResolved || w.redrawAll) resolveColors();
    if (TerminalTooSmall(w.caps)) {
      if (!w.noticeShown) showNotice();
      return;
    }
    w.noticeShown = false;
    bool checkOutside = w.redrawAll || w.lastModelRows != s.rows;
    if (w.redrawAll) {
      startRedraw();
      w.redrawAll = false;
    } else if (s.rows == NormalRows && w.lastModelRows == NormalRows && s.pendingScroll > 0 &&
               s.pendingScroll < NormalRows) {
      scrollUp(s.pendingScroll);
    }
    w.lastModelRows = s.rows;

    for (int r = 0; r < insideRows; ++r) {
      if (halfBlocks && r >= HalfBlockTextRows) {
        updateHalfBlockRow(r);
        continue;
      }
      for (int c = 0; c < insideColumns; ++c) {
        Look want = desiredLook(r, c);
        if (!(shownAt(r, c) == want)) draw(r, c, want);
      }
    }
    if (checkOutside) {
      for (int r = 0; r < w.caps.rows; ++r) {
        int from = r < insideRows ? insideColumns : 0;
        if (from < w.caps.columns) clearOutside(r, from);
      }
    }
    placeCursor();
  }
};

}  // namespace

const uint8_t PcColorRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

ColorDepth DetectColorDepth(const char* colorterm, const char* term) {
  std::string_view ct = colorterm ? colorterm : "";
  std::string_view t = term ? term : "";
  if (ct == "truecolor" || ct == "24bit") return ColorDepth::TrueColor;
  if (t.find("256color") != std::string_view::npos) return ColorDepth::Indexed256;
  return ColorDepth::Ansi16;
}

bool TakesCursorShape(const TerminalEnvironment& environment) {
  const std::string_view term = environment.term ? environment.term : "";
  if (term == "linux") return false;  // its own CSI ? Ps c instead
  const bool vte = environment.vteVersion && *environment.vteVersion;
  const bool windowsTerminal = environment.wtSession && *environment.wtSession;
  if (vte || windowsTerminal) return true;
  // The families by the names they give TERM (xterm-kitty, tmux-256color,
  // screen.xterm-256color, foot-extra, ...).
  constexpr std::string_view Families[] = {"xterm", "vte", "gnome", "tmux", "screen", "kitty", "alacritty", "foot"};
  for (std::string_view family : Families)
    if (term.starts_with(family)) return true;
  return false;
}

int HalfBlockUpperRow(int terminalRow, int terminalRows) {
  const int shownRows = terminalRows < HalfBlockTerminalRows ? terminalRows : HalfBlockTerminalRows;
  if (terminalRow < HalfBlockTextRows || terminalRow >= shownRows) return -1;
  const int pairsGivenUp = HalfBlockTerminalRows - shownRows;
  return HalfBlockTextRows + 2 * (pairsGivenUp + terminalRow - HalfBlockTextRows);
}

bool TerminalTooSmall(const TerminalCaps& caps) {
  return caps.rows < MinimumRows || caps.columns < MinimumColumns;
}

namespace {

// Words wrapped to the width at blanks; a word that is wider is cut, and a
// group of words (such as "80 x 25") is kept whole where it fits.
std::vector<std::string> Wrap(const std::vector<std::string>& groups, size_t width) {
  std::vector<std::string> words;
  for (const std::string& group : groups) {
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
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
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
    if (lines.size() <= static_cast<size_t>(rows)) return lines;
  }
  lines.resize(static_cast<size_t>(rows));
  return lines;
}

int AnsiOfPcColor(int pc) {
  // PC bits: 1 blue, 2 green, 4 red, 8 bright; ANSI bits: 1 red, 2 green, 4 blue.
  return ((pc & 1) << 2) | (pc & 2) | ((pc >> 2) & 1) | (pc & 8);
}

namespace {

int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

// The xterm palette's entries 16..255.
void Xterm256Rgb(int index, int& r, int& g, int& b) {
  static constexpr int CubeLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    r = g = b = 8 + 10 * (index - 232);
    return;
  }
  int i = index - 16;
  r = CubeLevels[i / 36];
  g = CubeLevels[(i / 6) % 6];
  b = CubeLevels[i % 6];
}

}  // namespace

int Nearest256(uint8_t r, uint8_t g, uint8_t b) {
  int best = 16, bestDistance = 1 << 30;
  for (int i = 16; i < 256; ++i) {
    int pr, pg, pb;
    Xterm256Rgb(i, pr, pg, pb);
    int d = Distance(r, g, b, pr, pg, pb);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

int NearestPc16(uint8_t r, uint8_t g, uint8_t b) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    int d = Distance(r, g, b, PcColorRgb[i][0], PcColorRgb[i][1], PcColorRgb[i][2]);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void ResetTerminalWriter(TerminalWriter& writer, const TerminalCaps& caps) {
  writer.caps = caps;
  int rows = caps.rows > 0 ? caps.rows : 0;
  int columns = caps.columns > 0 ? caps.columns : 0;
  writer.shown.assign(static_cast<size_t>(rows) * columns, Look{UnknownGlyph, false, 0, 0});
  writer.colorsResolved = false;
  writer.noticeShown = false;
  writer.lastModelRows = 0;
  InvalidateTerminal(writer);
}

void InvalidateTerminal(TerminalWriter& writer) {
  writer.redrawAll = true;
  writer.noticeShown = false;
  writer.penFg = writer.penBg = UnknownColor;
  writer.penBlink = false;
  writer.cursorRowKnown = writer.cursorColumnKnown = false;
  writer.cursorVisibilityKnown = false;
}

void UpdateTerminal(TerminalWriter& writer, const ScreenModel& screen, std::string& out) {
  out.clear();
  bool halfBlocks = screen.rows == IntroRows && writer.caps.rows < IntroRows;
  int mappedRows = halfBlocks ? HalfBlockTerminalRows : screen.rows;  // cut to the terminal's below
  Frame frame{writer,
              screen,
              out,
              WireOfPc(writer.caps.depth, 0),
              halfBlocks,
              mappedRows < writer.caps.rows ? mappedRows : writer.caps.rows,
              ScreenColumns < writer.caps.columns ? ScreenColumns : writer.caps.columns};
  frame.run();
}

}  // namespace snm

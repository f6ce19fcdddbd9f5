#include "terminal_writer.h"

#include <cstring>

namespace snm {

namespace {

// One pass of UpdateTerminal: the writer, the model, the output.
struct Pass {
  TerminalWriter& w;
  const ScreenModel& s;
  const ScreenChanges& changes;
  AnsiWriter ansi;
  uint32_t black;
  bool halfBlocks;
  int insideRows;
  int insideColumns;

  Look& shownAt(int row, int column) { return w.shown[static_cast<size_t>(row) * w.caps.columns + column]; }

  Look blankBlack() const { return Look{Blank, false, AnyColor, black}; }

  void moveTo(int row, int column) { ansi.moveTo(row, column); }

  // --- Cells -----------------------------------------------------------

  void draw(int row, int column, const Look& l) {
    moveTo(row, column);
    uint8_t glyph;
    if (l.glyph == HalfPair) {
      glyph = ChooseHalfBlock(ansi, l.fg, l.bg);
    } else {
      glyph = static_cast<uint8_t>(l.glyph);
      ansi.setPen(l.fg, l.bg, !ShowsBlank(glyph), l.blink);
    }
    ansi.writeGlyph(glyph);
    // Field by field: a copy of the whole look, just built on the stack
    // from narrower stores, would wait for those stores to land.
    Look& shown = shownAt(row, column);
    shown.glyph = l.glyph;
    shown.blink = l.blink;
    shown.fg = l.fg;
    shown.bg = l.bg;
  }

  // Blanks the part of a row from a column on that lies outside the model's
  // area, with one erase, if any cell of it is not black already.
  void clearOutside(int row, int fromColumn) {
    Look blank = blankBlack();
    bool clean = true;
    for (int c = fromColumn; c < w.caps.columns && clean; ++c) clean = shownAt(row, c) == blank;
    if (clean) return;
    moveTo(row, fromColumn);
    ansi.setPen(AnyColor, black, false, false);
    if (w.caps.family.backgroundColorErase) {
      ansi.out.append("\x1b[K");  // erases in the current background
    } else {
      // A terminal that erases in its own background is written blanks.
      for (int c = fromColumn; c < w.caps.columns; ++c) ansi.writeGlyph(Blank);
    }
    for (int c = fromColumn; c < w.caps.columns; ++c) shownAt(row, c) = blank;
  }

  // A terminal row that shows a model row cell for cell. The colours and
  // the row's place are held in locals: a drawn glyph is stored as bytes,
  // which may alias anything, so they would otherwise be loaded again for
  // every cell.
  void updateCellRow(int row) {
    const Cell* cells = s.cells[row];
    const bool blinkEnabled = s.blinkEnabled;
    uint32_t colors[16];
    std::memcpy(colors, w.colors, sizeof colors);  // draw() cannot change them
    const Look* shownRow = &shownAt(row, 0);
    for (int c = 0; c < insideColumns; ++c) {
      const Cell cell = cells[c];
      Look want;
      want.glyph = cell.ch == 0 ? Blank : cell.ch;
      want.bg = colors[BackgroundOf(cell.attr, blinkEnabled)];
      if (ShowsBlank(cell.ch)) {
        want.fg = AnyColor;
        want.blink = false;
      } else {
        want.fg = colors[ForegroundOf(cell.attr)];
        want.blink = BlinksIn(cell.attr, blinkEnabled);
      }
      if (!(shownRow[c] == want)) draw(row, c, want);
    }
  }

  // A terminal row of the half-block rendering, the fire's: most of its
  // cells are unchanged from one frame to the next, so the test of a cell
  // is kept to two table look-ups and one comparison.
  void updateHalfBlockRow(int row, int upper) {
    const Cell* upperCells = s.cells[upper];
    const Cell* lowerCells = s.cells[upper + 1];
    // The background's bits of an attribute: three with blinking, four
    // once bit 7 is the bright background bit.
    const bool blinkEnabled = s.blinkEnabled;
    uint32_t colors[16];
    std::memcpy(colors, w.colors, sizeof colors);  // draw() cannot change them
    const Look* shownRow = &shownAt(row, 0);
    // Without half blocks in the font, a cell shows its lower half's colour.
    const Cell* upperSource = w.caps.family.halfBlocks ? upperCells : lowerCells;
    for (int c = 0; c < insideColumns; ++c) {
      const Look want{HalfPair, false, colors[BackgroundOf(upperSource[c].attr, blinkEnabled)],
                      colors[BackgroundOf(lowerCells[c].attr, blinkEnabled)]};
      if (!(shownRow[c] == want)) draw(row, c, want);
    }
  }

  // --- The steps of an update -------------------------------------------

  void resolveColors() {
    ResolveTextColors(w.caps.depth, s, w.colors);
    w.colorsResolved = true;
  }

  void showNotice() {
    DrawSmallTerminalNotice(ansi, w.caps.columns, w.caps.rows);
    w.noticeShown = true;
    w.redrawAll = true;
  }

  // Clears the terminal in black; the cells of the model's area are then
  // drawn one by one whatever they hold, so no cell depends on how the
  // terminal erases.
  void startRedraw() {
    ansi.out.append(AutoWrapOff);
    ansi.resetPen();
    ansi.setPen(AnyColor, black, false, false);
    ansi.out.append("\x1b[2J");
    Look unknown{UnknownGlyph, false, 0, 0};
    // Where the terminal erases in its own background, nothing is known to
    // be black: the cells outside the model's area are written blanks too.
    Look blank = w.caps.family.backgroundColorErase ? blankBlack() : unknown;
    for (Look& l : w.shown) l = blank;
    for (int r = 0; r < insideRows; ++r)
      for (int c = 0; c < insideColumns; ++c) shownAt(r, c) = unknown;
    w.ansi.cursorRowKnown = w.ansi.cursorColumnKnown = false;
    w.ansi.cursorVisibilityKnown = false;
  }

  // The model scrolled up `lines` rows: the terminal scrolls its top
  // NormalRows rows the same way (rows below them on a taller terminal stay
  // put), and the copy is shifted, so only the new rows are drawn.
  void scrollUp(int lines) {
    AnsiState& st = w.ansi;
    std::string& out = ansi.out;
    bool region = w.caps.rows > NormalRows;
    ansi.setPen(AnyColor, black, false, false);  // the new rows are blank in black
    if (region) {
      // The scroll region is the model's rows; setting it sends the cursor
      // home.
      out.append("\x1b[1;");
      AppendInt(out, NormalRows);
      out.push_back('r');
    }
    if (region || !st.cursorRowKnown || st.cursorRow != NormalRows - 1) {
      // To the bottom row of the model's rows.
      out.append("\x1b[");
      AppendInt(out, NormalRows);
      out.push_back('H');
      if (!region) {
        st.cursorColumn = 0;
        st.cursorColumnKnown = true;
      }
    }
    // On the bottom row already (the question loop leaves the cursor
    // there), the line feeds scroll from where it stands; they do not
    // change its column.
    for (int i = 0; i < lines; ++i) out.push_back('\n');
    if (region) {
      out.append("\x1b[r");
      st.cursorRowKnown = st.cursorColumnKnown = false;
    } else {
      st.cursorRow = NormalRows - 1;
      st.cursorRowKnown = true;
    }
    size_t rowCells = static_cast<size_t>(w.caps.columns);
    std::memmove(&w.shown[0], &w.shown[lines * rowCells], (NormalRows - lines) * rowCells * sizeof(Look));
    // The new rows are blank in black, or, where the terminal scrolls in its
    // own background, to be drawn.
    Look blank = w.caps.family.backgroundColorErase ? blankBlack() : Look{UnknownGlyph, false, 0, 0};
    for (size_t i = (NormalRows - lines) * rowCells; i < NormalRows * rowCells; ++i) w.shown[i] = blank;
  }

  void placeCursor() {
    int y = s.cursorY - 1;
    int row = halfBlocks ? HalfBlockTerminalRow(y, w.caps.rows) : y;
    int column = s.cursorX - 1;
    bool visible = s.cursorVisible && row >= 0 && row < w.caps.rows && column >= 0 && column < w.caps.columns;
    if (visible) moveTo(row, column);
    ansi.showCursor(visible);
  }

  void run() {
    if (changes.colorsChanged || !w.colorsResolved || w.redrawAll) resolveColors();
    if (TerminalTooSmall(w.caps)) {
      if (!w.noticeShown) showNotice();
      return;
    }
    w.noticeShown = false;
    bool checkOutside = w.redrawAll || w.lastModelRows != s.rows;
    if (w.redrawAll) {
      startRedraw();
      w.redrawAll = false;
    } else if (s.rows == NormalRows && w.lastModelRows == NormalRows && changes.scrolledRows > 0 &&
               changes.scrolledRows < NormalRows) {
      scrollUp(changes.scrolledRows);
      // Rows scrolled in by a terminal that fills them with its own
      // background are written beyond the model's area too.
      if (!w.caps.family.backgroundColorErase) checkOutside = true;
    }
    w.lastModelRows = s.rows;

    for (int r = 0; r < insideRows; ++r) {
      if (halfBlocks && r >= HalfBlockTextRows) {
        updateHalfBlockRow(r, HalfBlockUpperRow(r, w.caps.rows));
        continue;
      }
      updateCellRow(r);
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
  ForgetAnsiState(writer.ansi);
}

void UpdateTerminal(TerminalWriter& writer, const ScreenModel& cells, const ScreenChanges& changes,
                    std::string& out) {
  out.clear();
  bool halfBlocks = UsesHalfBlocks(cells.rows, writer.caps.rows);
  int mappedRows = halfBlocks ? HalfBlockTerminalRows : cells.rows;  // cut to the terminal's below
  Pass pass{writer,
              cells,
              changes,
              AnsiWriter{writer.ansi, out, writer.caps.depth, writer.caps.columns, writer.shown.data(),
                         writer.caps.family.brightBackgroundByBlink && writer.caps.depth == ColorDepth::Ansi16},
              WireOfPc(writer.caps.depth, 0),
              halfBlocks,
              mappedRows < writer.caps.rows ? mappedRows : writer.caps.rows,
              ScreenColumns < writer.caps.columns ? ScreenColumns : writer.caps.columns};
  pass.run();
}

void UpdateTerminal(TerminalWriter& writer, ScreenModel& screen, std::string& out) {
  const ScreenChanges changes = TakeScreenChanges(screen);
  UpdateTerminal(writer, screen, changes, out);
}

}  // namespace snm

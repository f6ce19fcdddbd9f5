// The terminal writer on any sequence of screen changes, terminal sizes and
// colour depths: every byte it sends is one the program means to send (text
// as UTF-8 glyphs, its own few escape sequences, no byte a terminal would
// take for another control), and an update after which nothing changed
// draws nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "console.h"
#include "fuzz_support.h"
#include "terminal_writer.h"
#include "wire_check.h"

namespace {

using namespace snm;

// Reads the input a byte at a time; past its end every byte is 0.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

TerminalCaps CapsFrom(Input& in) {
  TerminalCaps caps;
  static const ColorDepth depths[] = {ColorDepth::Ansi16, ColorDepth::Indexed256,
                                      ColorDepth::TrueColor};
  caps.depth = depths[in.next() % 3];
  // From far too small to very large; most often around the PC's screen.
  const uint8_t r = in.next(), c = in.next();
  caps.rows = r < 128 ? 20 + r % 40 : 1 + r % 110;
  caps.columns = c < 128 ? 70 + c % 40 : 1 + c % 310;
  return caps;
}

// What is left of the bytes once the program's own escape sequences and the
// line ends are taken out: the glyphs drawn.
std::string GlyphsIn(const std::string& out) {
  std::string glyphs;
  for (size_t i = 0; i < out.size();) {
    if (out[i] == '\x1b') {
      const size_t n = e2e::OwnSequenceLength(out, i);
      i += n > 0 ? n : 1;
    } else if (out[i] == '\r' || out[i] == '\n') {
      ++i;
    } else {
      glyphs.push_back(out[i++]);
    }
  }
  return glyphs;
}

void Update(TerminalWriter& writer, ScreenModel& screen, std::string& out) {
  UpdateTerminal(writer, screen, out);
  const std::string foreign = e2e::FirstForeignByte(out);
  FUZZ_CHECK(foreign.empty(), foreign);
  // The cursor's shape and its query are the terminal back end's, sent on
  // taking and giving back the terminal, never the writer's.
  bool shape = out.find("\x1bP") != std::string::npos;
  for (size_t at = out.find("\x1b["); at != std::string::npos && !shape; at = out.find("\x1b[", at + 1))
    shape = out.compare(at + 3, 2, " q") == 0;
  FUZZ_CHECK(!shape, "the writer sent the cursor's shape or its query");
}

// The model scrolled up by n rows, as the console scrolls it.
void ScrollModel(ScreenModel& screen, int n) {
  for (int r = 0; r + n < screen.rows; ++r) std::memcpy(screen.cells[r], screen.cells[r + n], sizeof screen.cells[r]);
  for (int r = screen.rows - n; r < screen.rows; ++r)
    for (Cell& c : screen.cells[r]) c = Cell{' ', screen.attr};
  screen.pendingScroll += n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  ScreenModel screen;
  ResetScreen(screen);  // the standard colour registers
  TerminalWriter writer;
  ResetTerminalWriter(writer, CapsFrom(in));
  std::string out;

  int steps = 0;
  while (in.more() && ++steps < 2000) {
    switch (in.next() % 9) {
      case 0: {  // one cell
        const int row = in.next() % screen.rows, column = in.next() % ScreenColumns;
        screen.cells[row][column] = Cell{in.next(), in.next()};
        break;
      }
      case 1: {  // a run of cells on a row
        const int row = in.next() % screen.rows, from = in.next() % ScreenColumns;
        const int count = in.next() % ScreenColumns;
        const Cell cell{in.next(), in.next()};
        for (int c = from; c < ScreenColumns && c < from + count; ++c) screen.cells[row][c] = cell;
        break;
      }
      case 2:  // the cursor
        screen.cursorX = 1 + in.next() % ScreenColumns;
        screen.cursorY = 1 + in.next() % screen.rows;
        screen.cursorVisible = in.next() & 1;
        break;
      case 3:  // the intro's mode and back
        screen.rows = screen.rows == NormalRows ? IntroRows : NormalRows;
        if (screen.cursorY > screen.rows) screen.cursorY = screen.rows;
        screen.colorsChanged = true;
        break;
      case 4: {  // a colour register
        uint8_t* reg = screen.registers[in.next()];
        for (int k = 0; k < 3; ++k) reg[k] = in.next() % 64;
        screen.colorsChanged = true;
        break;
      }
      case 5:
        screen.blinkEnabled = !screen.blinkEnabled;
        screen.colorsChanged = true;
        break;
      case 6:
        if (screen.rows == NormalRows) ScrollModel(screen, 1 + in.next() % NormalRows);
        break;
      case 7:  // a resize, or the terminal forgotten after a suspension
        if (in.next() & 1)
          ResetTerminalWriter(writer, CapsFrom(in));
        else
          InvalidateTerminal(writer);
        break;
      default:
        Update(writer, screen, out);
        break;
    }
  }
  Update(writer, screen, out);
  // Nothing changed since: no cell is drawn again.
  Update(writer, screen, out);
  FUZZ_CHECK(GlyphsIn(out).empty(), "an update without changes drew " + GlyphsIn(out));
  return 0;
}

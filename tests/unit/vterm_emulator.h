// libvterm, a real terminal emulator, as the unit tests read the terminal
// writer's bytes back: cells with their characters, colours (as the
// emulator resolves them) and blink, the cursor and its visibility.
#pragma once

#include <vterm.h>

#include <cstdio>
#include <string>

namespace snm::test {

struct Rgb {
  int r = -1, g = -1, b = -1;
  bool operator==(const Rgb&) const = default;
};

inline std::string Describe(const Rgb& c) {
  char s[32];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", c.r, c.g, c.b);
  return s;
}

struct TermColor {
  bool isDefault = false;
  bool isIndexed = false;
  int index = -1;
  Rgb rgb;  // as the emulator shows it, indexed colours converted
};

struct TermCell {
  char32_t ch = 0;
  bool blink = false;
  TermColor fg, bg;
};

class Emulator {
 public:
  Emulator(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.movecursor = &Emulator::OnMoveCursor;
    callbacks_.settermprop = &Emulator::OnTermProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
  }

  // row and column 0-based, as the terminal counts them.
  TermCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
    TermCell out;
    out.ch = c.chars[0];
    out.blink = c.attrs.blink;
    out.fg = convert(c.fg);
    out.bg = convert(c.bg);
    return out;
  }
  std::string rowText(int row) const {
    std::string text;
    for (int c = 0; c < columns_; ++c) {
      char32_t ch = cell(row, c).ch;
      text.push_back(ch == 0 ? ' ' : (ch < 128 ? static_cast<char>(ch) : '?'));
    }
    return text;
  }
  int cursorRow() const { return cursor_.row; }
  int cursorColumn() const { return cursor_.col; }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  TermColor convert(VTermColor c) const {
    TermColor out;
    out.isDefault = VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c);
    out.isIndexed = VTERM_COLOR_IS_INDEXED(&c);
    if (out.isIndexed) out.index = c.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen_, &c);
    out.rgb = Rgb{c.rgb.red, c.rgb.green, c.rgb.blue};
    return out;
  }
  static int OnMoveCursor(VTermPos pos, VTermPos, int, void* user) {
    static_cast<Emulator*>(user)->cursor_ = pos;
    return 1;
  }
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursorVisible_ = value->boolean;
    return 1;
  }

  int rows_, columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  VTermPos cursor_{0, 0};
  bool cursorVisible_ = true;
};

// The colours a terminal cell of the half-block rendering shows in its
// upper and lower half, whatever glyph drew it.
struct Halves {
  Rgb upper, lower;
  bool ok = true;
};

inline Halves HalvesOf(const TermCell& c) {
  switch (c.ch) {
    case 0x2580: return {c.fg.rgb, c.bg.rgb};
    case 0x2584: return {c.bg.rgb, c.fg.rgb};
    case 0x2588: return {c.fg.rgb, c.fg.rgb};
    case 0:
    case ' ': return {c.bg.rgb, c.bg.rgb};
    default: return {{}, {}, false};
  }
}

}  // namespace snm::test

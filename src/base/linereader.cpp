#include "linereader.h"

#include "keys.h"
#include "runstate.h"

namespace snm {

void readTextLine(TextFile& file, std::string& line) {
  line.clear();
  for (;;) {
    int c = PeekTextByte(file);
    // The file ends at its physical end or at its first Ctrl-Z, which is
    // never consumed, so every later read also stops there.
    if (c < 0 || c == KeyCtrlZ) return;
    ReadTextByte(file);
    if (c == '\r') {
      if (PeekTextByte(file) == '\n') ReadTextByte(file);
      return;
    }
    if (line.size() < MaxStringLength) line.push_back(static_cast<char>(c));
  }
}

}  // namespace snm

// The question file's line reader, shared by the question loop and the
// resume of a saved game.
#pragma once

#include <string>

#include "files.h"

namespace snm {

// Reads the next line into line (at most 255 characters kept): the
// characters up to the carriage return or Ctrl-Z that ends it, neither
// stored; the rest of a longer line, its carriage return and a line feed
// directly after it are skipped. A line feed anywhere else is an ordinary
// character. The file ends at its physical end or its first Ctrl-Z; reading
// there yields the empty line.
void readTextLine(TextFile& file, std::string& line);

}  // namespace snm

// Reading one question entry: an optional section line, an optional block
// of note lines, and the question line.
#include <string>

#include "colors.h"
#include "console.h"
#include "files.h"
#include "testrun.h"

namespace snm {

namespace {

// Reads the next line into currentLine and counts it. Once MaxLinesRead lines
// have been counted the file reads as ended: the line is empty and nothing is
// counted, so linesRead never passes what a saved game can store.
void readCountedLine(RunState& rs) {
  if (rs.linesRead >= MaxLinesRead) {
    rs.currentLine.clear();
    return;
  }
  readTextLine(rs.questionFile, rs.currentLine);
  ++rs.linesRead;
}

bool beginsWith(const std::string& line, char c) { return !line.empty() && line[0] == c; }

void beginSection(RunState& rs, const std::string& title) {
  ++rs.sectionCount;
  rs.sectionSizes[rs.sectionCount] = 0;
  assignString(rs.sectionTitles[rs.sectionCount], title);
}

}  // namespace

void readQuestion(RunState& rs) {
  readCountedLine(rs);

  if (beginsWith(rs.currentLine, '>')) {
    // With every section in use, a further section line is taken in passing
    // and its questions go on counting in the last section.
    if (rs.sectionCount < MaxSections)
      beginSection(rs, rs.currentLine.size() > 2 ? rs.currentLine.substr(2) : std::string());
    readCountedLine(rs);
  }

  // Questions before the file's first section line open an untitled
  // section 1, so that they are counted and their YES answers tallied like
  // any other.
  if (rs.sectionCount == 0) beginSection(rs, std::string());

  // The question about to be read would be one more than an 8-bit section
  // size can count.
  if (rs.sectionSizes[rs.sectionCount] >= MaxSectionSize)
    RunError(ErrInvalidQuestionFile, rs.questionFile.name + ": section " +
                                         std::to_string(rs.sectionCount) + " holds more than " +
                                         std::to_string(MaxSectionSize) + " questions");

  if (beginsWith(rs.currentLine, '*')) {
    NewLine();
    // A block goes on while its lines hold a "*" anywhere, not only first.
    do {
      SetTextColor(Red);
      WriteText(rs.currentLine);
      NewLine();
      SetTextColor(White);
      readCountedLine(rs);
    } while (rs.currentLine.find('*') != std::string::npos);
    NewLine();
  }
  // currentLine is the question now, whatever it begins with.
}

bool questionFileAtEnd(RunState& rs) {
  return rs.questionNo >= MaxQuestionNo || rs.linesRead >= MaxLinesRead ||
         TextAtEnd(rs.questionFile);
}

}  // namespace snm

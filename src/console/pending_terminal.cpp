// Minimal terminal until the real back end lands.
#include <unistd.h>
#include <thread>
#include <chrono>
#include "terminal.h"
namespace snm {
// Reads keys from standard input one byte at a time and sleeps through delays, while drawing, the
// bell and frame ends do nothing. End of input or a failed read throws ProgramExit with 1 instead
// of returning false.
bool HaveTerminal() { return isatty(0) && isatty(1); }
TerminalDisplay::TerminalDisplay() {}
TerminalDisplay::~TerminalDisplay() {}
void TerminalDisplay::start() {}
void TerminalDisplay::restore() {}
void TerminalDisplay::present(ScreenModel&) {}
bool TerminalDisplay::pollKeys(int, std::deque<Key>& q) { unsigned char c; if (read(0,&c,1)==1) { q.push_back(Key{c,0}); return true;} throw ProgramExit{1,""}; }
void TerminalDisplay::bell() {}
void TerminalDisplay::delay(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
Date TerminalDisplay::today() { return Date{}; }
void TerminalDisplay::frameDone() {}
}

// Shared by the fuzz targets: a private working folder for the process, the
// input written as a file there, and the checks that turn a broken promise
// into a crash the fuzzer (or the replay) reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Makes a fresh temporary folder the current directory, once per process;
// it is removed when the process ends normally.
void EnterWorkFolder();

// Writes the bytes as the whole content of the file, replacing what it held.
void WriteWholeFile(const std::string& name, const uint8_t* data, size_t size);
void WriteWholeFile(const std::string& name, const std::string& bytes);

// The lowest file descriptor not in use, taken before a call that may stop
// the program; CloseFilesFrom closes what was left open from there on. A
// stop ends the real program, which closes every file with it; the fuzz
// targets go on, so they close what the stop left open themselves.
int LowestFreeDescriptor();
void CloseFilesFrom(int lowest);

// Prints what failed and aborts, which the fuzzer takes for a crash.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

}  // namespace fuzz

#define FUZZ_CHECK(condition, what)                                   \
  do {                                                                \
    if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, (what));       \
  } while (0)

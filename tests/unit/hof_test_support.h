// Shared by the hall-of-fame tests: the file loaded as a game loads it, and
// a hall of fame as the bytes of its record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files.h"
#include "halloffame.h"

namespace snm::testing {

// The hall of fame as a game loads it, the file closed again.
inline HofFile LoadedHof() {
  RecordFile file;
  HofFile hof;
  loadHallOfFame(file, hof);
  CloseRecordFile(file);
  return hof;
}

inline std::string RecordBytes(const HofFile& hof) {
  std::vector<uint8_t> bytes(HofRecordSize);
  hofToBytes(hof, bytes.data());
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace snm::testing

/*
 * Returns the working folder from getcwd, doubling the buffer on ERANGE up to 131072 bytes, or "."
 * on failure.
 */
#include <unistd.h>

#include <cerrno>

#include <vector>

#include "files.h"

namespace snm {

std::string CurrentFolder() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > 65536) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace snm

/*
 * Starts, probes and ends child processes for the fixtures. A caller picks a port with FreePort,
 * writes it into the server's configuration, calls Spawn, then AwaitListening, and finally Stop.
 * The last two take the pid by reference and set it to -1 once the child is gone, so a later Stop
 * does nothing and cannot signal a reused number.
 */
#include "fixture_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace phones {

namespace {

constexpr auto StartTimeout = std::chrono::seconds(10);
constexpr auto StopTimeout = std::chrono::seconds(5);

sockaddr_in AddressOf(const std::string& host, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  return a;
}

}  // namespace

bool Listens(const std::string& host, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in to = AddressOf(host, port);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  close(fd);
  return connected;
}

// Binding to port 0 makes the kernel choose, and getsockname tells which port it was. The socket
// is closed before returning, so the number is not reserved. 0 means failure.
int FreePort(const std::string& host) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a = AddressOf(host, 0);
  socklen_t size = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& log,
            const std::vector<std::pair<std::string, std::string>>& environment) {
  const pid_t pid = fork();
  if (pid != 0) return pid < 0 ? -1 : pid;
  // Set in the child before execv, which keeps the setting for an ordinary program.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  if (!log.empty()) {
    if (std::FILE* out = std::fopen(log.c_str(), "w")) {
      dup2(fileno(out), STDOUT_FILENO);
      dup2(fileno(out), STDERR_FILENO);
    }
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from the
  // parent, and AwaitListening then reports "stopped".
  _exit(127);
}

std::string AwaitListening(pid_t& pid, const std::string& host, int port, const std::function<bool()>& ready) {
  if (pid <= 0) return "stopped";
  const auto until = std::chrono::steady_clock::now() + StartTimeout;
  while (!Listens(host, port) || (ready && !ready())) {
    int status = 0;
    // A child that died early is reaped here, which ends the wait at once instead of after 10 s.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return "stopped";
    }
    if (std::chrono::steady_clock::now() >= until) return "does not listen";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + StopTimeout;
  // 0 means still running; the child's pid, or -1 for no such child, ends the loop.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace phones

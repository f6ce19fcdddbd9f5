#include "ssh_tunnel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "https_proxy.h"

namespace phones {

namespace {

constexpr const char* SshHost = "127.0.0.8";
constexpr auto StartTimeout = std::chrono::seconds(10);

// The program with its arguments in a process of its own, killed when the
// test's process goes; its output into the log.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::FILE* out = std::fopen(log.c_str(), "w");
  if (out) {
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(out), STDERR_FILENO);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

bool WaitUntilListening(const std::string& host, int port, pid_t pid) {
  const auto until = std::chrono::steady_clock::now() + StartTimeout;
  while (!Listens(host, port)) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

ReverseTunnel::ReverseTunnel(int gamePort) {
  char folder[] = "/tmp/snm-ssh-tunnel-XXXXXX";
  if (!mkdtemp(folder)) {
    error_ = "no folder for sshd";
    return;
  }
  folder_ = folder;
  const std::string keygen = "ssh-keygen -q -t ed25519 -N '' -f '" + folder_ + "/host' && ssh-keygen -q -t ed25519 "
                             "-N '' -f '" + folder_ + "/client' && cp '" + folder_ + "/client.pub' '" + folder_ +
                             "/authorized' >/dev/null";
  if (std::system(keygen.c_str()) != 0) {
    error_ = "ssh-keygen made no keys";
    return;
  }
  const int sshPort = FreePort(SshHost);
  port_ = FreePort("127.0.0.1");
  std::ofstream config(folder_ + "/sshd_config");
  config << "ListenAddress " << SshHost << ":" << sshPort << "\n"
         << "HostKey " << folder_ << "/host\n"
         << "AuthorizedKeysFile " << folder_ << "/authorized\n"
         << "PidFile " << folder_ << "/sshd.pid\n"
         << "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
         << "PermitRootLogin prohibit-password\nAllowTcpForwarding remote\nGatewayPorts no\nX11Forwarding no\n";
  config.close();
  // sshd wants its privilege separation folder in /run: a /run of its own.
  sshd_ = Spawn({SNM_UNSHARE, "-m", "/bin/sh", "-c",
                 "mount -t tmpfs tmpfs /run && mkdir -p /run/sshd && exec " SNM_SSHD " -D -e -f '" + folder_ +
                     "/sshd_config'"},
                folder_ + "/sshd.log");
  if (!WaitUntilListening(SshHost, sshPort, sshd_)) {
    error_ = "sshd does not listen: " + Read(folder_ + "/sshd.log");
    return;
  }
  const passwd* me = getpwuid(geteuid());
  const std::string who = std::string(me ? me->pw_name : "root") + "@" + SshHost;
  ssh_ = Spawn({SNM_SSH, "-F", "/dev/null", "-N", "-i", folder_ + "/client", "-p", std::to_string(sshPort),
                "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
                "-o", "ExitOnForwardFailure=yes", "-o", "LogLevel=ERROR", "-R",
                "127.0.0.1:" + std::to_string(port_) + ":127.0.0.1:" + std::to_string(gamePort), who},
               folder_ + "/ssh.log");
  if (!WaitUntilListening("127.0.0.1", port_, ssh_))
    error_ = "no tunnel: " + Read(folder_ + "/ssh.log") + Read(folder_ + "/sshd.log");
}

ReverseTunnel::~ReverseTunnel() {
  Stop(ssh_);
  Stop(sshd_);
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

}  // namespace phones

/*
 * Sets up a reverse SSH tunnel on loopback in the constructor and takes it down in the destructor.
 * Each step needs the one before: a folder for the files, the keys, the configuration, sshd
 * listening, and last the ssh client that asks sshd for the forwarded port. A step that fails sets
 * error_ and ends the construction, which is what ok() reports.
 */
#include "ssh_tunnel.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fixture_process.h"

namespace phones {

namespace {

constexpr const char* SshHost = "127.0.0.8";

}  // namespace

ReverseTunnel::ReverseTunnel(int gamePort) {
  char folder[] = "/tmp/snm-ssh-tunnel-XXXXXX";
  if (!mkdtemp(folder)) {
    error_ = "no folder for sshd";
    return;
  }
  folder_ = folder;
  // The client's public key becomes the one authorized key. Empty passphrases let sshd and the
  // BatchMode client load their keys without a prompt.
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
  // StrictModes is off because sshd would otherwise refuse an authorized keys file under the
  // world-writable /tmp.
  config << "ListenAddress " << SshHost << ":" << sshPort << "\n"
         << "HostKey " << folder_ << "/host\n"
         << "AuthorizedKeysFile " << folder_ << "/authorized\n"
         << "PidFile " << folder_ << "/sshd.pid\n"
         << "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
         << "PermitRootLogin prohibit-password\nAllowTcpForwarding remote\nGatewayPorts no\nX11Forwarding no\n";
  // Flushes the configuration to disk before sshd reads it.
  config.close();
  // sshd wants its privilege separation folder in /run: a /run of its own.
  sshd_ = Spawn({SNM_UNSHARE, "-m", "/bin/sh", "-c",
                 "mount -t tmpfs tmpfs /run && mkdir -p /run/sshd && exec " SNM_SSHD " -D -e -f '" + folder_ +
                     "/sshd_config'"},
                folder_ + "/sshd.log");
  if (!AwaitListening(sshd_, SshHost, sshPort).empty()) {
    error_ = "sshd does not listen: " + FileText(folder_ + "/sshd.log");
    return;
  }
  const passwd* me = getpwuid(geteuid());
  const std::string who = std::string(me ? me->pw_name : "root") + "@" + SshHost;
  // ExitOnForwardFailure makes ssh exit when sshd cannot open the port, instead of staying
  // connected without a tunnel.
  ssh_ = Spawn({SNM_SSH, "-F", "/dev/null", "-N", "-i", folder_ + "/client", "-p", std::to_string(sshPort),
                "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
                "-o", "ExitOnForwardFailure=yes", "-o", "LogLevel=ERROR", "-R",
                "127.0.0.1:" + std::to_string(port_) + ":127.0.0.1:" + std::to_string(gamePort), who},
               folder_ + "/ssh.log");
  // sshd opens this port once the client has logged in and asked for it, so waiting here covers
  // both login and forwarding.
  if (!AwaitListening(ssh_, "127.0.0.1", port_).empty())
    error_ = "no tunnel: " + FileText(folder_ + "/ssh.log") + FileText(folder_ + "/sshd.log");
}

ReverseTunnel::~ReverseTunnel() {
  // Both processes are stopped before the folder with their keys and logs is removed.
  Stop(ssh_);
  Stop(sshd_);
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

}  // namespace phones

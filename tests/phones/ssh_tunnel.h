// The game on another machine, as README's recipe has it: a reverse SSH
// tunnel (`ssh -R`) from the game's side to a server's sshd, whose end of
// the tunnel the server's proxy forwards to. On loopback: sshd with keys,
// a configuration and a private /run of its own (a mount namespace of its
// own, never the machine's service), and the ssh client with a key made
// for it. Both stop with their owner, and with the test's process.
#pragma once

#include <sys/types.h>

#include <string>

namespace phones {

class ReverseTunnel {
 public:
  // sshd on 127.0.0.8; the tunnel's far end on a free port of 127.0.0.1,
  // carried to the game's port on 127.0.0.1.
  explicit ReverseTunnel(int gamePort);
  ~ReverseTunnel();
  ReverseTunnel(const ReverseTunnel&) = delete;
  ReverseTunnel& operator=(const ReverseTunnel&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Where the server's proxy reaches the game: 127.0.0.1:port().
  int port() const { return port_; }

 private:
  std::string folder_;
  std::string error_;
  int port_ = 0;
  pid_t sshd_ = -1;
  pid_t ssh_ = -1;
};

}  // namespace phones

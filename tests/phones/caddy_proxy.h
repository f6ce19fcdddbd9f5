// README's Caddy recipe on loopback, beside nginx's (https_proxy.h).
#pragma once

#include <sys/types.h>

#include <string>

namespace phones {

// README's Caddy recipe on loopback: Debian's caddy with a Caddyfile of the
// test's own (`tls internal`: a certificate from Caddy's own authority,
// kept in the test's folder and installed nowhere), forwarding one path to
// the game. Caddy connects to the game from 127.0.0.1.
class CaddyProxy {
 public:
  CaddyProxy(int gamePort, std::string host = "127.0.0.9", std::string path = "/snm/");
  ~CaddyProxy();
  CaddyProxy(const CaddyProxy&) = delete;
  CaddyProxy& operator=(const CaddyProxy&) = delete;

  bool ok() const { return pid_ > 0 && error_.empty(); }
  const std::string& error() const { return error_; }
  std::string url() const;
  // Caddy's own authority's certificate (PEM), which signed the site's.
  std::string certificate() const;

 private:
  std::string host_;
  std::string path_;
  std::string folder_;
  std::string error_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace phones

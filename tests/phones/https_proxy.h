// The host's own https address on loopback, as a host would set it up: a
// certificate made with openssl and Debian's nginx, run with a prefix and
// a configuration of its own (never its service), forwarding one path to
// the game over plain HTTP with the upgrade headers, Host $host and
// X-Forwarded-For, from an address of its own. It stops with its owner,
// and with the test's process if that dies first.
#pragma once

#include <sys/types.h>

#include <string>

#include "fixture_process.h"

namespace phones {

struct HttpsProxyOptions {
  std::string host = "127.0.0.2";   // where nginx listens, the certificate's name
  std::string path = "/snm/";        // the one path forwarded
  std::string bind = "127.0.0.3";    // the address nginx connects to the game from
  std::string gameHost = "127.0.0.1";
  int gamePort = 0;
  // How long nginx waits for the game to send anything (the usual 60 s).
  int readTimeoutSeconds = 60;
};

class HttpsProxy {
 public:
  // Makes the certificate and starts nginx on a free port of the host;
  // ok() tells whether it listens, error() what went wrong.
  explicit HttpsProxy(HttpsProxyOptions options);
  ~HttpsProxy();
  HttpsProxy(const HttpsProxy&) = delete;
  HttpsProxy& operator=(const HttpsProxy&) = delete;

  bool ok() const { return pid_ > 0 && error_.empty(); }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // https://HOST:PORT/PATH/, the address the game is given.
  std::string url() const;
  std::string origin() const;
  const std::string& certificate() const { return certificate_; }  // PEM file
  // The certificate's public key as Chromium's
  // --ignore-certificate-errors-spki-list takes it (SHA-256, base64).
  const std::string& spkiHash() const { return spkiHash_; }
  // nginx's error log, for a failure's message.
  std::string log() const;
  // nginx stopped at once (every connection through it cut, as when the
  // server's proxy restarts) and started again on the same port.
  void restart();

 private:
  void start();
  void stop();
  HttpsProxyOptions options_;
  std::string folder_;
  std::string certificate_;
  std::string spkiHash_;
  std::string error_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace phones

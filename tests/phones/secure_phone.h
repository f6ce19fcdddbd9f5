// A phone far away: the keypad's WebSocket over TLS to the host's own
// https address (the loopback proxy of https_proxy.h), trusting the test's
// certificate alone, from a source address of its own; and one https
// request with its whole answer. Every wait is bounded.
#pragma once

#include <optional>
#include <string>

#include "websocket_phone.h"

namespace phones {

// The parts of https://HOST:PORT/PATH/SECRET/.
struct SecureAddress {
  std::string host;
  int port = 0;
  std::string path;  // "/PATH/SECRET/"
  std::string origin() const { return "https://" + host + ":" + std::to_string(port); }
};
std::optional<SecureAddress> ParseSecureAddress(const std::string& address);

// One request over a fresh TLS connection from the source address ("":
// the system's choice), and everything that came back.
std::string SecureExchange(const SecureAddress& to, const std::string& certificate, const std::string& request,
                           const std::string& source = "", int timeoutMs = 5000);

class SecurePhone : public WebSocketPhone {
 public:
  explicit SecurePhone(std::string certificate, std::string source = "");

  // The WebSocket handshake at PATH/SECRET/ws with the address's origin;
  // false when it was refused.
  bool connect(const SecureAddress& to, int timeoutMs = 5000);

 private:
  std::string source_;
};

}  // namespace phones

// Phones for the tests: a WebSocket client as the keypad page is one, and
// plain connections for what no page would send. Everything goes to the
// loopback address the game listens on, and every wait is bounded.
#pragma once

#include <optional>
#include <string>

#include "websocket_phone.h"

namespace phones {

// The parts of the room's address http://HOST:PORT/SECRET/.
struct RoomAddress {
  std::string host;
  int port = 0;
  std::string path;  // "/SECRET/"
  std::string origin() const { return "http://" + host + ":" + std::to_string(port); }
};
std::optional<RoomAddress> ParseRoomAddress(const std::string& address);

// A plain TCP connection to the loopback port, from the source address
// given (127.0.0.1 unless said: an attacker's come from 127.0.0.2 and up).
class RawConnection {
 public:
  explicit RawConnection(int port, const std::string& source = "");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool open() const { return fd_ >= 0; }
  bool send(const std::string& bytes);
  // Everything the server sends until it closes the connection or the time
  // is up; closedByServer tells which.
  std::string readAll(int timeoutMs, bool* closedByServer = nullptr);

 private:
  int fd_ = -1;
};

// One request over a fresh connection, and the whole answer.
std::string Exchange(int port, const std::string& request, int timeoutMs = 5000, const std::string& source = "");

// The loopback address 127.0.0.N, for an attacker's n-th address (n from 0:
// 127.0.0.2 and up, a few hundred at most).
std::string AttackerAddress(int n);

// A WebSocket frame from a client as no page sends it: masked, with the
// opcode (0 continuation, 1 text, 9 ping, ...), FIN set or not.
std::string ClientFrame(int opcode, const std::string& payload, bool fin = true);

class Phone : public WebSocketPhone {
 public:
  // A phone connecting from the source address (empty: the system's
  // choice, 127.0.0.1 on loopback).
  explicit Phone(std::string source = "");

  // The WebSocket handshake on the target with this Origin; false when the
  // server refused it.
  bool connect(const RoomAddress& room, const std::string& target, const std::string& origin,
               int timeoutMs = 5000);
  bool connect(const RoomAddress& room) { return connect(room, room.path + "ws", room.origin()); }
  // Bytes straight onto the connection, beside the WebSocket's own framing;
  // false once the connection refuses them.
  bool sendRaw(const std::string& bytes);
  // Gone without a goodbye, as a phone whose Wi-Fi drops.
  void drop();

 private:
  std::string source_;
};

}  // namespace phones

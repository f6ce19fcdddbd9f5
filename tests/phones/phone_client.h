// Phones for the tests: a WebSocket client as the keypad page is one, and
// plain connections for what no page would send. Everything goes to the
// loopback address the game listens on, and every wait is bounded.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace phones {

using nlohmann::json;

// The parts of the room's address http://HOST:PORT/SECRET/.
struct RoomAddress {
  std::string host;
  int port = 0;
  std::string path;  // "/SECRET/"
  std::string origin() const { return "http://" + host + ":" + std::to_string(port); }
};
std::optional<RoomAddress> ParseRoomAddress(const std::string& address);

// A plain TCP connection to the loopback port.
class RawConnection {
 public:
  explicit RawConnection(int port);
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
std::string Exchange(int port, const std::string& request, int timeoutMs = 5000);

class Phone {
 public:
  Phone();
  ~Phone();
  Phone(const Phone&) = delete;
  Phone& operator=(const Phone&) = delete;

  // The WebSocket handshake on the target with this Origin; false when the
  // server refused it.
  bool connect(const RoomAddress& room, const std::string& target, const std::string& origin,
               int timeoutMs = 5000);
  bool connect(const RoomAddress& room) { return connect(room, room.path + "ws", room.origin()); }
  bool sendText(const std::string& text);
  bool sendBinary(const std::string& bytes);
  bool send(const json& message) { return sendText(message.dump()); }
  // The next message, or none when the time is up or the socket closed.
  std::optional<json> next(int timeoutMs = 5000);
  // Messages until one the predicate accepts (kept as last()).
  std::optional<json> waitFor(const std::function<bool(const json&)>& accept, int timeoutMs = 5000);
  const json& last() const { return last_; }
  // Whether the server closed the connection, and with what.
  bool closed() const { return closed_; }
  int closeCode() const { return closeCode_; }
  const std::string& closeReason() const { return closeReason_; }
  // Waits for the server's close.
  bool waitClosed(int timeoutMs = 5000);
  // Gone without a goodbye, as a phone whose Wi-Fi drops.
  void drop();

 private:
  void settle(bool& done);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  json last_;
  bool closed_ = false;
  int closeCode_ = 0;
  std::string closeReason_;
};

}  // namespace phones

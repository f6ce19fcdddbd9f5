// What the tests' two phones, plain (phone_client.h) and over TLS
// (secure_phone.h), have in common: the keypad's WebSocket messages as they
// come, the waits for one of them, and how the server closed. Every wait is
// bounded.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace phones {

using nlohmann::json;

class WebSocketPhone {
 public:
  virtual ~WebSocketPhone();
  WebSocketPhone(const WebSocketPhone&) = delete;
  WebSocketPhone& operator=(const WebSocketPhone&) = delete;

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

  // The connection under the phone (websocket_channel.h).
  class Channel;

 protected:
  explicit WebSocketPhone(std::unique_ptr<Channel> channel);
  Channel& channel() { return *channel_; }
  // Runs the connection until done or the time is up; an operation that ran
  // out of time is cancelled with the connection closed, and its handler run
  // so that it does not outlive the locals it writes. False when it ran out.
  bool finish(bool& done, int timeoutMs);
  void markClosed() { closed_ = true; }
  // The WebSocket handshake over the connection made, with this Origin
  // (none when empty); false when it was refused or the time is up.
  bool handshake(const std::string& host, int port, const std::string& target, const std::string& origin,
                 int timeoutMs);

 private:
  bool write(const std::string& bytes, bool binary);
  std::unique_ptr<Channel> channel_;
  json last_;
  bool closed_ = false;
  int closeCode_ = 0;
  std::string closeReason_;
};

}  // namespace phones

// The tests' phones' common part over Boost.Beast (websocket_channel.h).
#include "websocket_phone.h"

#include "websocket_channel.h"

namespace phones {

// Turns asynchronous socket operations into bounded waits: each is started, then the io_context
// runs until a handler sets a flag or the deadline passes. RunUntil is the loop under every wait.
// Finish adds cancellation by closing the socket, so a connection, handshake or write that runs
// out of time ends the connection. next() uses RunUntil alone: its read stays pending in the
// channel after a timeout and a later call takes it up. waitFor and waitClosed repeat next()
// against one deadline.
bool RunUntil(asio::io_context& ioc, const std::function<bool()>& done, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  ioc.restart();
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    ioc.run_one_until(until);
    // An io_context that runs out of work stops, and runs no further handlers until restarted.
    if (ioc.stopped()) ioc.restart();
  }
  return true;
}

bool Finish(asio::io_context& ioc, tcp::socket& socket, bool& done, int timeoutMs) {
  if (RunUntil(ioc, [&] { return done; }, timeoutMs)) return true;
  beast::error_code ignored;
  socket.close(ignored);
  // Up to 5 seconds more for the aborted handler, which writes to the caller's locals and must run
  // before they go.
  RunUntil(ioc, [&] { return done; }, 5000);
  return false;
}

int MillisecondsLeft(std::chrono::steady_clock::time_point until) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

beast::error_code ConnectFrom(asio::io_context& ioc, tcp::socket& socket, std::string host, int port,
                              const std::string& source, int timeoutMs) {
  // "[::1]" becomes "::1". The host must be a numeric address, since make_address throws on a
  // name.
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  const tcp::endpoint to(asio::ip::make_address(host), static_cast<uint16_t>(port));
  beast::error_code error;
  // Binding needs an open socket; port 0 lets the system pick one. Without a source, async_connect
  // opens the socket itself.
  if (!source.empty()) {
    socket.open(to.protocol(), error);
    if (!error) socket.bind(tcp::endpoint(asio::ip::make_address(source), 0), error);
    if (error) return error;
  }
  bool done = false;
  socket.async_connect(to, [&](beast::error_code ec) {
    error = ec;
    done = true;
  });
  // Checked first, because the cancelled handler has by now put its own abort error in error.
  if (!Finish(ioc, socket, done, timeoutMs)) return asio::error::timed_out;
  return error;
}

WebSocketPhone::WebSocketPhone(std::unique_ptr<Channel> channel) : channel_(std::move(channel)) {}

WebSocketPhone::~WebSocketPhone() {
  channel_->close();
}

bool WebSocketPhone::finish(bool& done, int timeoutMs) {
  if (Finish(channel_->ioc, channel_->socket(), done, timeoutMs)) return true;
  // Finish has closed the socket, so the phone counts as closed though the server sent no close;
  // closeCode_ stays 0.
  closed_ = true;
  return false;
}

bool WebSocketPhone::handshake(const std::string& host, int port, const std::string& target,
                               const std::string& origin, int timeoutMs) {
  bool done = false, ok = false;
  channel_->startHandshake(host + ":" + std::to_string(port), target, origin, [&](beast::error_code ec) {
    ok = !ec;
    done = true;
  });
  finish(done, timeoutMs);
  return ok;
}

bool WebSocketPhone::write(const std::string& bytes, bool binary) {
  bool done = false;
  beast::error_code error;
  channel_->startWrite(bytes, binary, [&](beast::error_code ec) {
    error = ec;
    done = true;
  });
  // The bytes are not copied, so the wait also keeps the caller's string alive for the write. A
  // read left pending by next() may complete meanwhile; readDone keeps that for the next call.
  finish(done, 5000);
  return !error && done;
}

bool WebSocketPhone::sendText(const std::string& text) {
  return write(text, false);
}

bool WebSocketPhone::sendBinary(const std::string& bytes) {
  return write(bytes, true);
}

std::optional<json> WebSocketPhone::next(int timeoutMs) {
  if (closed_) return std::nullopt;
  Channel& c = *channel_;
  // One read at a time: if next(100) times out, the following call waits for that same read.
  if (!c.reading) {
    c.reading = true;
    c.readDone = false;
    // Captures the channel and no locals, as the read may outlive this call.
    c.startRead([&c](beast::error_code ec) {
      c.readError = ec;
      c.readDone = true;
    });
  }
  if (!RunUntil(c.ioc, [&] { return c.readDone; }, timeoutMs)) return std::nullopt;
  c.reading = false;
  if (c.readError) {
    closed_ = true;
    closeCode_ = c.reason().code;
    closeReason_ = std::string(c.reason().reason.c_str());
    return std::nullopt;
  }
  const std::string text = beast::buffers_to_string(c.buffer.data());
  // Without this the next message would be appended to this one.
  c.buffer.consume(c.buffer.size());
  json message = json::parse(text, nullptr, false);
  // Text that is not JSON gives none with closed_ still false, so waitFor goes on waiting.
  if (message.is_discarded()) return std::nullopt;
  last_ = message;
  return message;
}

std::optional<json> WebSocketPhone::waitFor(const std::function<bool(const json&)>& accept, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int left = MillisecondsLeft(until);
    if (left <= 0) return std::nullopt;
    // With 5000 ms given and a message turned down after 2000, the next wait is about 3000.
    std::optional<json> m = next(left);
    if (!m) {
      if (closed_) return std::nullopt;
      continue;
    }
    if (accept(*m)) return m;
  }
}

bool WebSocketPhone::waitClosed(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!closed_) {
    const int left = MillisecondsLeft(until);
    if (left <= 0) return false;
    // Messages that come before the close are taken and dropped, except that last() keeps the
    // latest.
    next(left);
  }
  return true;
}

}  // namespace phones

// The Boost.Beast side of the tests' phones, for phone_client.cpp and
// secure_phone.cpp alone: a WebSocket over the stream given (plain TCP, or
// TLS over it), every operation started and the io_context run for at most
// the time given.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>  // before Asio: its coroutine header uses std::exchange unincluded

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "websocket_phone.h"

namespace phones {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Runs the io_context until done() or the time is up.
bool RunUntil(asio::io_context& ioc, const std::function<bool()>& done, int timeoutMs);

// Runs the io_context until done or the time is up; an operation that ran
// out of time is cancelled with the socket closed and its handler run. False
// when it ran out.
bool Finish(asio::io_context& ioc, tcp::socket& socket, bool& done, int timeoutMs);

// The milliseconds left until then, 0 once it has passed.
int MillisecondsLeft(std::chrono::steady_clock::time_point until);

// A TCP connection to the host (an IPv6 one in brackets or not) from the
// source address ("": the system's choice); asio::error::timed_out when the
// time was up first.
beast::error_code ConnectFrom(asio::io_context& ioc, tcp::socket& socket, std::string host, int port,
                              const std::string& source, int timeoutMs);

// SCHEME://HOST:PORT/PATH into the address type's host, port and path
// ("/PATH"); none when it is not of that shape.
template <class Address>
std::optional<Address> ParseAddress(const std::string& scheme, const std::string& address) {
  if (address.rfind(scheme, 0) != 0) return std::nullopt;
  const size_t slash = address.find('/', scheme.size());
  const size_t colon = address.rfind(':', slash);
  if (slash == std::string::npos || colon == std::string::npos || colon < scheme.size()) return std::nullopt;
  Address to;
  to.host = address.substr(scheme.size(), colon - scheme.size());
  to.port = std::atoi(address.substr(colon + 1, slash - colon - 1).c_str());
  to.path = address.substr(slash);
  if (to.port <= 0) return std::nullopt;
  return to;
}

using Handler = std::function<void(beast::error_code)>;

class WebSocketPhone::Channel {
 public:
  virtual ~Channel() = default;
  virtual tcp::socket& socket() = 0;
  // A whole message, text or binary.
  virtual void startWrite(const std::string& bytes, bool binary, Handler done) = 0;
  // The next whole message into buffer.
  virtual void startRead(Handler done) = 0;
  virtual void startHandshake(const std::string& host, const std::string& target, const std::string& origin,
                              Handler done) = 0;
  virtual const websocket::close_reason& reason() const = 0;
  void close() {
    beast::error_code ignored;
    socket().close(ignored);
  }

  asio::io_context ioc;
  beast::flat_buffer buffer;
  bool reading = false;
  bool readDone = false;
  beast::error_code readError;
};

template <class NextLayer>
class StreamChannel : public WebSocketPhone::Channel {
 public:
  template <class... Args>
  explicit StreamChannel(Args&&... args) : ws(ioc, std::forward<Args>(args)...) {}

  tcp::socket& socket() override { return beast::get_lowest_layer(ws).socket(); }
  void startWrite(const std::string& bytes, bool binary, Handler done) override {
    ws.binary(binary);
    ws.async_write(asio::buffer(bytes), [done](beast::error_code ec, size_t) { done(ec); });
  }
  void startRead(Handler done) override {
    ws.async_read(buffer, [done](beast::error_code ec, size_t) { done(ec); });
  }
  void startHandshake(const std::string& host, const std::string& target, const std::string& origin,
                      Handler done) override {
    ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
      if (!origin.empty()) r.set(beast::http::field::origin, origin);
    }));
    ws.async_handshake(host, target, [done](beast::error_code ec) { done(ec); });
  }
  const websocket::close_reason& reason() const override { return ws.reason(); }

  websocket::stream<NextLayer> ws;
};

}  // namespace phones

// The tests' phones over Boost.Beast: every operation is started and the
// io_context run for at most the time given.
#include "phone_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <utility>  // before Asio: its coroutine header uses std::exchange unincluded

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace phones {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::optional<RoomAddress> ParseRoomAddress(const std::string& address) {
  const std::string scheme = "http://";
  if (address.rfind(scheme, 0) != 0) return std::nullopt;
  const size_t slash = address.find('/', scheme.size());
  const size_t colon = address.rfind(':', slash);
  if (slash == std::string::npos || colon == std::string::npos || colon < scheme.size()) return std::nullopt;
  RoomAddress room;
  room.host = address.substr(scheme.size(), colon - scheme.size());
  room.port = std::atoi(address.substr(colon + 1, slash - colon - 1).c_str());
  room.path = address.substr(slash);
  if (room.port <= 0) return std::nullopt;
  return room;
}

std::string AttackerAddress(int n) {
  return "127.0.0." + std::to_string(2 + n % 250);
}

std::string ClientFrame(int opcode, const std::string& payload, bool fin) {
  std::string frame;
  frame.push_back(static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0f)));
  const size_t n = payload.size();
  if (n < 126) {
    frame.push_back(static_cast<char>(0x80 | n));
  } else {
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(n >> 8));
    frame.push_back(static_cast<char>(n & 0xff));
  }
  const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
  frame.append(reinterpret_cast<const char*>(mask), 4);
  for (size_t i = 0; i < n; ++i) frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
  return frame;
}

RawConnection::RawConnection(int port, const std::string& source) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string RawConnection::readAll(int timeoutMs, bool* closedByServer) {
  std::string got;
  if (closedByServer) *closedByServer = false;
  if (fd_ < 0) return got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return got;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (closedByServer) *closedByServer = true;
      return got;
    }
    got.append(buffer, static_cast<size_t>(n));
  }
}

std::string Exchange(int port, const std::string& request, int timeoutMs, const std::string& source) {
  RawConnection c(port, source);
  c.send(request);
  return c.readAll(timeoutMs);
}

struct Phone::Impl {
  asio::io_context ioc;
  websocket::stream<beast::tcp_stream> ws{ioc};
  beast::flat_buffer buffer;
  bool reading = false;
  bool readDone = false;
  beast::error_code readError;

  // Runs the io_context until done() or the time is up.
  bool runUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ioc.restart();
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      ioc.run_one_until(until);
      if (ioc.stopped()) ioc.restart();
    }
    return true;
  }
};

// An operation that ran out of time is cancelled and its handler run, so
// that it does not outlive the locals it writes.
void Phone::settle(bool& done) {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
  closed_ = true;
  impl_->runUntil([&] { return done; }, 5000);
}

Phone::Phone(std::string source) : impl_(std::make_unique<Impl>()), source_(std::move(source)) {}
Phone::~Phone() {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
}

bool Phone::connect(const RoomAddress& room, const std::string& target, const std::string& origin,
                    int timeoutMs) {
  bool connected = false, done = false;
  beast::error_code error;
  std::string host = room.host;
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  const tcp::endpoint to(asio::ip::make_address(host), static_cast<uint16_t>(room.port));
  if (!source_.empty()) {
    beast::error_code ec;
    auto& socket = beast::get_lowest_layer(impl_->ws).socket();
    socket.open(to.protocol(), ec);
    if (!ec) socket.bind(tcp::endpoint(asio::ip::make_address(source_), 0), ec);
    if (ec) return false;
  }
  beast::get_lowest_layer(impl_->ws).async_connect(to, [&](beast::error_code ec) {
    if (ec) {
      error = ec;
      done = true;
      return;
    }
    impl_->ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
      if (!origin.empty()) r.set(beast::http::field::origin, origin);
    }));
    impl_->ws.async_handshake(room.host + ":" + std::to_string(room.port), target, [&](beast::error_code ec2) {
      error = ec2;
      connected = !ec2;
      done = true;
    });
  });
  if (!impl_->runUntil([&] { return done; }, timeoutMs)) settle(done);
  return connected;
}

bool Phone::sendText(const std::string& text) {
  bool done = false;
  beast::error_code error;
  impl_->ws.text(true);
  impl_->ws.async_write(asio::buffer(text), [&](beast::error_code ec, size_t) {
    error = ec;
    done = true;
  });
  if (!impl_->runUntil([&] { return done; }, 5000)) settle(done);
  return !error && done;
}

bool Phone::sendRaw(const std::string& bytes) {
  bool done = false;
  beast::error_code error;
  asio::async_write(beast::get_lowest_layer(impl_->ws).socket(), asio::buffer(bytes),
                    [&](beast::error_code ec, size_t) {
                      error = ec;
                      done = true;
                    });
  if (!impl_->runUntil([&] { return done; }, 5000)) settle(done);
  return !error && done;
}

bool Phone::sendBinary(const std::string& bytes) {
  bool done = false;
  beast::error_code error;
  impl_->ws.binary(true);
  impl_->ws.async_write(asio::buffer(bytes), [&](beast::error_code ec, size_t) {
    error = ec;
    done = true;
  });
  if (!impl_->runUntil([&] { return done; }, 5000)) settle(done);
  return !error && done;
}

std::optional<json> Phone::next(int timeoutMs) {
  if (closed_) return std::nullopt;
  Impl& i = *impl_;
  if (!i.reading) {
    i.reading = true;
    i.readDone = false;
    i.ws.async_read(i.buffer, [&i](beast::error_code ec, size_t) {
      i.readError = ec;
      i.readDone = true;
    });
  }
  if (!i.runUntil([&] { return i.readDone; }, timeoutMs)) return std::nullopt;
  i.reading = false;
  if (i.readError) {
    closed_ = true;
    closeCode_ = i.ws.reason().code;
    closeReason_ = std::string(i.ws.reason().reason.c_str());
    return std::nullopt;
  }
  const std::string text = beast::buffers_to_string(i.buffer.data());
  i.buffer.consume(i.buffer.size());
  json message = json::parse(text, nullptr, false);
  if (message.is_discarded()) return std::nullopt;
  last_ = message;
  return message;
}

std::optional<json> Phone::waitFor(const std::function<bool(const json&)>& accept, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    std::optional<json> m = next(static_cast<int>(left));
    if (!m) {
      if (closed_) return std::nullopt;
      continue;
    }
    if (accept(*m)) return m;
  }
}

bool Phone::waitClosed(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!closed_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    next(static_cast<int>(left));
  }
  return true;
}

void Phone::drop() {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
  closed_ = true;
}

}  // namespace phones

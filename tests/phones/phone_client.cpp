// The tests' plain phones over Boost.Beast (websocket_channel.h), and the
// raw connections over bare sockets polled for at most the time given.
#include "phone_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "websocket_channel.h"

namespace phones {

namespace {

using PlainChannel = StreamChannel<beast::tcp_stream>;

}  // namespace

std::optional<RoomAddress> ParseRoomAddress(const std::string& address) {
  return ParseAddress<RoomAddress>("http://", address);
}

std::string AttackerAddress(int n) {
  return "127.0.0." + std::to_string(2 + n % 250);
}

std::string ClientFrame(int opcode, const std::string& payload, bool fin) {
  std::string frame;
  // FIN is the top bit and the opcode the low four: a whole text frame starts with 0x81, its first
  // fragment with 0x01.
  frame.push_back(static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0f)));
  const size_t n = payload.size();
  // A length below 126 fits in the second byte, beside the mask bit 0x80. From 126 on that byte
  // holds 126 and two more carry the length, high byte first: 300 bytes give 0xfe 0x01 0x2c. The
  // payload may be at most 65535 bytes long.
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
    // Binding must come before the connect to have any effect on the source. The port is left 0,
    // so the system picks one.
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
  // Every failure in the constructor leaves fd_ at -1, which makes send() return false and
  // readAll() return an empty string.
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
    // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error; without it SIGPIPE would end the test's process.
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
  // The end is fixed once, so a server that sends a byte now and then cannot stretch the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return got;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // An orderly close (0) and a failed connection, such as a reset (-1), both count as closed by
    // the server.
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

Phone::Phone(std::string source) : WebSocketPhone(std::make_unique<PlainChannel>()), source_(std::move(source)) {}

bool Phone::connect(const RoomAddress& room, const std::string& target, const std::string& origin,
                    int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // One deadline covers both steps: if the TCP connection takes 1000 of 5000 ms, the handshake
  // gets the 4000 left.
  const beast::error_code error = ConnectFrom(channel().ioc, channel().socket(), room.host, room.port, source_, timeoutMs);
  if (error == asio::error::timed_out) markClosed();
  if (error) return false;
  return handshake(room.host, room.port, target, origin, MillisecondsLeft(until));
}

bool Phone::sendRaw(const std::string& bytes) {
  bool done = false;
  beast::error_code error;
  asio::async_write(channel().socket(), asio::buffer(bytes), [&](beast::error_code ec, size_t) {
    error = ec;
    done = true;
  });
  finish(done, 5000);
  // An error stays unset as long as the handler has not run, so done is needed to tell a finished
  // write from one still waiting.
  return !error && done;
}

void Phone::drop() {
  beast::error_code ignored;
  // Shutting down the TCP socket directly sends no WebSocket close frame. An error here is
  // ignored, as the connection may be gone already.
  channel().socket().shutdown(tcp::socket::shutdown_both, ignored);
  channel().close();
  markClosed();
}

}  // namespace phones

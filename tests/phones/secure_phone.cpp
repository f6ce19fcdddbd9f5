// Over Boost.Beast with OpenSSL (websocket_channel.h): every operation is
// started and the io_context run for at most the time given.
#include "secure_phone.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "websocket_channel.h"

namespace phones {

namespace ssl = asio::ssl;

namespace {

// Reaches an https address over TLS, trusting the one certificate given, then either sends a
// single request or goes on to a WebSocket. Both ways pass through Open, which fits the TCP
// connection and the TLS handshake under one deadline. The SSL context has to exist before the
// stream built on it and outlive it, so SecureExchange declares it first and SecureChannel holds
// it in a base class.
ssl::context TrustingOnly(const std::string& certificate) {
  ssl::context context(ssl::context::tls_client);
  context.set_verify_mode(ssl::verify_peer);
  beast::error_code ignored;
  // A file that does not load leaves nothing trusted, so the failure shows later, as a failed
  // handshake in Open.
  context.load_verify_file(certificate, ignored);
  return context;
}

// A TCP connection from the source address to the host, then TLS with the
// host's name checked; false when any step fails or the time is up.
bool Open(asio::io_context& ioc, beast::ssl_stream<beast::tcp_stream>& stream, const SecureAddress& to,
          const std::string& source, int timeoutMs) {
  // With 5000 ms in all and 1200 spent connecting, the handshake gets about 3800.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  tcp::socket& socket = beast::get_lowest_layer(stream).socket();
  stream.set_verify_callback(ssl::host_name_verification(to.host));
  if (ConnectFrom(ioc, socket, to.host, to.port, source, timeoutMs)) return false;
  bool done = false, ok = false;
  stream.async_handshake(ssl::stream_base::client, [&](beast::error_code ec) {
    ok = !ec;
    done = true;
  });
  return Finish(ioc, socket, done, MillisecondsLeft(until)) && ok;
}

// The context the stream's TLS verifies with, made before the stream.
struct Trusting {
  explicit Trusting(const std::string& certificate) : context(TrustingOnly(certificate)) {}
  ssl::context context;
};

// Bases are built in the order written: with Trusting second, the stream would take a context not
// yet constructed.
class SecureChannel : public Trusting, public StreamChannel<beast::ssl_stream<beast::tcp_stream>> {
 public:
  explicit SecureChannel(const std::string& certificate) : Trusting(certificate), StreamChannel(context) {
    ws.next_layer().set_verify_mode(ssl::verify_peer);
  }
};

}  // namespace

std::optional<SecureAddress> ParseSecureAddress(const std::string& address) {
  return ParseAddress<SecureAddress>("https://", address);
}

std::string SecureExchange(const SecureAddress& to, const std::string& certificate, const std::string& request,
                           const std::string& source, int timeoutMs) {
  asio::io_context ioc;
  ssl::context context = TrustingOnly(certificate);
  beast::ssl_stream<beast::tcp_stream> stream(ioc, context);
  if (!Open(ioc, stream, to, source, timeoutMs)) return "";
  std::string got;
  bool done = false;
  // A finished write does not end the exchange, as the answer is still to come; a failed one does.
  asio::async_write(stream, asio::buffer(request), [&](beast::error_code ec, size_t) {
    if (ec) done = true;
  });
  char buffer[4096];
  std::function<void()> readMore = [&] {
    stream.async_read_some(asio::buffer(buffer), [&](beast::error_code ec, size_t n) {
      // Bytes that come with an error are kept. The host closing the connection also arrives as an
      // error and ends the reading.
      got.append(buffer, n);
      if (ec) {
        done = true;
        return;
      }
      readMore();
    });
  };
  readMore();
  Finish(ioc, beast::get_lowest_layer(stream).socket(), done, timeoutMs);
  return got;
}

SecurePhone::SecurePhone(std::string certificate, std::string source)
    : WebSocketPhone(std::make_unique<SecureChannel>(certificate)), source_(std::move(source)) {}

bool SecurePhone::connect(const SecureAddress& to, int timeoutMs) {
  // The cast holds because the constructor hands the base a SecureChannel.
  auto& stream = static_cast<SecureChannel&>(channel()).ws.next_layer();
  if (!Open(channel().ioc, stream, to, source_, timeoutMs)) return false;
  return handshake(to.host, to.port, to.path + "ws", to.origin(), timeoutMs);
}

}  // namespace phones

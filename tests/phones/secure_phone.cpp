// Over Boost.Beast with OpenSSL: every operation is started and the
// io_context run for at most the time given.
#include "secure_phone.h"

#include <chrono>
#include <utility>  // before Asio: its coroutine header uses std::exchange unincluded

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace phones {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Runs the io_context until done() or the time is up.
bool RunUntil(asio::io_context& ioc, const std::function<bool()>& done, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  ioc.restart();
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    ioc.run_one_until(until);
    if (ioc.stopped()) ioc.restart();
  }
  return true;
}

ssl::context TrustingOnly(const std::string& certificate) {
  ssl::context context(ssl::context::tls_client);
  context.set_verify_mode(ssl::verify_peer);
  beast::error_code ignored;
  context.load_verify_file(certificate, ignored);
  return context;
}

// A TCP connection from the source address to the host, then TLS with the
// host's name checked; false when any step fails or the time is up.
bool Open(asio::io_context& ioc, beast::ssl_stream<beast::tcp_stream>& stream, const SecureAddress& to,
          const std::string& source, int timeoutMs) {
  beast::error_code error;
  tcp::socket& socket = beast::get_lowest_layer(stream).socket();
  const tcp::endpoint target(asio::ip::make_address(to.host), static_cast<uint16_t>(to.port));
  socket.open(target.protocol(), error);
  if (!source.empty() && !error) socket.bind(tcp::endpoint(asio::ip::make_address(source), 0), error);
  if (error) return false;
  stream.set_verify_callback(ssl::host_name_verification(to.host));
  bool done = false, ok = false;
  socket.async_connect(target, [&](beast::error_code ec) {
    if (ec) {
      done = true;
      return;
    }
    stream.async_handshake(ssl::stream_base::client, [&](beast::error_code ec2) {
      ok = !ec2;
      done = true;
    });
  });
  if (!RunUntil(ioc, [&] { return done; }, timeoutMs)) {
    socket.close(error);
    RunUntil(ioc, [&] { return done; }, 5000);
    return false;
  }
  return ok;
}

}  // namespace

std::optional<SecureAddress> ParseSecureAddress(const std::string& address) {
  const std::string scheme = "https://";
  if (address.rfind(scheme, 0) != 0) return std::nullopt;
  const size_t slash = address.find('/', scheme.size());
  const size_t colon = address.rfind(':', slash);
  if (slash == std::string::npos || colon == std::string::npos || colon < scheme.size()) return std::nullopt;
  SecureAddress to;
  to.host = address.substr(scheme.size(), colon - scheme.size());
  to.port = std::atoi(address.substr(colon + 1, slash - colon - 1).c_str());
  to.path = address.substr(slash);
  if (to.port <= 0) return std::nullopt;
  return to;
}

std::string SecureExchange(const SecureAddress& to, const std::string& certificate, const std::string& request,
                           const std::string& source, int timeoutMs) {
  asio::io_context ioc;
  ssl::context context = TrustingOnly(certificate);
  beast::ssl_stream<beast::tcp_stream> stream(ioc, context);
  if (!Open(ioc, stream, to, source, timeoutMs)) return "";
  std::string got;
  bool done = false;
  asio::async_write(stream, asio::buffer(request), [&](beast::error_code ec, size_t) {
    if (ec) done = true;
  });
  char buffer[4096];
  std::function<void()> readMore = [&] {
    stream.async_read_some(asio::buffer(buffer), [&](beast::error_code ec, size_t n) {
      got.append(buffer, n);
      if (ec) {
        done = true;
        return;
      }
      readMore();
    });
  };
  readMore();
  if (!RunUntil(ioc, [&] { return done; }, timeoutMs)) {
    beast::error_code ignored;
    beast::get_lowest_layer(stream).socket().close(ignored);
    RunUntil(ioc, [&] { return done; }, 5000);
  }
  return got;
}

struct SecurePhone::Impl {
  explicit Impl(const std::string& certificate) : context(TrustingOnly(certificate)), ws(ioc, context) {}
  asio::io_context ioc;
  ssl::context context;
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
  beast::flat_buffer buffer;
  bool reading = false;
  bool readDone = false;
  beast::error_code readError;
};

SecurePhone::SecurePhone(std::string certificate, std::string source)
    : impl_(std::make_unique<Impl>(certificate)) {
  impl_->ws.next_layer().set_verify_mode(ssl::verify_peer);
  source_ = std::move(source);
}

SecurePhone::~SecurePhone() {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
}

bool SecurePhone::connect(const SecureAddress& to, int timeoutMs) {
  if (!Open(impl_->ioc, impl_->ws.next_layer(), to, source_, timeoutMs)) return false;
  const std::string origin = to.origin();
  impl_->ws.set_option(websocket::stream_base::decorator(
      [origin](websocket::request_type& r) { r.set(beast::http::field::origin, origin); }));
  bool done = false, ok = false;
  impl_->ws.async_handshake(to.host + ":" + std::to_string(to.port), to.path + "ws", [&](beast::error_code ec) {
    ok = !ec;
    done = true;
  });
  if (!RunUntil(impl_->ioc, [&] { return done; }, timeoutMs)) {
    beast::error_code ignored;
    beast::get_lowest_layer(impl_->ws).socket().close(ignored);
    RunUntil(impl_->ioc, [&] { return done; }, 5000);
  }
  return ok;
}

bool SecurePhone::send(const json& message) {
  const std::string text = message.dump();
  bool done = false;
  beast::error_code error;
  impl_->ws.text(true);
  impl_->ws.async_write(asio::buffer(text), [&](beast::error_code ec, size_t) {
    error = ec;
    done = true;
  });
  if (!RunUntil(impl_->ioc, [&] { return done; }, 5000)) {
    beast::error_code ignored;
    beast::get_lowest_layer(impl_->ws).socket().close(ignored);
    closed_ = true;
    RunUntil(impl_->ioc, [&] { return done; }, 5000);
  }
  return done && !error;
}

std::optional<json> SecurePhone::next(int timeoutMs) {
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
  if (!RunUntil(i.ioc, [&] { return i.readDone; }, timeoutMs)) return std::nullopt;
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

std::optional<json> SecurePhone::waitFor(const std::function<bool(const json&)>& accept, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    std::optional<json> m = next(static_cast<int>(left));
    if (!m) {
      if (closed_) return std::nullopt;
      continue;
    }
    if (accept(*m)) return m;
  }
}

}  // namespace phones

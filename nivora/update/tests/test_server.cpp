#include "test_server.h"

#include <chrono>
#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socket_length = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using socket_length = socklen_t;
#endif

namespace nivora::update::testing {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
void close_socket(Socket s) { closesocket(s); }
struct WinsockSession {
  WinsockSession() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};
#else
using Socket = int;
void close_socket(Socket s) { ::close(s); }
#endif

Socket native(std::intptr_t s) { return static_cast<Socket>(s); }

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

bool Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    const int sent = ::send(native(socket_), bytes.data(), static_cast<int>(bytes.size()), 0);
#else
    const auto sent = ::send(native(socket_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
#endif
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool Connection::send_head(int status, std::uint64_t content_length) {
  return send("HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
              "\r\nContent-Length: " + std::to_string(content_length) + "\r\nConnection: close\r\n\r\n");
}

TestServer::TestServer() {
#ifdef _WIN32
  static WinsockSession session;
#endif
  const Socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 8) != 0)
    throw std::runtime_error("test server cannot listen");
  socket_length length = sizeof(address);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listener_ = static_cast<std::intptr_t>(listener);
  thread_ = std::thread([this] { run(); });
}

TestServer::~TestServer() {
  stopping_ = true;
  thread_.join();
  close_socket(native(listener_));
}

std::string TestServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TestServer::route(const std::string& target, Handler handler) {
  const std::lock_guard lock(mutex_);
  routes_[target] = std::move(handler);
}

void TestServer::serve(const std::string& target, int status, std::string body) {
  route(target, [status, body = std::move(body)](Connection& connection) {
    if (connection.send_head(status, body.size())) connection.send(body);
  });
}

std::vector<std::string> TestServer::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t TestServer::request_count(const std::string& target) const {
  const std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& request : requests_) count += request == target ? 1 : 0;
  return count;
}

TestServer::Handler TestServer::stream(std::uint64_t content_length, std::uint64_t bytes_sent, char fill) {
  return [=](Connection& connection) {
    if (!connection.send_head(200, content_length)) return;
    const std::string piece(65536, fill);
    for (std::uint64_t left = bytes_sent; left > 0;) {
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
      if (!connection.send(std::string_view(piece).substr(0, size))) return;
      left -= size;
    }
  };
}

TestServer::Handler TestServer::trickle(std::uint64_t content_length, int interval_ms) {
  return [=](Connection& connection) {
    if (!connection.send_head(200, content_length)) return;
    for (std::uint64_t i = 0; i < content_length; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
      if (!connection.send("x")) return;
    }
  };
}

void TestServer::run() {
  const Socket listener = native(listener_);
  while (!stopping_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval wait{0, 50'000};
    if (::select(static_cast<int>(listener + 1), &readable, nullptr, nullptr, &wait) <= 0) continue;
    const Socket client = ::accept(listener, nullptr, nullptr);
    if (client == static_cast<Socket>(-1)) continue;
    handle(static_cast<std::intptr_t>(client));
    close_socket(client);
  }
}

void TestServer::handle(std::intptr_t client) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const auto received = ::recv(native(client), buffer, sizeof(buffer), 0);
    if (received <= 0) return;
    head.append(buffer, static_cast<std::size_t>(received));
  }
  const std::size_t first_space = head.find(' ');
  const std::size_t second_space = head.find(' ', first_space + 1);
  const std::string target = head.substr(first_space + 1, second_space - first_space - 1);
  Handler handler;
  {
    const std::lock_guard lock(mutex_);
    requests_.push_back(target);
    if (const auto found = routes_.find(target); found != routes_.end()) handler = found->second;
  }
  Connection connection(client);
  if (handler) {
    handler(connection);
  } else if (connection.send_head(404, 9)) {
    connection.send("not found");
  }
#ifndef _WIN32
  ::shutdown(native(client), SHUT_WR);
#else
  ::shutdown(native(client), SD_SEND);
#endif
}

}  // namespace nivora::update::testing

// A small HTTP/1.1 server on 127.0.0.1 for the update tests: one connection at a
// time, "Connection: close", and handlers that write raw responses, so tests can
// serve signed documents, streamed packages, truncated and stalled bodies.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nivora::update::testing {

class Connection {
public:
  explicit Connection(std::intptr_t socket) : socket_(socket) {}
  // False once the client has gone away.
  bool send(std::string_view bytes);
  bool send_head(int status, std::uint64_t content_length);

private:
  std::intptr_t socket_;
};

class TestServer {
public:
  using Handler = std::function<void(Connection&)>;

  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::string base_url() const;
  // Handlers are looked up by the request target (origin form "/x", or the
  // absolute form a proxy receives); unknown targets get 404.
  void route(const std::string& target, Handler handler);
  void serve(const std::string& target, int status, std::string body);
  // The request targets received so far, in order.
  std::vector<std::string> requests() const;
  std::size_t request_count(const std::string& target) const;

  // Handlers for streamed bodies: `length` announced, bytes produced piece by piece.
  static Handler stream(std::uint64_t content_length, std::uint64_t bytes_sent, char fill);
  // Announces `content_length` and sends one byte every `interval_ms`.
  static Handler trickle(std::uint64_t content_length, int interval_ms);

private:
  void run();
  void handle(std::intptr_t client);

  std::intptr_t listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace nivora::update::testing

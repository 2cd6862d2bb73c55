// The HTTP client of the update checks: one per check, GET only, bodies streamed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "nivora/base/result.h"

namespace nivora::update {

// Receives one response as it arrives: the status first, then the body in pieces.
// A failure returned by either call stops the transfer and becomes the result of
// `HttpClient::get`.
class ResponseHandler {
public:
  virtual ~ResponseHandler() = default;
  virtual Status on_status(int status) = 0;
  virtual Status on_body(std::span<const std::uint8_t> piece) = 0;
};

class HttpClient {
public:
  virtual ~HttpClient() = default;
  // Runs one GET. Succeeds when the whole body was delivered; otherwise fails with
  // the client's error (connection, TLS, proxy, time limit) or the handler's.
  virtual Status get(const std::string& url, ResponseHandler& handler) = 0;
};

struct HttpSettings {
  // From the start of a request until its body has been read.
  std::chrono::milliseconds time_limit{std::chrono::seconds(600)};
};

// Which proxy to use: the first of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy,
// HTTP_PROXY, http_proxy that is set, and the hosts of NO_PROXY/no_proxy that
// bypass it. Read when a client is created.
struct ProxySettings {
  std::optional<std::string> proxy;
  std::optional<std::string> no_proxy;
  static ProxySettings from_environment();
};

// A new client: WinHTTP (Schannel TLS) on Windows, libcurl elsewhere; certificate
// checks on, no headers added.
std::unique_ptr<HttpClient> update_agent(const HttpSettings& settings = {});

}  // namespace nivora::update

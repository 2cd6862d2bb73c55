// libcurl client for platforms other than Windows.
#include <curl/curl.h>

#include <mutex>

#include "nivora/update/http.h"

namespace nivora::update {
namespace {

void ensure_curl_ready() {
  static std::once_flag once;
  // curl_global_init must come before any other libcurl call. call_once runs it exactly once, even
  // when clients are built on several threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared with libcurl's write callback during one transfer.
struct Transfer {
  CURL* handle = nullptr;
  ResponseHandler* handler = nullptr;
  // Makes sure on_status is called only once per transfer: on the first body piece, or after the
  // transfer when the body was empty.
  bool status_delivered = false;
  // The first failure of the handler, which stops the transfer.
  Status handled = Done{};

  bool deliver_status() {
    // After the first call, this only says whether the handler accepted the status.
    if (status_delivered) return handled.ok();
    status_delivered = true;
    long status = 0;
    // The response code is known by the time the first body bytes arrive.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    handled = handler->on_status(static_cast<int>(status));
    return handled.ok();
  }
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Returning anything other than `length` makes libcurl abort with a write error. get() then
  // reports the handler's own failure instead.
  if (!transfer->deliver_status()) return 0;
  transfer->handled = transfer->handler->on_body(std::span(reinterpret_cast<const std::uint8_t*>(data), length));
  return transfer->handled.ok() ? length : 0;
}

class CurlClient final : public HttpClient {
public:
  // The proxy variables are read once per client, at construction.
  explicit CurlClient(const HttpSettings& settings) : settings_(settings), proxy_(ProxySettings::from_environment()) {
    ensure_curl_ready();
    // A null handle here is not reported until the first get().
    handle_ = curl_easy_init();
  }
  ~CurlClient() override { curl_easy_cleanup(handle_); }
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  Status get(const std::string& url, ResponseHandler& handler) override {
    if (!handle_) return fail("não foi possível iniciar o cliente HTTP");
    Transfer transfer{handle_, &handler};
    char error_text[CURL_ERROR_SIZE] = {};
    // Clears the options of any earlier request while keeping the handle's open connections for
    // reuse.
    curl_easy_reset(handle_);
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its timeouts, which a multithreaded process needs.
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, 10L);
    // Like WinHTTP, never follow an HTTPS address down to plain HTTP.
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, url.starts_with("https://") ? "https" : "http,https");
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    // A value of 2 requires the certificate to name the host being contacted.
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    // This limit covers the whole transfer, in milliseconds: connecting, sending and the full
    // body.
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.time_limit.count()));
    // An empty proxy text switches off libcurl's own reading of the environment,
    // so the variables are honoured in exactly one order.
    curl_easy_setopt(handle_, CURLOPT_PROXY, proxy_.proxy ? proxy_.proxy->c_str() : "");
    curl_easy_setopt(handle_, CURLOPT_NOPROXY, proxy_.no_proxy ? proxy_.no_proxy->c_str() : "");
    curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode code = curl_easy_perform(handle_);
    // The handler's failure is checked first, because libcurl only sees it as a generic write
    // error.
    if (!transfer.handled.ok()) return transfer.handled;
    if (code != CURLE_OK)
      return fail(error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code)), ErrorCode::io);
    // A response with no body never reached receive, so its status is delivered here. Otherwise
    // this just returns the stored outcome.
    transfer.deliver_status();
    return transfer.handled;
  }

private:
  HttpSettings settings_;
  ProxySettings proxy_;
  CURL* handle_ = nullptr;
};

}  // namespace

std::unique_ptr<HttpClient> update_agent(const HttpSettings& settings) {
  // Each call builds a separate client with its own libcurl handle.
  return std::make_unique<CurlClient>(settings);
}

}  // namespace nivora::update

// WinHTTP client: the operating system's TLS (Schannel) with its certificate checks.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <vector>

#include "nivora/base/win32_text.h"
#include "nivora/common/files.h"
#include "nivora/update/http.h"

namespace nivora::update {
namespace {

using Clock = std::chrono::steady_clock;

// WinHTTP keeps the texts of its own error codes in winhttp.dll.
std::string winhttp_error_text(DWORD code) {
  // Codes in WinHTTP's own range are looked up in winhttp.dll and tagged with their number. Any
  // other code, or one the module has no text for, gets the system text.
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    if (const std::string text = win32::message_text(code, GetModuleHandleW(L"winhttp.dll")); !text.empty())
      return text + " (os error " + std::to_string(code) + ")";
  }
  return system_error_text(static_cast<int>(code));
}

std::string last_error_text() { return winhttp_error_text(GetLastError()); }
Error last_error() { return fail(last_error_text(), ErrorCode::io); }

// NO_PROXY lists hosts separated by commas, each meaning the host and its
// subdomains; WinHTTP wants semicolons and explicit wildcards.
std::wstring bypass_list(const std::string& no_proxy) {
  std::wstring list;
  std::size_t start = 0;
  // `<=` lets the piece after the last comma be read. For "a,b": start 0 gives "a", start 2 gives
  // "b", and start 4 ends the loop.
  while (start <= no_proxy.size()) {
    std::size_t end = no_proxy.find(',', start);
    if (end == std::string::npos) end = no_proxy.size();
    std::string host = no_proxy.substr(start, end - start);
    while (!host.empty() && host.front() == ' ') host.erase(host.begin());
    while (!host.empty() && host.back() == ' ') host.pop_back();
    if (!host.empty()) {
      if (!list.empty()) list += L';';
      // A lone "*" bypasses the proxy for every host.
      if (host == "*") list += L"*";
      else if (host.front() == '.') list += L"*" + win32::widen(host);
      else list += win32::widen(host) + L";*." + win32::widen(host);
    }
    // After the last piece, end is the string's size, so start moves past it and the loop stops.
    start = end + 1;
  }
  return list;
}

// Owns one connection or request handle. In get(), the request is declared after its connection,
// so it is closed first.
class Handle {
public:
  explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

private:
  HINTERNET handle_;
};

class WinHttpClient final : public HttpClient {
public:
  explicit WinHttpClient(const HttpSettings& settings) : settings_(settings) {
    const ProxySettings proxy = ProxySettings::from_environment();
    if (proxy.proxy) {
      // WinHTTP takes "host:port" for a plain HTTP proxy.
      std::string name = *proxy.proxy;
      if (name.starts_with("http://")) name.erase(0, 7);
      while (!name.empty() && name.back() == '/') name.pop_back();
      const std::wstring wide_name = win32::widen(name);
      const std::wstring bypass = proxy.no_proxy ? bypass_list(*proxy.no_proxy) : std::wstring();
      // A null agent name sends no User-Agent of its own. An empty bypass text becomes
      // WINHTTP_NO_PROXY_BYPASS.
      session_ = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, wide_name.c_str(),
                             bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), 0);
    } else {
      session_ = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    }
    // The failure text is kept, so every later get() reports why the session could not open.
    if (!session_) open_error_ = last_error_text();
  }
  ~WinHttpClient() override {
    if (session_) WinHttpCloseHandle(session_);
  }
  WinHttpClient(const WinHttpClient&) = delete;
  WinHttpClient& operator=(const WinHttpClient&) = delete;

  Status get(const std::string& url, ResponseHandler& handler) override {
    if (!session_) return fail(open_error_, ErrorCode::io);
    // One deadline for the whole request; limit_wait hands each blocking step whatever time
    // remains.
    const Clock::time_point deadline = Clock::now() + settings_.time_limit;

    std::wstring wide_url = win32::widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 asks WinHttpCrackUrl for pointers into wide_url instead of copies, with the
    // lengths marking where each part ends.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide_url.c_str(), static_cast<DWORD>(wide_url.size()), 0, &parts)) return last_error();
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query text is appended, so it is sent along with the path.
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";
    // The scheme chooses whether the request is opened as TLS.
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    // nPort is the URL's explicit port, or the scheme's default port.
    const Handle connection(WinHttpConnect(session_, host.c_str(), parts.nPort, 0));
    if (!connection) return last_error();
    const Handle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return last_error();

    // Timeouts are reset before each blocking call, each to the time now left.
    if (Status waited = limit_wait(request.get(), deadline); !waited.ok()) return waited;
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
      return last_error();
    if (Status waited = limit_wait(request.get(), deadline); !waited.ok()) return waited;
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return last_error();

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return last_error();
    // The handler may stop the request before any of the body is read.
    if (Status handled = handler.on_status(static_cast<int>(status)); !handled.ok()) return handled;

    // A connection that closes early ends WinHttpReadData like a finished body;
    // the announced length tells the two apart.
    std::optional<std::uint64_t> announced;
    wchar_t length_text[32] = {};
    DWORD length_size = sizeof(length_text);
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text,
                            &length_size, WINHTTP_NO_HEADER_INDEX))
      announced = std::wcstoull(length_text, nullptr, 10);
    std::uint64_t received = 0;

    std::vector<std::uint8_t> buffer(65536);
    while (true) {
      if (Status waited = limit_wait(request.get(), deadline); !waited.ok()) return waited;
      // A read may wait to fill the whole buffer, so a body trickling in would never
      // come back to the deadline check; ask what has arrived and read only that.
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request.get(), &available)) return last_error();
      DWORD read = 0;
      // When nothing is available, read stays 0 and the body counts as ended.
      if (available > 0 &&
          !WinHttpReadData(request.get(), buffer.data(),
                           std::min(available, static_cast<DWORD>(buffer.size())), &read))
        return last_error();
      if (read == 0) {
        // For example, 1000 bytes announced and 600 received means the connection closed early.
        if (announced && received < *announced)
          return fail("a ligação fechou antes do fim da resposta", ErrorCode::io);
        return Done{};
      }
      // Counts the bytes handed over, to compare against the announced length at the end.
      received += read;
      if (Status handled = handler.on_body(std::span(buffer.data(), read)); !handled.ok()) return handled;
    }
  }

private:
  // WinHTTP only has per-operation time limits: give each blocking call what is
  // left of the request's overall limit, and fail once nothing is left.
  static Status limit_wait(HINTERNET request, Clock::time_point deadline) {
    // Milliseconds left until the deadline. A value of 0 or less means the time is already spent.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return fail(winhttp_error_text(ERROR_WINHTTP_TIMEOUT), ErrorCode::io);
    // WinHttpSetTimeouts takes int milliseconds, so longer waits are clamped to 0x7FFFFFFF.
    const int timeout = static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
    // The resolve, connect, send and receive limits all get the remaining time.
    WinHttpSetTimeouts(request, timeout, timeout, timeout, timeout);
    return Done{};
  }

  HttpSettings settings_;
  HINTERNET session_ = nullptr;
  std::string open_error_;
};

}  // namespace

std::unique_ptr<HttpClient> update_agent(const HttpSettings& settings) {
  // The session is opened in the constructor, and any failure there is reported by get().
  return std::make_unique<WinHttpClient>(settings);
}

}  // namespace nivora::update

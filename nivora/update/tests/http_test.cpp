/*
 * Exercises the update HTTP agent against a local TestServer, using a ResponseHandler that
 * collects the status and the streamed body. The tests cover a large streamed body, proxy choice
 * from HTTP_PROXY, bypass through NO_PROXY, an overall time limit on a slow body, and the error
 * returned when connecting fails. Environment changes are scoped by ScopedEnvironment, so each
 * test's proxy variables end with the test.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "nivora/update/http.h"
#include "test_server.h"
#include "test_support.h"

namespace nivora::update {
namespace {

using testing::NoProxies;
using testing::ScopedEnvironment;
using testing::TestServer;

// Records the status code and appends each body piece in arrival order, so body ends up holding
// the whole payload when every callback returns Done{}.
class Collect final : public ResponseHandler {
public:
  Status on_status(int code) override {
    status = code;
    return Done{};
  }
  Status on_body(std::span<const std::uint8_t> piece) override {
    body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return Done{};
  }
  // Stays 0 when no status line was delivered, which the connection-failure test relies on.
  int status = 0;
  std::string body;
};

TEST(UpdateHttp, DeliversStatusAndStreamedBody) {
  NoProxies no_proxies;
  TestServer server;
  // The body is compared as one 300,000-byte string, so pieces delivered in several calls must be
  // appended in order.
  server.route("/big", TestServer::stream(300'000, 300'000, 'b'));
  Collect response;
  EXPECT_TRUE(testing::succeeded(update_agent()->get(server.base_url() + "/big", response)));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, std::string(300'000, 'b'));
}

TEST(UpdateHttp, UsesTheProxyFromTheEnvironment) {
  NoProxies no_proxies;
  TestServer proxy;
  // The request goes to a host under .invalid, which never resolves, so success can only come
  // through the proxy named here.
  const ScopedEnvironment http_proxy("HTTP_PROXY", proxy.base_url());
  // A proxy receives the absolute address; some clients spell out the default port.
  proxy.serve("http://updates.invalid/updates/latest.json", 200, "via proxy");
  // Both absolute forms are served, so the test passes whichever form the client sends. Exactly
  // one recorded request shows that only one went through.
  proxy.serve("http://updates.invalid:80/updates/latest.json", 200, "via proxy");
  Collect response;
  EXPECT_TRUE(testing::succeeded(update_agent()->get("http://updates.invalid/updates/latest.json", response)));
  EXPECT_EQ(response.body, "via proxy");
  EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST(UpdateHttp, NoProxyHostsAreReachedDirectly) {
  NoProxies no_proxies;
  TestServer server;
  server.serve("/direct", 200, "direct");
  // A proxy address nobody listens on: any use of it would fail.
  const ScopedEnvironment all_proxy("ALL_PROXY", "http://127.0.0.1:9");
  const ScopedEnvironment no_proxy("NO_PROXY", "example.invalid,127.0.0.1");
  Collect response;
  EXPECT_TRUE(testing::succeeded(update_agent()->get(server.base_url() + "/direct", response)));
  EXPECT_EQ(response.body, "direct");
}

TEST(UpdateHttp, OverallTimeLimitStopsASlowBody) {
  NoProxies no_proxies;
  TestServer server;
  // Every byte arrives in time for a per-read limit; only the overall one trips.
  server.route("/slow", TestServer::trickle(1000, 50));
  Collect response;
  const auto start = std::chrono::steady_clock::now();
  // The 600 ms overall limit ends the transfer before the slow body completes. A body shorter than
  // 1000 bytes shows it was cut, and the 10 s bound shows the limit actually stopped it.
  const Status got =
      update_agent(HttpSettings{std::chrono::milliseconds(600)})->get(server.base_url() + "/slow", response);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(got.ok());
  EXPECT_LT(response.body.size(), 1000u);
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(UpdateHttp, ConnectionFailureGivesTheClientsText) {
  NoProxies no_proxies;
  Collect response;
  // Nothing is expected to listen on loopback port 9. The error must carry text, and status stays
  // 0 because on_status was never called.
  const Status got = update_agent()->get("http://127.0.0.1:9/updates/latest.json", response);
  ASSERT_FALSE(got.ok());
  EXPECT_FALSE(got.error().empty());
  EXPECT_EQ(response.status, 0);
}

}  // namespace
}  // namespace nivora::update

// A second start reaching the running instance through its socket, with GLib's main
// context turned by hand as the X11 event loop turns it.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "linux/second_start_request.h"
#include "nivora/tray/running_instance.h"

namespace nivora::tray {
namespace {

// Time that moves only when the test says.
class ManualClock final : public app::Clock {
public:
  // Starts an hour after the clock's epoch, and moves only when sleep_for is called.
  app::Instant now() const override { return now_; }
  // Advancing without waiting lets interval tests skip whole intervals instantly.
  void sleep_for(app::Duration duration) override { now_ += duration; }

private:
  app::Instant now_ = app::Instant{} + std::chrono::hours(1);
};

// Copies the encoded request into a vector so that cases can shorten, lengthen or edit it.
std::vector<std::uint8_t> bytes_of(const SecondStartRequest& request) { return {request.begin(), request.end()}; }

TEST(SecondStartRequest, OnlyTheExactFormOfThisVersionIsARequest) {
  // The round trip must yield the command; each case below alters its own copy of these bytes.
  const std::vector<std::uint8_t> request = bytes_of(encode_request(SecondStartCommand::open_menu));
  EXPECT_EQ(decode_request(request), SecondStartCommand::open_menu);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases = {{"nothing", {}}, {"one byte short", request}, {"one byte more", request},
                             {"another magic word", request}, {"the next version", request},
                             {"command 0", request},          {"an unknown command", request}};
  cases[1].bytes.pop_back();
  cases[2].bytes.push_back(0);
  // Flipping one bit of the first byte changes the magic word.
  cases[3].bytes[0] ^= 0x20;
  // Going by the case names, the second-to-last byte holds the version and the last byte the
  // command.
  cases[4].bytes[REQUEST_BYTES - 2] += 1;
  cases[5].bytes[REQUEST_BYTES - 1] = 0;
  cases[6].bytes[REQUEST_BYTES - 1] = 0xff;
  for (const Case& c : cases) EXPECT_EQ(decode_request(c.bytes), std::nullopt) << c.name;
}

class SecondStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder is named after the process id so that parallel runs do not share it, and it is
    // removed first in case an earlier run left files behind.
    folder_ = std::filesystem::temp_directory_path() / ("nivora-second-start-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    socket_ = folder_ / "nivora-app.socket";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Turns the main context until nothing more is ready.
  static void drain() {
    // With may_block FALSE, each iteration dispatches whatever is ready and returns FALSE once
    // nothing was.
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
  }

  // What a crashed instance leaves: a socket file nobody listens on.
  static void leave_dead_socket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    // Binding creates the socket file; closing without ever reading leaves a file that nobody
    // receives on.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }

  // Sends `bytes` to the socket as one datagram, as any process of the user can.
  void send_datagram(const std::vector<std::uint8_t>& bytes) const {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf cuts the path to the size of sun_path instead of overflowing it.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
    const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(fd);
    ASSERT_EQ(sent, static_cast<ssize_t>(bytes.size())) << std::strerror(errno);
  }

  // The directory iterator holds a descriptor of its own while counting, but it does so in every
  // count, so comparisons stay even.
  static std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator{}));
  }

  std::filesystem::path folder_;
  std::filesystem::path socket_;
  ManualClock clock_;
};

TEST_F(SecondStartTest, EachStartAsksTheRunningInstanceOnce) {
  int requests = 0;
  auto listener = SecondStartListener::listen(socket_, [&] { ++requests; }, clock_);
  ASSERT_TRUE(listener.ok()) << listener.error();
  for (int start = 1; start <= 3; ++start) {
    ASSERT_TRUE(open_menu_of_running_instance(socket_).ok());
    drain();
    EXPECT_EQ(requests, start);
    // Moving the clock a full interval between starts lets each start count.
    clock_.sleep_for(MENU_REQUEST_INTERVAL);
  }
}

TEST_F(SecondStartTest, ManyStartsAtOnceOpenTheMenuWithoutHoldingTheLoop) {
  int requests = 0;
  auto listener = SecondStartListener::listen(socket_, [&] { ++requests; }, clock_);
  ASSERT_TRUE(listener.ok());
  for (int start = 0; start < 6; ++start) ASSERT_TRUE(open_menu_of_running_instance(socket_).ok());
  // One iteration already runs the callback once; the remaining queued datagrams add nothing,
  // because they fall inside the same interval.
  ASSERT_TRUE(g_main_context_iteration(nullptr, FALSE));
  EXPECT_EQ(requests, 1);
  drain();
  EXPECT_EQ(requests, 1);
}

TEST_F(SecondStartTest, RequestsOpenTheMenuAtMostOncePerInterval) {
  int requests = 0;
  auto listener = SecondStartListener::listen(socket_, [&] { ++requests; }, clock_);
  ASSERT_TRUE(listener.ok());
  // Requests one after another, each read on its own: the first opens the menu.
  for (int start = 0; start < 5; ++start) {
    ASSERT_TRUE(open_menu_of_running_instance(socket_).ok());
    drain();
    // The five requests come 0.1 of an interval apart, so they span 0.4 of one; only the first
    // counts. After the loop the clock is at 0.5 and then at 1.5 intervals, past the first
    // request's interval.
    clock_.sleep_for(MENU_REQUEST_INTERVAL / 10);
  }
  EXPECT_EQ(requests, 1);
  clock_.sleep_for(MENU_REQUEST_INTERVAL);
  ASSERT_TRUE(open_menu_of_running_instance(socket_).ok());
  drain();
  EXPECT_EQ(requests, 2);
}

TEST_F(SecondStartTest, AnythingButARequestIsIgnoredAndTheNextRequestIsHeard) {
  int requests = 0;
  auto listener = SecondStartListener::listen(socket_, [&] { ++requests; }, clock_);
  ASSERT_TRUE(listener.ok());
  std::vector<std::uint8_t> wrong_version = bytes_of(encode_request(SecondStartCommand::open_menu));
  wrong_version[REQUEST_BYTES - 2] += 1;
  send_datagram({});
  send_datagram({'o', 'p', 'e', 'n', '\n'});
  // The version byte is off by one, so decode_request rejects it.
  send_datagram(wrong_version);
  // A large datagram of filler bytes is not a request either.
  send_datagram(std::vector<std::uint8_t>(60000, 'N'));
  // The way an older second start asked: a stream connection, which this socket refuses.
  const int stream = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
  EXPECT_NE(::connect(stream, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(stream);
  drain();
  EXPECT_EQ(requests, 0);

  ASSERT_TRUE(open_menu_of_running_instance(socket_).ok());
  drain();
  EXPECT_EQ(requests, 1);
}

TEST_F(SecondStartTest, DescriptorsSentAlongAreClosed) {
  int requests = 0;
  auto listener = SecondStartListener::listen(socket_, [&] { ++requests; }, clock_);
  ASSERT_TRUE(listener.ok());
  const std::size_t before = open_descriptors();
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // Two datagrams each carry both pipe ends through SCM_RIGHTS, the first with junk and the second
  // with a real request. The listener receives its own copies of the descriptors either way.
  for (const bool a_request : {false, true}) {
    const SecondStartRequest request = encode_request(SecondStartCommand::open_menu);
    const std::string junk = "junk";
    iovec part{};
    part.iov_base = a_request ? static_cast<void*>(const_cast<std::uint8_t*>(request.data()))
                              : static_cast<void*>(const_cast<char*>(junk.data()));
    part.iov_len = a_request ? request.size() : junk.size();
    // Control buffers must be aligned for cmsghdr, and CMSG_SPACE sizes this one for two
    // descriptors.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof pipe_ends)] = {};
    msghdr message{};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof pipe_ends);
    std::memcpy(CMSG_DATA(rights), pipe_ends, sizeof pipe_ends);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(::sendmsg(fd, &message, 0), 0) << std::strerror(errno);
    ::close(fd);
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  drain();
  EXPECT_EQ(requests, 1);
  // This test's own pipe ends are closed just above, so matching the starting count means the
  // listener closed every descriptor it received.
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(SecondStartTest, AnInstanceThatDoesNotReadIsReportedBusyAtOnceAndHeardAgainLater) {
  int requests = 0;
  auto listener = SecondStartListener::listen(socket_, [&] { ++requests; }, clock_);
  ASSERT_TRUE(listener.ok());
  // The loop does not turn: the socket's queue fills, and a start is told so without waiting.
  Result<Done> asked = Done{};
  // With the loop not turning, sends go on until the socket's queue is full; the 100000 bound
  // keeps a failure from looping forever.
  for (int start = 0; start < 100000 && asked.ok(); ++start) asked = open_menu_of_running_instance(socket_);
  ASSERT_FALSE(asked.ok());
  EXPECT_EQ(asked.code(), ErrorCode::busy) << asked.error();
  // The error names the socket path.
  EXPECT_NE(asked.error().find(socket_.string()), std::string::npos) << asked.error();

  // Turning the loop now reads the queued requests, and they collapse into a single call.
  drain();
  EXPECT_EQ(requests, 1);
  clock_.sleep_for(MENU_REQUEST_INTERVAL);
  ASSERT_TRUE(open_menu_of_running_instance(socket_).ok());
  drain();
  EXPECT_EQ(requests, 2);
}

TEST_F(SecondStartTest, WhatACrashedInstanceLeftIsReplaced) {
  for (const bool dead_socket : {true, false}) {
    SCOPED_TRACE(dead_socket ? "a dead socket" : "a plain file");
    if (dead_socket) {
      leave_dead_socket(socket_);
    } else {
      // A plain file left at the path must be replaced just like a dead socket.
      std::ofstream(socket_) << "left over";
    }
    int requests = 0;
    // No clock is passed here, so the listener uses its own.
    auto listener = SecondStartListener::listen(socket_, [&] { ++requests; });
    ASSERT_TRUE(listener.ok()) << listener.error();
    ASSERT_TRUE(open_menu_of_running_instance(socket_).ok());
    drain();
    EXPECT_EQ(requests, 1);
    listener.value().reset();
    // Resetting the listener must remove its socket file.
    EXPECT_FALSE(std::filesystem::exists(socket_)) << "the socket outlived its listener";
  }
}

TEST_F(SecondStartTest, NoRunningInstanceIsReportedWithThePath) {
  const auto nobody = open_menu_of_running_instance(socket_);
  ASSERT_FALSE(nobody.ok());
  EXPECT_EQ(nobody.code(), ErrorCode::not_found);
  EXPECT_NE(nobody.error().find(socket_.string()), std::string::npos) << nobody.error();
  // A listener that went away without removing its socket refuses connections.
  leave_dead_socket(socket_);
  // A socket file with no listener refuses the connection, and that is reported as not_found too,
  // the same as a missing file.
  EXPECT_EQ(open_menu_of_running_instance(socket_).code(), ErrorCode::not_found);
}

TEST_F(SecondStartTest, APathTooLongForASocketIsRefusedOnBothSides) {
  // Two hundred characters alone are more than a Unix socket path can hold, so listening and
  // connecting both fail with invalid_input.
  const std::filesystem::path deep = folder_ / std::string(200, 'x') / "nivora-app.socket";
  const auto listening = SecondStartListener::listen(deep, [] {});
  ASSERT_FALSE(listening.ok());
  EXPECT_EQ(listening.code(), ErrorCode::invalid_input);
  EXPECT_EQ(open_menu_of_running_instance(deep).code(), ErrorCode::invalid_input);
}

}  // namespace
}  // namespace nivora::tray

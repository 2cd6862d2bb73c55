// A second start reaching the running instance through its socket, with GLib's main
// context turned by hand as the X11 event loop turns it.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "nivora/tray/running_instance.h"

namespace nivora::tray {
namespace {

class SecondStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("nivora-second-start-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    socket_ = folder_ / "nivora-app.socket";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Turns the main context until nothing more is ready.
  static void drain() {
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
  }

  // What a crashed instance leaves: a socket file nobody listens on.
  static void leave_dead_socket(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }

  std::filesystem::path folder_;
  std::filesystem::path socket_;
};

TEST_F(SecondStartTest, EachStartAsksTheRunningInstanceOnce) {
  int requests = 0;
  auto listener = SecondStartListener::listen(socket_, [&] { ++requests; });
  ASSERT_TRUE(listener.ok()) << listener.error();
  for (int start = 1; start <= 3; ++start) {
    ASSERT_TRUE(open_menu_of_running_instance(socket_).ok());
    drain();
    EXPECT_EQ(requests, start);
  }
}

TEST_F(SecondStartTest, ManyStartsAtOnceOpenTheMenuWithoutHoldingTheLoop) {
  int requests = 0;
  auto listener = SecondStartListener::listen(socket_, [&] { ++requests; });
  ASSERT_TRUE(listener.ok());
  for (int start = 0; start < 6; ++start) ASSERT_TRUE(open_menu_of_running_instance(socket_).ok());
  ASSERT_TRUE(g_main_context_iteration(nullptr, FALSE));
  EXPECT_EQ(requests, 1);
  drain();
  EXPECT_EQ(requests, 1);
}

TEST_F(SecondStartTest, WhatACrashedInstanceLeftIsReplaced) {
  for (const bool dead_socket : {true, false}) {
    SCOPED_TRACE(dead_socket ? "a dead socket" : "a plain file");
    if (dead_socket) {
      leave_dead_socket(socket_);
    } else {
      std::ofstream(socket_) << "left over";
    }
    int requests = 0;
    auto listener = SecondStartListener::listen(socket_, [&] { ++requests; });
    ASSERT_TRUE(listener.ok()) << listener.error();
    ASSERT_TRUE(open_menu_of_running_instance(socket_).ok());
    drain();
    EXPECT_EQ(requests, 1);
    listener.value().reset();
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
  EXPECT_EQ(open_menu_of_running_instance(socket_).code(), ErrorCode::not_found);
}

TEST_F(SecondStartTest, APathTooLongForASocketIsRefusedOnBothSides) {
  const std::filesystem::path deep = folder_ / std::string(200, 'x') / "nivora-app.socket";
  const auto listening = SecondStartListener::listen(deep, [] {});
  ASSERT_FALSE(listening.ok());
  EXPECT_EQ(listening.code(), ErrorCode::invalid_input);
  EXPECT_EQ(open_menu_of_running_instance(deep).code(), ErrorCode::invalid_input);
}

}  // namespace
}  // namespace nivora::tray

#pragma once
// What the SIP line's tests against real peers share: a network of the
// test's own, baresip without a sound card, a far baresip driven over its
// control connection, sipp run for one call, and the line's results read
// until one that is not a ring.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "calls/dial_result.h"
#include "lines/line.h"
#include "lines/sip_line.h"
#include "sip/baresip_child.h"
#include "sip/ctrl_messages.h"
#include "sip/sip_account.h"

namespace tavlik::peers {

inline constexpr int kWaitMs = 10000;  // room for a slow machine

// A network of this process alone, loopback up: nothing else on the
// machine meets the ports used, nor they it. False when none can be made.
inline bool OwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  return std::system("ip link set lo up") == 0;
}

// baresip on listen with the test audio; extra: further config lines.
inline sip::ChildSettings Settings(const std::string& listen,
                                   const std::string& extra = "") {
  sip::ChildSettings settings;
  settings.guard = CTRL_GUARD_LIBRARY;
  settings.audioPlayer = "aubridge,nil";
  settings.audioAlert = "aubridge,nil";
  settings.audioSource = "ausine,440";
  settings.sipListen = listen;
  settings.extraConfig =
      "net_interface 127.0.0.1\nausrc_srate 48000\nausrc_channels 2\n" + extra;
  return settings;
}

// An account without a registrar.
inline sip::SipAccount Account(const std::string& address) {
  sip::SipAccount account;
  account.address = address;
  account.registers = "no";
  return account;
}

class NullHost final : public LineHost {
 public:
  WaitEnd Wait(int /*seconds*/) override { return WaitEnd::Elapsed; }
  bool Pause(std::chrono::milliseconds /*length*/, int /*fd*/) override { return false; }
  void Status(std::string_view /*message*/) override {}
};

// A far baresip's next event of the given type; nullopt when none came.
inline std::optional<sip::Fields> FarEvent(int fd, sip::NetstringReader& reader,
                                           std::string_view type) {
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, kWaitMs) != 1) return std::nullopt;
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    for (const std::string& payload :
         reader.Feed({buffer, static_cast<std::size_t>(got)})) {
      auto message = sip::ParseMessage(payload);
      if (message && message->count("type") != 0 && message->at("type") == type)
        return message;
    }
  }
}

inline void FarSend(int fd, std::string_view command, std::string_view params = "") {
  const std::string bytes = sip::Netstring(sip::CommandJson(command, params, "F"));
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

// The line's results until one that is not Ringing; Ringing seen noted.
// untilRinging: stops at the first Ringing too (then nullopt).
inline std::optional<DialResult> Outcome(SipLine& line, bool& rang,
                                         bool untilRinging = false) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watch{line.WatchFd(), POLLIN, 0};
    const bool ready = poll(&watch, 1, 1000) == 1;
    const auto result = line.TakeResult(ready);
    if (result && result->outcome == DialOutcome::Ringing) {
      rang = true;
      EXPECT_EQ(result->message, kSipRinging);
      if (untilRinging) return std::nullopt;
    } else if (result) {
      return result;
    }
  }
  return std::nullopt;
}

// Waits until something holds the UDP port of 127.0.0.1 (the port cannot
// be bound any more).
inline bool Listens(int port) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool taken =
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno == EADDRINUSE;
    close(fd);
    if (taken) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

inline bool WriteFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

// sipp running scenario for one call on 127.0.0.1:port, its output thrown
// away; its pid, or -1.
inline pid_t StartSipp(const std::string& scenario, int port) {
  const std::string portText = std::to_string(port);
  const pid_t pid = fork();
  if (pid == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execlp("sipp", "sipp", "-sf", scenario.c_str(), "-i", "127.0.0.1", "-p",
           portText.c_str(), "-m", "1", "-nostdin", "-timeout", "20",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace tavlik::peers

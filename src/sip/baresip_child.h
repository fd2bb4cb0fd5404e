#pragma once
// The SIP line's baresip, run as a child: its configuration folder written
// under $XDG_RUNTIME_DIR (mode 700, removed again when it stops), started
// in a process group of its own, killed by the kernel should this program
// die (PR_SET_PDEATHSIG), and ended by Stop or the destructor on every
// ordinary way out. Its control connection is one end of a socket pair
// that our preload library hands to ctrl_tcp in place of a listening port,
// so no other process can reach it; the account, password included, goes
// over it ("uanew"), and so is never written to any file.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sip/sip_account.h"

namespace tavlik::sip {

struct ChildSettings {
  std::string program = "baresip";  // found on PATH
  std::string guard;                // the preload library's path
  // baresip's audio modules and devices ("alsa,default").
  std::string audioPlayer = "alsa,default";
  std::string audioSource = "alsa,default";
  std::string audioAlert = "alsa,default";
  std::string sipListen;             // "127.0.0.1:5060"; empty: baresip's choice
  std::string extraConfig;           // further config lines, each ending "\n"
  std::vector<std::string> modules;  // further modules to load ("opus")
};

// The library beside the program: <exe>/../libexec/tavlik/ when installed, else
// the executable's own folder (the build tree); empty when neither holds it.
std::string InstalledGuardPath();

// The user's own baresip settings (the baresip-config file): each line
// "key value" as in baresip's config, taken from an allow-list of sound
// devices, audio codec and filter modules and their settings, SIP, media
// and network settings and call limits (see kConfigKeys and kModules in
// the .cpp). audio_player, audio_source, audio_alert and sip_listen
// replace ours; every other line is added ("module NAME.so" loads one of
// the allowed modules). Any other line is refused by its number alone, its
// text unsaid; a key given twice by both numbers. "" when all was taken,
// else the problem with the first line that was not (nothing is taken).
std::string ApplyUserConfig(std::string_view text, ChildSettings& settings);

// The config file's text for a control port.
std::string BaresipConfig(const ChildSettings& settings, int controlPort);

class BaresipChild {
 public:
  BaresipChild() = default;
  BaresipChild(const BaresipChild&) = delete;
  BaresipChild& operator=(const BaresipChild&) = delete;
  ~BaresipChild() { Stop(); }

  // Asked now and then while Start waits: true ends the wait (Start then
  // throws Failure), so that a signal to end the program is not held up.
  using StopAsked = std::function<bool()>;

  // Writes the folder, starts baresip and gives it the account over the
  // control connection within `wait`; throws Failure (saying why, never
  // the password) when it cannot. The connection's descriptor is then
  // control(), and what baresip sent on it meanwhile is TakeEarly()'s.
  void Start(const SipAccount& account, const ChildSettings& settings,
             std::chrono::milliseconds wait = std::chrono::seconds(10),
             const StopAsked& stopAsked = {});
  // Ends baresip (SIGTERM to its group, SIGKILL when it lingers), closes
  // the connection and removes the folder. Nothing when not started.
  void Stop() noexcept;

  // Deletes the account's user agent (aor: its address as baresip's events
  // name it) and makes it anew, which registers at once: baresip 1.0.0 has
  // no command that only registers again. Calls of the account end with
  // it. False when baresip is gone.
  bool RenewAccount(std::string_view aor);
  // Deletes it, so that it registers no more; false when baresip is gone.
  bool DropAccount(std::string_view aor);

  int control() const { return control_; }
  // The port ctrl_tcp_listen names: bound here, so that nothing can listen
  // on it, and never listening itself.
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& folder() const { return folder_; }
  // What baresip has written so far (its last 16 KiB).
  std::string Output() const;
  // The bytes the connection brought while Start waited for baresip's
  // answer (events among them), given once.
  std::string TakeEarly() { return std::exchange(early_, {}); }

 private:
  void WriteFolder(const ChildSettings& settings);
  void Spawn(const ChildSettings& settings);
  void GiveAccount(const std::string& line, std::chrono::milliseconds wait,
                   const StopAsked& stopAsked);
  bool SendCommand(std::string_view command, std::string_view params,
                   std::string_view token);
  // Throws Failure saying why when baresip has ended.
  void ThrowIfGone();

  std::string folder_;
  int reserved_ = -1;  // holds ctrl_tcp_listen's port so that nothing else binds it
  int port_ = 0;
  pid_t pid_ = -1;
  int control_ = -1;
  std::string sipListen_;  // to name it when baresip cannot listen there
  std::string line_;       // the account line uanew is given (it holds the password)
  int renewals_ = 0;
  std::string early_;
};

}  // namespace tavlik::sip

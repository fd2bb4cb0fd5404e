#pragma once
// The SIP line's baresip, run as a child: its configuration folder written
// under $XDG_RUNTIME_DIR (mode 700, the accounts file mode 600, removed
// again when it stops), started in a process group of its own, killed by
// the kernel should this program die (PR_SET_PDEATHSIG), and ended by Stop
// or the destructor on every ordinary way out. Its control port (ctrl_tcp
// on 127.0.0.1, a port chosen per run) is guarded by our preload library,
// which closes any connection from a socket of another user.
#include <sys/types.h>

#include <chrono>
#include <string>

#include "sip/sip_account.h"

namespace tavlik::sip {

struct ChildSettings {
  std::string program = "baresip";  // found on PATH
  std::string guard;                // the preload library's path
  // baresip's audio modules and devices ("alsa,default").
  std::string audioPlayer = "alsa,default";
  std::string audioSource = "alsa,default";
  std::string audioAlert = "alsa,default";
  std::string sipListen;    // "127.0.0.1:5060"; empty: baresip's choice
  std::string extraConfig;  // further config lines, each ending "\n"
};

// The library beside the program: <exe>/../libexec/tavlik/ when installed, else
// the executable's own folder (the build tree); empty when neither holds it.
std::string InstalledGuardPath();

// The user's own baresip settings (the baresip-config file): each line
// "key value" as in baresip's config. audio_player, audio_source,
// audio_alert and sip_listen replace ours; every other line is added (a
// "module" line loads one more module). Lines about the control port stay
// ours and are refused, as are control characters. "" when all was taken,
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

  // Writes the folder, starts baresip and connects to its control port
  // within `wait`; throws Failure (saying why, never the password) when it
  // cannot. The connection's descriptor is then control().
  void Start(const SipAccount& account, const ChildSettings& settings,
             std::chrono::milliseconds wait = std::chrono::seconds(10));
  // Ends baresip (SIGTERM to its group, SIGKILL when it lingers), closes
  // the connection and removes the folder. Nothing when not started.
  void Stop() noexcept;

  int control() const { return control_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& folder() const { return folder_; }

 private:
  void WriteFolder(const SipAccount& account, const ChildSettings& settings);
  void Spawn(const ChildSettings& settings);
  void Connect(std::chrono::milliseconds wait);

  std::string folder_;
  int port_ = 0;
  pid_t pid_ = -1;
  int control_ = -1;
};

}  // namespace tavlik::sip

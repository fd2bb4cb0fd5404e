#include "sip/baresip_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/text_rules.h"
#include "sip/ctrl_messages.h"
#include "sip/sip_trouble.h"

// POSIX leaves this declaration to the program; Spawn builds the child's environment from it.
extern char** environ;

namespace tavlik::sip {
namespace {

constexpr const char* kGuardName = "tavlik-ctrl-guard.so";

bool Exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// Writes a new file of the folder, mode 600; throws Failure.
void WriteNew(const std::string& path, const std::string& text) {
  // O_EXCL makes an existing name, even a symbolic link, an error instead of something to
  // overwrite.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) FailFromErrno("Cannot write " + path);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so done marks where to go on. Empty text skips the loop
  // and leaves an empty file, as for contacts and uuid.
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      close(fd);
      FailFromErrno("Cannot write " + path);
    }
    done += static_cast<std::size_t>(put);
  }
  if (close(fd) != 0) FailFromErrno("Cannot write " + path);
}

// A socket bound to a port of 127.0.0.1 and kept so (without
// SO_REUSEADDR, never listening): no other socket can bind that port while
// it is open. Its port is given.
int ReservePort(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) FailFromErrno("Cannot find a free port for baresip");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if (bind(fd, raw, sizeof address) != 0 || getsockname(fd, raw, &length) != 0) {
    const int error = errno;
    close(fd);
    throw Failure("Cannot find a free port for baresip", error);
  }
  port = ntohs(address.sin_port);
  return fd;
}

// The descriptor moved to 10 or above, close-on-exec: the child's dup2 to
// 0, 1 and 2 then cannot overwrite it, whatever this program had open.
int Above(int fd) {
  if (fd < 0) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return moved;
}

std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A value that is empty or not an absolute path is passed over for the next choice.
  if (runtime != nullptr && *runtime == '/') return runtime;
  const char* temp = std::getenv("TMPDIR");
  return temp != nullptr && *temp == '/' ? temp : "/tmp";
}

// What baresip wrote (its last 16 KiB), to say why it stopped.
std::string OutputOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  constexpr std::size_t kKept = std::size_t{16} * 1024;
  return text.size() > kKept ? text.substr(text.size() - kKept) : text;
}

// The token of the command that hands baresip the account.
constexpr std::string_view kAccountToken = "tavlik-account";

constexpr std::string_view kFolderPrefix = "tavlik-sip-";

// A folder of ours and what baresip and we write into it.
void RemoveFolder(const std::string& folder) {
  // rmdir removes an empty folder only, so a file newly written there must be named in this list
  // too, or the folder stays. Names already gone are ignored.
  for (const char* name :
       {"accounts", "config", "contacts", "uuid", "output", "current_contact", "owner"}) {
    unlink((folder + "/" + name).c_str());
  }
  rmdir(folder.c_str());
}

// The process-id namespace this process counts in ("pid:[4026531836]").
std::string PidSpace() {
  // readlink adds no terminating zero; the length it returns bounds the string.
  char ns[64] = {};
  const ssize_t got = readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
  return got > 0 ? std::string(ns, static_cast<std::size_t>(got)) : "";
}

// This process as its folder's "owner" file names it.
std::string OwnerText() { return std::to_string(getpid()) + " " + PidSpace() + "\n"; }

// The folders that a program of ours killed outright left behind: this
// user's, whose owner (the process id in their "owner" file, counted in
// our own namespace) is gone.
void RemoveLeftFolders(const std::string& parent) {
  const std::string ownSpace = PidSpace();
  DIR* dir = opendir(parent.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!name.starts_with(kFolderPrefix)) continue;
    const std::string folder = parent + "/" + name;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link with our prefix fails the folder test.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
      continue;
    std::ifstream owner(folder + "/owner");
    long pid = 0;
    std::string space;
    // An owner file that is missing or incomplete leaves the folder alone. Ids of 0 or below are
    // refused because kill would take them for process groups.
    if (!(owner >> pid >> space) || pid <= 0 || space != ownSpace) continue;
    // Signal 0 only asks whether the process exists. Another error, such as EPERM, means that it
    // does, so the folder is kept.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) RemoveFolder(folder);
  }
  closedir(dir);
}

}  // namespace

std::string InstalledGuardPath() {
  std::vector<char> buffer(4096);
  const ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (got <= 0) return "";
  std::string folder(buffer.data(), static_cast<std::size_t>(got));
  // Keeps the last slash: /usr/bin/tavlik becomes /usr/bin/, and the first path tried is
  // /usr/bin/../libexec/tavlik/ with the guard's name.
  folder.erase(folder.rfind('/') + 1);
  for (const std::string& path :
       {folder + "../libexec/tavlik/" + kGuardName, folder + kGuardName}) {
    if (Exists(path)) return path;
  }
  return "";
}

namespace {

// What a baresip-config line may set. Every key here is about sound, audio
// codecs and filters, SIP, media and the network, or call limits: none
// opens a way in (a control port, a console, a web or MQTT interface, a
// folder of modules to load). rtp_timeout is not among them: the
// account's silence_timeout sets it.
constexpr std::string_view kConfigKeys[] = {
    // Sound devices (replacing ours) and audio.
    "audio_player", "audio_source", "audio_alert", "audio_level", "audio_buffer",
    "audio_path", "audio_txmode", "ausrc_format", "auplay_format", "auenc_format",
    "audec_format", "ausrc_srate", "auplay_srate", "ausrc_channels", "auplay_channels",
    // The codecs' and filters' own settings.
    "opus_application", "opus_bitrate", "opus_cbr", "opus_complexity", "opus_dtx",
    "opus_inbandfec", "opus_mirror", "opus_packet_loss", "opus_samplerate",
    "opus_sprop_stereo", "opus_stereo", "opus_ms_c_streams", "opus_ms_channels",
    "opus_ms_streams", "codec2_mode", "mpa_bitrate", "mpa_layer", "mpa_mirror",
    "mpa_mode", "mpa_samplerate", "speex_agc_level", "vumeter_stderr", "jack_client_name",
    "jack_connect_ports",
    // SIP, media and the network.
    "sip_listen", "sip_certificate", "sip_cafile", "net_interface", "rtp_ports",
    "rtp_tos", "rtp_bandwidth", "rtcp_mux", "rtp_stats", "jitter_buffer_delay",
    "dns_server", "dns_fallback", "dtls_srtp", "natpmp_server",
    // Call limits.
    "call_local_timeout", "call_max_calls"};

// The sound modules an audio device may name.
constexpr std::string_view kSoundModules[] = {
    "alsa", "jack", "oss", "portaudio", "sndio", "aubridge", "aufile", "ausine",
};
// Besides those, the modules a "module" line may load: audio codecs and
// filters, media encryption and NAT traversal. No module that takes
// commands (cons, httpd, mqtt, ctrl_dbus, stdio...), answers calls itself
// (echo) or records them (sndfile).
constexpr std::string_view kOtherModules[] = {
    "g711",   "g722", "g726", "gsm",      "opus", "opus_multistream", "amr",  "aptx",
    "codec2", "l16",  "mpa",  "speex_pp", "plc",  "vumeter",          "srtp", "dtls_srtp",
    "stun",   "turn", "ice",  "natpmp"};

template <std::size_t N>
bool Holds(const std::string_view (&list)[N], std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

bool IsModule(std::string_view name) {
  return Holds(kSoundModules, name) || Holds(kOtherModules, name);
}

// The sound module a device names ("alsa,default": alsa).
std::string_view DeviceModule(std::string_view device) {
  return device.substr(0, device.find(','));
}

// "line 3 " of ForEachSettingLine's where: its number.
std::string NumberOf(const std::string& where) {
  return where.substr(5, where.size() - 6);
}

}  // namespace

namespace {

// A baresip-config line taken apart: its key and value (for a module line,
// the module's name), or the problem with it.
struct ConfigLine {
  std::string key;
  std::string value;
  std::string problem;
};

ConfigLine TakeApart(std::string_view line, const std::string& where) {
  if (std::any_of(line.begin(), line.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 32 && c != '\t') || u == 0x7f;
      }))
    return {"", "", where + "holds a control character"};
  const std::size_t gap = std::min(line.find_first_of(" \t"), line.size());
  std::string key(line.substr(0, gap));
  const std::string_view value = TrimBlanksAndTabs(line.substr(gap));
  // Nothing of a line that is not ours to take is repeated: it may be
  // anything, a password typed in the wrong file among them.
  if (key == "rtp_timeout")
    return {"", "", where + "sets rtp_timeout: give silence_timeout in sip-account"};
  if (key != "module" && !Holds(kConfigKeys, key))
    return {"", "",
            where + "is no setting that baresip-config may hold (see the README)"};
  if (value.empty()) return {"", "", where + "gives " + key + " no value"};
  if (key == "module" &&
      (!value.ends_with(".so") || !IsModule(value.substr(0, value.size() - 3))))
    return {"", "",
            where + "loads a module that baresip-config may not load (see the README)"};
  return {std::move(key), std::string(value), ""};
}

}  // namespace

std::string ApplyUserConfig(std::string_view text, ChildSettings& settings) {
  ChildSettings changed = settings;
  const std::pair<std::string_view, std::string*> replaced[] = {
      {"audio_player", &changed.audioPlayer},
      {"audio_source", &changed.audioSource},
      {"audio_alert", &changed.audioAlert},
      {"sip_listen", &changed.sipListen}};
  // The line that set each key (a module line: each module) first.
  std::vector<std::pair<std::string, std::string>> seen;
  const auto take = [&](std::string_view text, const std::string& where) {
    ConfigLine line = TakeApart(text, where);
    if (!line.problem.empty()) return line.problem;
    const bool isModule = line.key == "module";
    const std::string& named = isModule ? line.value : line.key;
    const auto before = std::find_if(seen.begin(), seen.end(), [&](const auto& entry) {
      return entry.first == named;
    });
    if (before != seen.end()) {
      return "lines " + before->second + " and " + NumberOf(where) + " both " +
             (isModule ? "load " : "set ") + named;
    }
    seen.emplace_back(named, NumberOf(where));
    const auto own =
        std::find_if(std::begin(replaced), std::end(replaced),
                     [&](const auto& entry) { return entry.first == line.key; });
    if (isModule) {
      changed.modules.emplace_back(line.value.substr(0, line.value.size() - 3));
    } else if (own == std::end(replaced)) {
      changed.extraConfig += line.key + " " + line.value + "\n";
    } else if (line.key != "sip_listen" &&
               !Holds(kSoundModules, DeviceModule(line.value))) {
      // A device's module is loaded for it: it must be a sound module.
      return where + "names a sound device of no sound module baresip-config may load";
    } else {
      *own->second = line.value;
    }
    return std::string();
  };
  if (std::string problem = ForEachSettingLine(text, take); !problem.empty())
    return problem;
  settings = std::move(changed);
  return "";
}

std::string BaresipConfig(const ChildSettings& settings, int controlPort) {
  std::ostringstream config;
  config << "poll_method epoll\n";
  if (!settings.sipListen.empty()) config << "sip_listen " << settings.sipListen << "\n";
  config << "audio_player " << settings.audioPlayer << "\n"
         << "audio_source " << settings.audioSource << "\n"
         << "audio_alert " << settings.audioAlert << "\n"
         << "module_path /usr/lib/baresip/modules\n";
  // g711, the audio modules named by the devices and those asked for, each
  // once.
  std::vector<std::string> modules = {"g711"};
  for (const std::string* device :
       {&settings.audioPlayer, &settings.audioSource, &settings.audioAlert}) {
    modules.emplace_back(DeviceModule(*device));
  }
  modules.insert(modules.end(), settings.modules.begin(), settings.modules.end());
  std::vector<std::string> loaded;
  for (const std::string& module : modules) {
    if (module.empty() || std::find(loaded.begin(), loaded.end(), module) != loaded.end())
      continue;
    loaded.push_back(module);
    config << "module " << module << ".so\n";
  }
  // No account module: the account comes over the control connection.
  config << "module_app menu.so\n"
         << "module_app ctrl_tcp.so\n"
         << "ctrl_tcp_listen 127.0.0.1:" << controlPort << "\n"
         << settings.extraConfig;
  return config.str();
}

void BaresipChild::Start(const SipAccount& account, const ChildSettings& settings,
                         std::chrono::milliseconds wait, const StopAsked& stopAsked) {
  Stop();
  try {
    const std::optional<std::string> line = BaresipAccountLine(account);
    if (!line) throw Failure("The SIP account holds a value baresip cannot take");
    sipListen_ = settings.sipListen;
    WriteFolder(settings);
    Spawn(settings);
    GiveAccount(*line, wait, stopAsked);
    // baresip has read its configuration once it has answered.
    unlink((folder_ + "/config").c_str());
  } catch (...) {
    Stop();
    throw;
  }
}

void BaresipChild::WriteFolder(const ChildSettings& settings) {
  RemoveLeftFolders(RuntimeFolder());
  std::string pattern = RuntimeFolder() + "/" + std::string(kFolderPrefix) + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    FailFromErrno("Cannot make a folder for baresip");
  folder_ = pattern;  // mkdtemp makes it mode 700
  WriteNew(folder_ + "/owner", OwnerText());
  reserved_ = ReservePort(port_);
  WriteNew(folder_ + "/config", BaresipConfig(settings, port_));
  // baresip looks for these and writes a default when one is missing.
  WriteNew(folder_ + "/contacts", "");
  WriteNew(folder_ + "/uuid", "");
}

void BaresipChild::Spawn(const ChildSettings& settings) {
  if (settings.guard.empty() || !Exists(settings.guard)) {
    throw Failure(std::string("The control guard ") + kGuardName + " is not installed");
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    FailFromErrno("Cannot start baresip");
  control_ = pair[0];
  const int theirs = Above(pair[1]);
  const std::string log = folder_ + "/output";
  const int out = Above(open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  const int in = Above(open("/dev/null", O_RDONLY | O_CLOEXEC));
  // The guard goes to the loader as a descriptor baresip inherits: LD_PRELOAD
  // splits its value at blanks and colons, which an installed path may hold.
  const int guard = Above(open(settings.guard.c_str(), O_RDONLY | O_CLOEXEC));
  const auto closeOurs = [&] {
    for (const int fd : {theirs, out, in, guard}) {
      if (fd >= 0) close(fd);
    }
  };
  if (theirs < 0 || out < 0 || in < 0 || guard < 0) {
    const int error = errno;
    closeOurs();
    throw Failure("Cannot start baresip", error);
  }
  // Everything the child needs is made before fork: after it only calls
  // safe between fork and exec are made.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0 &&
        std::strncmp(*entry, "TAVLIK_CTRL_", 12) != 0) {
      environment.emplace_back(*entry);
    }
  }
  environment.push_back("LD_PRELOAD=/proc/self/fd/" + std::to_string(guard));
  environment.push_back("TAVLIK_CTRL_LIBRARY_FD=" + std::to_string(guard));
  environment.push_back("TAVLIK_CTRL_PORT=" + std::to_string(port_));
  environment.push_back("TAVLIK_CTRL_FD=" + std::to_string(theirs));
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = settings.program;
  std::string flag = "-f";
  std::vector<char*> argv = {program.data(), flag.data(), folder_.data(), nullptr};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // The dialer reads some terminating signals from a descriptor and keeps
    // them blocked; baresip starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent died before prctl
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // The descriptors baresip inherits beside 0-2.
    fcntl(theirs, F_SETFD, 0);
    fcntl(guard, F_SETFD, 0);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  const int error = errno;
  closeOurs();
  if (pid < 0) throw Failure("Cannot start baresip", error);
  setpgid(pid, pid);  // both sides, so the group exists before either goes on
  pid_ = pid;
}

bool BaresipChild::SendCommand(std::string_view command, std::string_view params,
                               std::string_view token) {
  if (control_ < 0) return false;
  const std::string bytes = Netstring(CommandJson(command, params, token));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        send(control_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

std::string BaresipChild::Output() const { return OutputOf(folder_ + "/output"); }

void BaresipChild::ThrowIfGone() {
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  pid_ = -1;
  const std::string output = OutputOf(folder_ + "/output");
  // The child's own exit when the program could not be run at all.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 &&
      output.find_first_not_of(" \t\r\n") == std::string::npos)
    throw Failure("baresip cannot be run: is the baresip-core package installed?");
  throw Failure(TroubleOfStart(output, sipListen_));
}

namespace {

// True when the messages in bytes hold baresip's answer to the account;
// throws Failure when that answer refuses it. Its text repeats the account
// line, so it is never shown.
bool AnswersAccount(NetstringReader& reader, std::string_view bytes) {
  for (const std::string& payload : reader.Feed(bytes)) {
    const std::optional<Fields> message = ParseMessage(payload);
    if (!message || message->count("response") == 0) continue;
    const auto token = message->find("token");
    if (token == message->end() || token->second != kAccountToken) continue;
    const auto ok = message->find("ok");
    if (ok == message->end() || ok->second != "true")
      throw Failure("baresip did not take the SIP account");
    return true;
  }
  if (reader.broken()) throw Failure("baresip's control connection broke");
  return false;
}

}  // namespace

void BaresipChild::GiveAccount(const std::string& line, std::chrono::milliseconds wait,
                               const StopAsked& stopAsked) {
  // Sent at once: it waits in the socket until ctrl_tcp has the connection.
  if (!SendCommand("uanew", line, kAccountToken)) FailFromErrno("Cannot reach baresip");
  line_ = line;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  NetstringReader reader;
  while (std::chrono::steady_clock::now() < deadline) {
    ThrowIfGone();
    if (stopAsked && stopAsked()) throw Failure("The start of baresip was cut short");
    pollfd watch{control_, POLLIN, 0};
    if (poll(&watch, 1, 20) != 1) continue;
    char buffer[4096];
    const ssize_t got = recv(control_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (got <= 0) continue;  // baresip gone: ThrowIfGone says why
    const std::string_view bytes(buffer, static_cast<std::size_t>(got));
    early_.append(bytes);
    if (AnswersAccount(reader, bytes)) return;
  }
  throw Failure("baresip did not answer on its control connection");
}

bool BaresipChild::RenewAccount(std::string_view aor) {
  const std::string token = "tavlik-renew-" + std::to_string(++renewals_);
  return SendCommand("uadel", aor, token) && SendCommand("uanew", line_, token);
}

bool BaresipChild::DropAccount(std::string_view aor) {
  return SendCommand("uadel", aor, "tavlik-drop-" + std::to_string(++renewals_));
}

void BaresipChild::Stop() noexcept {
  if (control_ >= 0) close(control_);
  control_ = -1;
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    int status = 0;
    bool gone = false;
    // baresip ends within milliseconds of SIGTERM; one that lingers is killed.
    for (int tries = 0; tries < 200 && !gone; ++tries) {
      gone = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!gone) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (reserved_ >= 0) close(reserved_);
  reserved_ = -1;
  if (!folder_.empty()) {
    RemoveFolder(folder_);
    folder_.clear();
  }
  port_ = 0;
  line_.clear();
  early_.clear();
}

}  // namespace tavlik::sip

#include "sip/baresip_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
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
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/text_rules.h"

extern char** environ;

namespace tavlik::sip {
namespace {

constexpr const char* kGuardName = "tavlik-ctrl-guard.so";

bool Exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// Writes a new file of the folder, mode 600; throws Failure.
void WriteNew(const std::string& path, const std::string& text) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) FailFromErrno("Cannot write " + path);
  std::size_t done = 0;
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

// A port of 127.0.0.1 free just now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) FailFromErrno("Cannot find a free port for baresip");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  const bool ok =
      bind(fd, raw, sizeof address) == 0 && getsockname(fd, raw, &length) == 0;
  close(fd);
  if (!ok) FailFromErrno("Cannot find a free port for baresip");
  return ntohs(address.sin_port);
}

std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return runtime;
  const char* temp = std::getenv("TMPDIR");
  return temp != nullptr && *temp == '/' ? temp : "/tmp";
}

// The last line baresip wrote, to say why it stopped.
std::string LastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  }
  return last;
}

constexpr std::string_view kFolderPrefix = "tavlik-sip-";

// A folder of ours and what baresip and we write into it.
void RemoveFolder(const std::string& folder) {
  for (const char* name :
       {"accounts", "config", "contacts", "uuid", "output", "current_contact", "owner"}) {
    unlink((folder + "/" + name).c_str());
  }
  rmdir(folder.c_str());
}

// The process-id namespace this process counts in ("pid:[4026531836]").
std::string PidSpace() {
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
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
      continue;
    std::ifstream owner(folder + "/owner");
    long pid = 0;
    std::string space;
    if (!(owner >> pid >> space) || pid <= 0 || space != ownSpace) continue;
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
  folder.erase(folder.rfind('/') + 1);
  for (const std::string& path :
       {folder + "../libexec/tavlik/" + kGuardName, folder + kGuardName}) {
    if (Exists(path)) return path;
  }
  return "";
}

std::string ApplyUserConfig(std::string_view text, ChildSettings& settings) {
  ChildSettings changed = settings;
  const std::pair<std::string_view, std::string*> replaced[] = {
      {"audio_player", &changed.audioPlayer},
      {"audio_source", &changed.audioSource},
      {"audio_alert", &changed.audioAlert},
      {"sip_listen", &changed.sipListen}};
  const auto take = [&](std::string_view line, const std::string& where) {
    if (std::any_of(line.begin(), line.end(), [](char c) {
          return static_cast<unsigned char>(c) < 32 && c != '\t';
        }))
      return where + "holds a control character";
    // The control port and its guard are what keep other users out.
    if (line.find("ctrl_") != std::string_view::npos)
      return where + "is about the control port, which tavlik sets itself";
    const std::size_t gap = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view key = line.substr(0, gap);
    const std::string_view value = TrimBlanksAndTabs(line.substr(gap));
    const auto own = std::find_if(std::begin(replaced), std::end(replaced),
                                  [&](const auto& entry) { return entry.first == key; });
    if (own == std::end(replaced)) {
      changed.extraConfig += std::string(line) + "\n";
    } else if (value.empty()) {
      return where + "gives " + std::string(key) + " no value";
    } else {
      *own->second = std::string(value);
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
         << "module_path /usr/lib/baresip/modules\n"
         << "module g711.so\n";
  // The audio modules named by the devices, each once.
  std::vector<std::string> modules;
  for (const std::string* device :
       {&settings.audioPlayer, &settings.audioSource, &settings.audioAlert}) {
    const std::string module = device->substr(0, device->find(','));
    if (!module.empty() &&
        std::find(modules.begin(), modules.end(), module) == modules.end()) {
      modules.push_back(module);
      config << "module " << module << ".so\n";
    }
  }
  config << "module_tmp account.so\n"
         << "module_app menu.so\n"
         << "module_app ctrl_tcp.so\n"
         << "ctrl_tcp_listen 127.0.0.1:" << controlPort << "\n"
         << settings.extraConfig;
  return config.str();
}

void BaresipChild::Start(const SipAccount& account, const ChildSettings& settings,
                         std::chrono::milliseconds wait) {
  Stop();
  try {
    WriteFolder(account, settings);
    Spawn(settings);
    Connect(wait);
    // baresip has read its configuration and accounts once its control
    // port is open: the password goes from the disk at once, so that not
    // even a kill that leaves the folder behind leaves it there.
    unlink((folder_ + "/accounts").c_str());
    unlink((folder_ + "/config").c_str());
  } catch (...) {
    Stop();
    throw;
  }
}

void BaresipChild::WriteFolder(const SipAccount& account, const ChildSettings& settings) {
  const std::optional<std::string> line = BaresipAccountLine(account);
  if (!line) throw Failure("The SIP account holds a value baresip cannot take");
  RemoveLeftFolders(RuntimeFolder());
  std::string pattern = RuntimeFolder() + "/" + std::string(kFolderPrefix) + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    FailFromErrno("Cannot make a folder for baresip");
  folder_ = pattern;  // mkdtemp makes it mode 700
  WriteNew(folder_ + "/owner", OwnerText());
  port_ = FreePort();
  WriteNew(folder_ + "/accounts", *line + "\n");
  WriteNew(folder_ + "/config", BaresipConfig(settings, port_));
  // baresip looks for these and writes a default when one is missing.
  WriteNew(folder_ + "/contacts", "");
  WriteNew(folder_ + "/uuid", "");
}

void BaresipChild::Spawn(const ChildSettings& settings) {
  if (settings.guard.empty() || !Exists(settings.guard)) {
    throw Failure(std::string("The control guard ") + kGuardName + " is not installed");
  }
  // Everything the child needs is made before fork: after it only calls
  // safe between fork and exec are made.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0 &&
        std::strncmp(*entry, "TAVLIK_CTRL_PORT=", 17) != 0) {
      environment.emplace_back(*entry);
    }
  }
  environment.push_back("LD_PRELOAD=" + settings.guard);
  environment.push_back("TAVLIK_CTRL_PORT=" + std::to_string(port_));
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = settings.program;
  std::string flag = "-f";
  std::vector<char*> argv = {program.data(), flag.data(), folder_.data(), nullptr};
  const std::string log = folder_ + "/output";
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) FailFromErrno("Cannot start baresip");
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
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  const int error = errno;
  close(out);
  close(in);
  if (pid < 0) throw Failure("Cannot start baresip", error);
  setpgid(pid, pid);  // both sides, so the group exists before either goes on
  pid_ = pid;
}

void BaresipChild::Connect(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      const std::string why = LastLine(folder_ + "/output");
      // The child's own exit when the program could not be run at all.
      if (why.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 127)
        throw Failure("baresip cannot be run: is the baresip-core package installed?");
      throw Failure("baresip stopped at start" + (why.empty() ? "" : ": " + why));
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) FailFromErrno("Cannot reach baresip");
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      control_ = fd;
      return;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw Failure("baresip did not open its control port");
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
  if (!folder_.empty()) {
    RemoveFolder(folder_);
    folder_.clear();
  }
  port_ = 0;
}

}  // namespace tavlik::sip

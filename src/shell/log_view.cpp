// "View The Tavlik's log": the default viewer "TYPE" pages the log on the
// screen itself, 22 lines at a time; any other viewer (a program and its
// options, split at blanks) is run without a shell with the log's file name
// after them, and waited for.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/descriptor.h"
#include "base/failure.h"
#include "base/file_ops.h"
#include "base/kept_rewrite.h"
#include "base/links.h"
#include "base/text_rules.h"
#include "calls/log_reader.h"
#include "shell/app.h"
#include "shell/screen_parts.h"
#include "shell/trap.h"

namespace tavlik {
namespace {

constexpr int kLinesPerPage = 22;
constexpr std::string_view kPrompt = "Press any key to continue...";

// Prints lines into the picture as a plain terminal would: at the cursor,
// wrapping at column 80 and scrolling the picture up at the bottom row. A
// line may come in pieces; only the picture holds what was printed.
class PagePrinter {
 public:
  explicit PagePrinter(textwin::Kit& kit) : kit_(kit) {}

  void Print(std::string_view text) {
    while (!text.empty()) {
      if (column_ == textwin::kCols) {
        NewLine();
        column_ = 0;
      }
      const std::size_t n = std::min<std::size_t>(
          text.size(), static_cast<std::size_t>(textwin::kCols - column_));
      kit_.picture().Put(row_, column_ + 1, text.substr(0, n), kWindowAttr);
      column_ += static_cast<int>(n);
      text.remove_prefix(n);
    }
  }

  void EndLine() {
    NewLine();
    column_ = 0;
  }

  // The prompt on the cursor's row; after any key the row is blanked and
  // the next line is printed over it.
  void PromptAndWait(App& app) {
    kit_.picture().Put(row_, 1, kPrompt, kWindowAttr);
    kit_.PlaceCursor(row_, static_cast<int>(kPrompt.size()) + 1);
    kit_.FlushKeys();
    WaitAnyKey(app);
    kit_.picture().Repeat(row_, 1, ' ', textwin::kCols, kWindowAttr);
    kit_.HideCursor();
  }

 private:
  void NewLine() {
    if (row_ < textwin::kRows) {
      ++row_;
      return;
    }
    textwin::Picture& picture = kit_.picture();
    for (int r = 1; r < textwin::kRows; ++r) {
      for (int c = 1; c <= textwin::kCols; ++c) picture.At(r, c) = picture.At(r + 1, c);
    }
    picture.Repeat(textwin::kRows, 1, ' ', textwin::kCols, kWindowAttr);
  }

  textwin::Kit& kit_;
  int row_ = 1;
  int column_ = 0;  // characters on the cursor's row so far
};

// Pages the log forward from fd, 22 lines to a prompt.
void PageLog(App& app, int fd) {
  PagePrinter printer(app.kit);
  LogReader reader(fd);
  LogReader::Piece piece;
  int counter = 0;
  while (reader.Next(piece)) {
    printer.Print(piece.text);
    if (!piece.endsLine) continue;
    printer.EndLine();
    if (++counter == kLinesPerPage) {
      counter = 0;
      printer.PromptAndWait(app);
    }
  }
  if (counter != 0) printer.PromptAndWait(app);
}

// The log opened for reading (-1: there is none). A link that may not be
// followed is refused (Failure) before the viewer is given it too.
Descriptor OpenLog(std::string_view name) {
  const std::optional<std::string> found = FindFile(name);
  if (!found) return Descriptor(-1);
  const std::string what = "reading " + *found;
  PlacedFile log = PlaceFile(*found, Opening::Read, what);
  if (!log.regular()) throw Failure(what + ": it is not a regular file", EINVAL);
  return std::move(log.file);
}

// A name of the log that no one else can put another file under: the
// viewer runs in a folder of this user's own (mode 700, made in the state
// folder for this viewing), where the log's own name is a link to the log
// this program opened, which the viewer inherits (/proc/self/fd/N). So it
// is given "./NAME" as before and shows the file under its name.
class ViewerFolder {
 public:
  ViewerFolder(const std::string& name, int log) : name_(name) {
    const StateDir state = OpenStateDir(true);
    if (state.fd < 0) return;
    const Descriptor stateDir(state.fd);
    if (!state.problem.empty()) return;
    std::string pattern = state.path + "/view-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string self = "/proc/self/fd/" + std::to_string(log);
    if (fd_ < 0 || ::access(self.c_str(), R_OK) != 0 ||
        ::symlinkat(self.c_str(), fd_, name_.c_str()) != 0)
      Remove();
  }
  ~ViewerFolder() { Remove(); }
  ViewerFolder(const ViewerFolder&) = delete;
  ViewerFolder& operator=(const ViewerFolder&) = delete;
  // The folder to run the viewer in; -1 when none could be made (the
  // viewer then runs in the lists folder).
  int fd() const { return fd_; }

 private:
  void Remove() {
    if (fd_ >= 0) {
      ::unlinkat(fd_, name_.c_str(), 0);
      ::close(fd_);
    }
    if (!path_.empty()) ::rmdir(path_.c_str());  // what the viewer left stays
    fd_ = -1;
    path_.clear();
  }

  std::string name_;
  std::string path_;
  int fd_ = -1;
};

// Sets SIGINT and SIGQUIT to be ignored while the viewer runs (a Ctrl-C meant
// for the viewer must not end this program), and puts them back.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
};

// The viewer setting split at blanks: the program, then its options.
std::vector<std::string> ViewerWords(std::string_view viewer) {
  std::vector<std::string> words;
  while (!(viewer = TrimLeadingBlanks(viewer)).empty()) {
    const std::size_t end = std::min(viewer.find(' '), viewer.size());
    words.emplace_back(viewer.substr(0, end));
    viewer.remove_prefix(end);
  }
  if (words.empty()) words.emplace_back();  // not found, as any unknown name
  return words;
}

// The log as the viewer gets it: inherited, and the folder it runs in.
struct ViewerLog {
  int fd = -1;      // the open log, kept open across exec
  int folder = -1;  // -1: the current folder
};

// In the child: the viewer's program as named, or in small letters when that
// name is not found (argv is built before the fork, so the child does not
// allocate). Reports errno on reportFd when neither can be started.
[[noreturn]] void ExecViewer(std::vector<char*>& argv, char* small, int reportFd,
                             const ViewerLog& log) {
  if (log.folder >= 0 &&
      (::fchdir(log.folder) != 0 || ::fcntl(log.fd, F_SETFD, 0) != 0)) {
    const int error = errno;
    [[maybe_unused]] const ssize_t n = write(reportFd, &error, sizeof error);
    _exit(127);
  }
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  execvp(argv[0], argv.data());
  if (errno == ENOENT && std::string_view(small) != argv[0]) {
    argv[0] = small;
    execvp(argv[0], argv.data());
  }
  const int error = errno;
  [[maybe_unused]] const ssize_t n = write(reportFd, &error, sizeof error);
  _exit(127);
}

// Runs the viewer setting's program and options with the file name after
// them, and waits for it to end. Throws Failure when it cannot be started;
// its own outcome is not looked at.
void RunViewer(const std::string& viewer, const std::string& file, const ViewerLog& log) {
  std::vector<std::string> words = ViewerWords(viewer);
  // A program named by a path of the lists folder, wherever the viewer runs.
  if (log.folder >= 0 && words.front().find('/') != std::string::npos &&
      !words.front().starts_with('/')) {
    std::error_code error;
    words.front() = (std::filesystem::current_path(error) / words.front()).string();
  }
  std::string small = InSmallLetters(words.front());
  words.push_back(file);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) FailFromErrno("pipe");
  InterruptsIgnored ignored;
  const pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    FailFromErrno("fork");
  }
  if (pid == 0) {
    close(report[0]);
    ExecViewer(argv, small.data(), report[1], log);
  }
  close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got > 0) {
    errno = error;
    FailFromErrno("cannot start the viewer " + viewer);
  }
}

}  // namespace

Step ViewCallLog(App& app) {
  textwin::Kit& kit = app.kit;
  OnFailure(app, Step::Restart);
  app.CloseAllFiles();
  Descriptor log = OpenLog(app.list.LogName());
  if (log.get() < 0) return Step::Restart;  // no call logged for this list yet
  OnFailure(app, Step::FilesProblemBox);

  // The list is read again by the Restart at the end.
  for (PhoneEntry& e : app.list.entries) {
    e.name.clear();
    e.note.clear();
    e.number.clear();
    e.displayLine.clear();
  }
  kit.ClearScreen(kWindowAttr);

  const std::string& viewer = app.settings.fileViewer;
  if (viewer != "TYPE") {
    // The log's name as it is on disk, as a path: "./" keeps a name that
    // begins with "-" from being read as an option, or with "+" from being
    // read as less's command (less "+!cmd" runs cmd).
    const std::string name = DiskName(app.list.LogName());
    const ViewerFolder folder(name, log.get());
    const std::string file = "./" + name;
    kit.Present();
    kit.console().Suspend();
    try {
      RunViewer(viewer, file, {log.get(), folder.fd()});
    } catch (...) {
      kit.console().Resume();
      throw;
    }
    kit.console().Resume();
    kit.MouseCursor(1);
    return Step::Restart;
  }

  PageLog(app, log.get());
  return Step::Restart;
}

}  // namespace tavlik

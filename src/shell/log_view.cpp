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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/file_ops.h"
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

// The log opened for reading, closed when this goes. A link that may not be
// followed is refused (Failure) before the viewer is given it too.
class OpenLog {
 public:
  explicit OpenLog(std::string_view name) {
    if (const std::optional<std::string> found = FindFile(name)) {
      RefuseLinkNotToFollow(*found);
      fd_ = ::open(found->c_str(), O_RDONLY | O_CLOEXEC);
    }
  }
  ~OpenLog() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenLog(const OpenLog&) = delete;
  OpenLog& operator=(const OpenLog&) = delete;
  int fd() const { return fd_; }

 private:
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

// In the child: the viewer's program as named, or in small letters when that
// name is not found (argv is built before the fork, so the child does not
// allocate). Reports errno on reportFd when neither can be started.
[[noreturn]] void ExecViewer(std::vector<char*>& argv, char* small, int reportFd) {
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
void RunViewer(const std::string& viewer, const std::string& file) {
  std::vector<std::string> words = ViewerWords(viewer);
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
    ExecViewer(argv, small.data(), report[1]);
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
  std::optional<OpenLog> log(std::in_place, app.list.LogName());
  if (log->fd() < 0) return Step::Restart;  // no call logged for this list yet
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
    log.reset();
    std::string file = DiskName(app.list.LogName());
    if (!file.starts_with('/')) file = "./" + file;
    kit.Present();
    kit.console().Suspend();
    try {
      RunViewer(viewer, file);
    } catch (...) {
      kit.console().Resume();
      throw;
    }
    kit.console().Resume();
    kit.MouseCursor(1);
    return Step::Restart;
  }

  PageLog(app, log->fd());
  return Step::Restart;
}

}  // namespace tavlik

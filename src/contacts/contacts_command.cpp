#include "contacts/contacts_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "base/failure.h"
#include "base/file_ops.h"
#include "base/line_reader.h"
#include "base/save_lock.h"
#include "base/settled_read.h"
#include "base/visible_text.h"
#include "contacts/import_read.h"
#include "contacts/list_import.h"
#include "contacts/log_export.h"
#include "phonelist/list_file.h"

namespace tavlik::contacts {
namespace {

// Output is gathered into pieces of this size before it is written.
constexpr std::size_t kOutPiece = 65536;
// A wait for another program's save is told once it has lasted this long
// (imports at once wait for each other a moment without a word).
constexpr std::chrono::seconds kToldWaitAfter{2};

// A descriptor of standard output or error that the caller closed is held
// on /dev/null opened for reading: no file opened later takes its number,
// and a write to it fails and is told.
void HoldClosedStreams() {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// The whole text to fd; the errno of the failure otherwise (0: written).
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// A message line on standard error, or on standard output where standard
// error cannot be written.
void Tell(const std::string& message) {
  const std::string line = "tavlik: " + VisibleText(message) + "\n";
  if (WriteAll(STDERR_FILENO, line) != 0) WriteAll(STDOUT_FILENO, line);
}

int Refuse(const std::string& message) {
  Tell(message);
  return 1;
}

// Text to standard output; a failure is told and ends the transfer.
class Output {
 public:
  void Add(std::string_view text) {
    text_.append(text);
    if (text_.size() >= kOutPiece) Flush();
  }
  // True when everything was written; else it has been told.
  bool Finish() {
    Flush();
    if (error_ != 0)
      Tell(std::string("cannot write to standard output: ") + ErrorText(error_));
    return error_ == 0;
  }
  bool Failed() const { return error_ != 0; }

 private:
  void Flush() {
    if (error_ == 0) error_ = WriteAll(STDOUT_FILENO, text_);
    text_.clear();
  }
  std::string text_;
  int error_ = 0;
};

// The list as it now is, read under the save lock: a list another program
// is writing in place is read again, a moment later, until it is done.
std::string ReadListToImportInto(const std::string& listFile) {
  std::optional<std::string> settled = ReadSettled<std::string>(
      listFile, [&listFile] { return ReadFileIfPresent(listFile).value_or(""); },
      [](const std::string&) { return false; }, std::equal_to<>());
  if (!settled) throw Failure(listFile + " is being written by another program");
  return std::move(*settled);
}

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string SkippedReasons(const ImportOutcome& outcome, const MappedEntries& mapped,
                           int unreadable, int& skipped) {
  std::string reasons;
  const auto reason = [&](int n, const std::string& text) {
    if (n == 0) return;
    reasons += (reasons.empty() ? "" : ", ") + std::to_string(n) + " " + text;
    skipped += n;
  };
  reason(outcome.duplicates, "already in the list");
  reason(mapped.repeated, "repeated in the file");
  reason(mapped.withoutNumber, "without a number");
  reason(mapped.tooLong, "too long for the number field");
  reason(mapped.unreadableNumbers, mapped.unreadableNumbers == 1
                                       ? "number that could not be read"
                                       : "numbers that could not be read");
  reason(mapped.faxOrPager, "fax or pager (--with-fax brings them)");
  reason(unreadable, "that could not be read");
  return reasons;
}

std::string Summary(const ImportOutcome& outcome, const MappedEntries& mapped,
                    int unreadable, int pastCapacity, const std::string& listFile) {
  std::string line =
      "added " + Counted(outcome.added, "entry", "entries") + " to " + listFile;
  int skipped = 0;
  const std::string reasons = SkippedReasons(outcome, mapped, unreadable, skipped);
  if (skipped > 0) line += "; skipped " + std::to_string(skipped) + ": " + reasons;
  if (const int leftOut = outcome.leftOut + pastCapacity; leftOut > 0) {
    line += "; " + std::to_string(leftOut) + " left out: a list holds at most " +
            std::to_string(kListCapacity) + " entries";
  }
  if (mapped.macrosKept > 0)
    line +=
        "; " + Counted(mapped.macrosKept, "number", "numbers") + " kept macro letters";
  if (mapped.macrosLeftOff > 0) {
    line += "; macro letters left off " +
            Counted(mapped.macrosLeftOff, "number", "numbers") +
            " (--keep-macros keeps them)";
  }
  return line;
}

// The list's entries (read only as far as a list goes), or a message why
// there are none to export.
std::optional<std::vector<PhoneEntry>> ExportedEntries(const std::string& listFile,
                                                       std::string& message) {
  std::optional<FileReader> file = FileReader::Open(listFile);
  if (!file) {
    message = "there is no list " + listFile + " here to export";
    return std::nullopt;
  }
  const ByteSource source = [&file](char* buffer, std::size_t size) {
    return file->Read(buffer, size);
  };
  ListFileContents list = ParseListFile(source);
  if (list.end != ListFileContents::End::Complete) {
    message = DiskName(listFile) + " ends inside an entry; nothing was exported";
    return std::nullopt;
  }
  return std::move(list.entries);
}

// Runs a transfer's work and gives its status. A failure it may end by
// (the one list of them is Attempt's) is said, as told phrases it, and
// gives status 1; nothing else is caught here.
template <class Work, class Told>
int RunTransfer(Work&& work, Told&& told) {
  int status = 1;
  const std::optional<Recoverable> failure =
      Attempt([&] { status = std::forward<Work>(work)(); });
  return failure ? Refuse(told(*failure)) : status;
}

std::string Said(const Recoverable& failure) {
  return failure.outOfMemory ? std::string("not enough memory") : failure.what;
}

}  // namespace

int RunImport(const std::string& file, const std::string& listName,
              const MappingOptions& options) {
  HoldClosedStreams();
  const auto work = [&]() -> int {
    ImportFile input(file);
    const ByteSource source = [&input](char* buffer, std::size_t size) {
      return input.Read(buffer, size);
    };
    const ImportRead read = ReadImport(source, options);
    const std::string shownName = file == "-" ? "standard input" : file;
    if (!read.error.empty())
      return Refuse(shownName + ": " + read.error + "; nothing was imported");
    const MappedEntries& mapped = read.mapped;

    const std::string listFile = DiskName(listName + ".lst");
    if (const std::string kind = NotRegularFile(listFile); !kind.empty())
      return Refuse(listFile + " is " + kind + ", not a list file; nothing was imported");
    const SaveWaitNotice waiting(
        [](const std::string& name) {
          Tell("waiting for another program to finish saving " + name);
        },
        kToldWaitAfter);
    const ImportOutcome outcome = SavedAfresh([&] {
      // Held from the re-read to the rename, so that saves of other copies
      // (an import, a dialer) come before or after this one, never between.
      const SaveLock lock(listFile);
      ImportOutcome merged = ImportIntoList(ReadListToImportInto(listFile), mapped);
      if (merged.error.empty() && merged.added > 0)
        WriteFileAtomic(listFile, merged.bytes);
      return merged;
    });
    if (const std::string state = TakeStateFolderNotice(); !state.empty())
      Tell("not used: " + state);
    if (!outcome.error.empty())
      return Refuse(listFile + ": " + outcome.error + "; nothing was imported");
    const std::string summary =
        Summary(outcome, mapped, read.unreadable, read.pastCapacity, listFile);
    if (const int error =
            WriteAll(STDOUT_FILENO, "tavlik: " + VisibleText(summary) + "\n");
        error != 0) {
      return Refuse(std::string("cannot write to standard output (") + ErrorText(error) +
                    "): " + summary);
    }
    return 0;
  };
  return RunTransfer(work, [](const Recoverable& failure) {
    return failure.outOfMemory ? "not enough memory for the import; nothing was imported"
                               : failure.what + "; nothing was imported";
  });
}

int RunExport(const ContactFormat& format, const std::string& listName) {
  HoldClosedStreams();
  const auto work = [&]() -> int {
    std::string message;
    const auto entries = ExportedEntries(DiskName(listName + ".lst"), message);
    if (!entries) return Refuse(message);
    Output out;
    out.Add(format.write(*entries));
    return out.Finish() ? 0 : 1;
  };
  return RunTransfer(work, [](const Recoverable& failure) {
    return "cannot export the list: " + Said(failure);
  });
}

int RunExportLog(const std::string& listName) {
  HoldClosedStreams();
  const auto work = [&]() -> int {
    const std::string logFile = DiskName(listName + ".log");
    std::optional<FileReader> log = FileReader::Open(logFile);
    if (!log) return Refuse("there is no call log " + logFile + " here");
    const ByteSource source = [&log](char* buffer, std::size_t size) {
      return log->Read(buffer, size);
    };
    LineReader lines(source);
    // The calls record's columns, when there is one.
    std::optional<FileReader> calls = FileReader::Open(DiskName(listName + ".calls"));
    const ByteSource callsSource = [&calls](char* buffer, std::size_t size) {
      return calls->Read(buffer, size);
    };
    std::optional<RecordColumns> columns;
    if (calls) columns.emplace(RecordCalls(callsSource));
    LogCsvWriter writer(columns ? &*columns : nullptr);
    Output out;
    out.Add(writer.Header());
    // Written as it is read, so a long log is never held whole.
    while (const std::optional<std::string> line =
               lines.Next(LogCsvWriter::kMostLineBytes)) {
      out.Add(writer.AddLine(*line));
      if (out.Failed()) break;
    }
    out.Add(writer.Finish());
    return out.Finish() ? 0 : 1;
  };
  return RunTransfer(work, [](const Recoverable& failure) {
    return "cannot export the call log: " + Said(failure);
  });
}

}  // namespace tavlik::contacts

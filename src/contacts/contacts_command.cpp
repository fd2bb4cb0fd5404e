#include "contacts/contacts_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/cp437.h"
#include "base/failure.h"
#include "base/file_ops.h"
#include "base/line_reader.h"
#include "base/visible_text.h"
#include "contacts/contacts_file.h"
#include "contacts/list_export.h"
#include "contacts/list_import.h"
#include "contacts/log_export.h"
#include "phonelist/list_file.h"

namespace tavlik::contacts {
namespace {

// No address book comes near this; a bigger file is some other file.
constexpr std::size_t kMostImportBytes = 64u << 20;

int Refuse(const std::string& message) {
  std::fprintf(stderr, "tavlik: %s\n", VisibleText(message).c_str());
  return 1;
}

// The whole of FILE ("-": standard input). Throws Failure with the reason.
std::string ReadImportFile(const std::string& file) {
  const int fd = file == "-" ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailFromErrno("cannot read " + file);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      if (fd != STDIN_FILENO) ::close(fd);
      errno = error;
      FailFromErrno("cannot read " + file);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > kMostImportBytes) {
      if (fd != STDIN_FILENO) ::close(fd);
      throw Failure(file + " is too large for an address book (more than 64 MiB)");
    }
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return bytes;
}

// The list as it now is, read under the save lock: a list another program
// is writing in place is read again, a moment later, until it is done.
std::string ReadListToImportInto(const std::string& listFile) {
  for (int tries = 0; tries < 20 && FileOpenForWriting(listFile); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  if (FileOpenForWriting(listFile))
    throw Failure(listFile + " is being written by another program");
  return ReadFileIfPresent(listFile).value_or("");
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
  reason(mapped.faxOrPager, "fax or pager (--with-fax brings them)");
  reason(unreadable, "that could not be read");
  return reasons;
}

std::string Summary(const ImportOutcome& outcome, const MappedEntries& mapped,
                    int unreadable, const std::string& listFile) {
  std::string line =
      "tavlik: added " + Counted(outcome.added, "entry", "entries") + " to " + listFile;
  int skipped = 0;
  const std::string reasons = SkippedReasons(outcome, mapped, unreadable, skipped);
  if (skipped > 0) line += "; skipped " + std::to_string(skipped) + ": " + reasons;
  if (outcome.leftOut > 0) {
    line += "; " + std::to_string(outcome.leftOut) + " left out: a list holds at most " +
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

// The list's entries, or a message why there are none to export.
std::optional<std::vector<PhoneEntry>> ExportedEntries(const std::string& listFile,
                                                       std::string& message) {
  if (!FindFile(listFile)) {
    message = "there is no list " + listFile + " here to export";
    return std::nullopt;
  }
  const ListFileContents list = ParseListFile(ReadFile(listFile));
  if (list.end != ListFileContents::End::Complete) {
    message = DiskName(listFile) + " ends inside an entry; nothing was exported";
    return std::nullopt;
  }
  return list.entries;
}

int WriteOut(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
      std::fflush(stdout) != 0) {
    return Refuse(std::string("cannot write to standard output: ") +
                  std::strerror(errno));
  }
  return 0;
}

}  // namespace

int RunImport(const std::string& file, const std::string& listName,
              const MappingOptions& options) {
  try {
    const std::string bytes = ReadImportFile(file);
    const ReadResult read = ReadContacts(bytes);
    const std::string shownName = file == "-" ? "standard input" : file;
    if (!read.error.empty())
      return Refuse(shownName + ": " + read.error + "; nothing was imported");
    const MappedEntries mapped = ContactsToEntries(read.contacts, options);

    const std::string listFile = DiskName(listName + ".lst");
    if (const std::string kind = NotRegularFile(listFile); !kind.empty())
      return Refuse(listFile + " is " + kind + ", not a list file; nothing was imported");
    // Held from the re-read to the rename, so that saves of other copies
    // (an import, a dialer) come before or after this one, never between.
    const SaveLock lock(listFile);
    const std::string existing = ReadListToImportInto(listFile);
    const ImportOutcome outcome = ImportIntoList(existing, mapped);
    if (!outcome.error.empty())
      return Refuse(listFile + ": " + outcome.error + "; nothing was imported");
    if (outcome.added > 0) WriteFileAtomic(listFile, outcome.bytes);
    std::printf("%s\n",
                VisibleText(Summary(outcome, mapped, read.unreadable, listFile)).c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return Refuse("not enough memory for the import; nothing was imported");
  } catch (const Failure& failure) {
    return Refuse(std::string(failure.what()) + "; nothing was imported");
  }
}

int RunExport(ListFormat format, const std::string& listName) {
  try {
    std::string message;
    const auto entries = ExportedEntries(DiskName(listName + ".lst"), message);
    if (!entries) return Refuse(message);
    return WriteOut(format == ListFormat::VCard ? FormatVCard(*entries)
                                                : FormatListCsv(*entries));
  } catch (const std::exception& failure) {
    return Refuse(std::string("cannot export the list: ") + failure.what());
  }
}

int RunExportLog(const std::string& listName) {
  try {
    const std::string logFile = DiskName(listName + ".log");
    std::optional<FileReader> log = FileReader::Open(logFile);
    if (!log) return Refuse("there is no call log " + logFile + " here");
    const ByteSource source = [&log](char* buffer, std::size_t size) {
      return log->Read(buffer, size);
    };
    LineReader lines(source);
    LogCsvWriter writer;
    std::string out = writer.Header();
    // Written as it is read, so a long log is never held whole.
    while (const std::optional<std::string> line = lines.Next()) {
      out += writer.AddLine(*line);
      if (out.size() > 65536) {
        if (WriteOut(out) != 0) return 1;
        out.clear();
      }
    }
    out += writer.Finish();
    return WriteOut(out);
  } catch (const std::exception& failure) {
    return Refuse(std::string("cannot export the call log: ") + failure.what());
  }
}

}  // namespace tavlik::contacts

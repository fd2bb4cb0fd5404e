/*
 * Reads an address book as a stream and keeps the entries a list could take. ReadImport passes
 * each contact to a Keeper, which maps it at once, sums the counts and sorts out repeats and
 * overflow. ImportFile gives the bytes and throws when reading fails, while content that is no
 * usable address book comes back as an error text.
 */
#include "contacts/import_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <utility>

#include "base/failure.h"
#include "contacts/contacts_file.h"
#include "phonelist/phone_list.h"

namespace tavlik::contacts {
namespace {

// No address book comes near this; a bigger file is some other file.
constexpr std::size_t kMostImportBytes = 64u << 20;
constexpr std::size_t kMostKept = 2 * static_cast<std::size_t>(kListCapacity);
// Phones a contact left out are counted as past capacity, so it must hold at least as many as are
// kept here.
static_assert(kMostPhones >= kMostKept, "a contact's numbers fill what is kept");

class Keeper {
 public:
  explicit Keeper(ImportRead& read) : read_(read) {}

  void Add(const Contact& contact, const MappingOptions& options) {
    MappedEntries one = ContactsToEntries({contact}, options);
    AddCounts(one);
    read_.pastCapacity += contact.phonesLeftOut;
    for (PhoneEntry& entry : one.entries) Keep(std::move(entry));
  }

 private:
  // Every count of MappedEntries, summed over the contacts.
  void AddCounts(const MappedEntries& one) {
    MappedEntries& all = read_.mapped;
    all.withoutNumber += one.withoutNumber;
    all.tooLong += one.tooLong;
    all.unreadableNumbers += one.unreadableNumbers;
    all.faxOrPager += one.faxOrPager;
    all.repeated += one.repeated;
    all.macrosKept += one.macrosKept;
    all.macrosLeftOff += one.macrosLeftOff;
  }

  // The same person's same number again in the file is a repeat, as the
  // mapping counts it within one contact.
  void Keep(PhoneEntry&& entry) {
    std::pair<std::string, std::string> key = SamePersonKey(entry);
    // Repeats are tested before the room, so an entry already held counts as repeated even when
    // nothing more fits.
    if (held_.contains(key)) {
      ++read_.mapped.repeated;
    } else if (held_.size() >= kMostKept) {
      ++read_.pastCapacity;
    } else {
      held_.insert(std::move(key));
      read_.mapped.entries.push_back(std::move(entry));
    }
  }

  ImportRead& read_;
  // Grows in step with the kept entries, so its size is their number.
  std::set<std::pair<std::string, std::string>> held_;
};

}  // namespace

ImportRead ReadImport(const ByteSource& source, const MappingOptions& options) {
  ImportRead read;
  Keeper keeper(read);
  ReadSummary summary =
      ReadContacts(source, [&](Contact&& contact) { keeper.Add(contact, options); });
  // Contacts mapped before the error are dropped with their counts by returning a fresh result.
  if (!summary.error.empty()) {
    ImportRead refused;
    refused.error = std::move(summary.error);
    return refused;
  }
  read.unreadable = summary.unreadable;
  return read;
}

ImportFile::ImportFile(const std::string& file)
    : file_(file),
      fd_(file == "-" ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) FailFromErrno("cannot read " + file);
}

ImportFile::~ImportFile() {
  // Standard input was not opened here and stays open.
  if (fd_ != STDIN_FILENO) ::close(fd_);
}

std::size_t ImportFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailFromErrno("cannot read " + file_);
    total_ += static_cast<std::size_t>(got);
    // The sum runs over all calls, as a pipe tells no size beforehand; exactly 64 MiB still
    // passes.
    if (total_ > kMostImportBytes)
      throw Failure(file_ + " is too large for an address book (more than 64 MiB)");
    return static_cast<std::size_t>(got);
  }
}

}  // namespace tavlik::contacts

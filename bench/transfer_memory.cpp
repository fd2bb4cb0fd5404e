// Peak resident memory (the child's ru_maxrss, what VmHWM shows) of the
// command-line transfers on files far larger than a list: an import of a
// 60 MB CSV, of a 60 MB vCard and of a vCard whose one folded line is 60 MB
// long (and of one card with a million numbers), an export of an 80 MB list, and a log
// export of a log with one 100 MB note line. Each reads its file a piece at a time and
// keeps only what a list can take, so none should cost more than a small list does.
#include <malloc.h>
#include <sys/resource.h>  // IWYU pragma: keep (getrusage)

#include "bench_support.h"

using namespace tavlik::bench;

namespace {

constexpr std::size_t kMegabyte = std::size_t{1000} * 1000;

// Runs tavlik with args in dir, its standard output thrown away; the peak
// resident memory in MiB, and the exit status checked. A child's peak
// counts what it held before its exec too: the files made for it are given
// back to the system before it is forked.
double PeakMiB(const ScratchDir& dir, const std::vector<std::string>& args) {
  malloc_trim(0);
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    std::vector<std::string> store = {TAVLIK_BINARY};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(store.size() + 1);
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) Fail("wait4");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("tavlik " + args[0] + " " + args[1] + " did not end well");
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string CsvBook() {
  std::string bytes = "First Name,Last Name,Mobile Phone,Notes\r\n";
  char row[160];
  for (int i = 0; bytes.size() < 60 * kMegabyte; ++i) {
    std::snprintf(row, sizeof row,
                  "Person%d,Family%d,555-%04d,\"a note on person %d\"\r\n", i, i,
                  i % 10000, i);
    bytes += row;
  }
  return bytes;
}

std::string VCardBook() {
  std::string bytes;
  char card[256];
  for (int i = 0; bytes.size() < 60 * kMegabyte; ++i) {
    std::snprintf(card, sizeof card,
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person %d\r\nN:Family%d;Person;;;\r\n"
                  "TEL;TYPE=CELL:555-%04d\r\nEMAIL:p%d@example.com\r\nEND:VCARD\r\n",
                  i, i, i % 10000, i);
    bytes += card;
  }
  return bytes;
}

std::string OneFoldedLine() {
  std::string bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Folded\r\nTEL:555-0100\r\nNOTE:";
  const std::string fold = " " + std::string(74, 'y') + "\r\n";
  bytes += std::string(74, 'x') + "\r\n";
  while (bytes.size() < 60 * kMegabyte) bytes += fold;
  return bytes + "END:VCARD\r\n";
}

// One contact with a million numbers, each with its label.
std::string OneBigCard() {
  std::string bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Many\r\n";
  char lines[128];
  for (int i = 0; bytes.size() < 60 * kMegabyte; ++i) {
    std::snprintf(lines, sizeof lines, "item%d.TEL:555-%d\r\nitem%d.X-ABLabel:lab%d\r\n",
                  i, i, i, i);
    bytes += lines;
  }
  return bytes + "END:VCARD\r\n";
}

std::string EightyMegabyteList() {
  const std::string block = ListBytes(InOrder(300));
  std::string bytes;
  while (bytes.size() < 80 * kMegabyte) bytes += block;
  return bytes;
}

std::string LogWithALongNote() {
  char record[128];
  std::snprintf(record, sizeof record, " %-36.36s     %-12s   %-11s   %s\r\n",
                "Entry 001", "Jan  5, 2OO1", " 9:O5:O7 pm", "OO:1O:O5");
  return std::string(record) + "   " + std::string(100 * kMegabyte, 'n') + "\r\n" +
         record + "   a short note\r\n";
}

}  // namespace

int main() {
  // Big texts always in pages of their own, given back when freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  ScratchDir dir;
  dir.Write("book.csv", CsvBook());
  Figure("import_60mb_csv_peak_rss", PeakMiB(dir, {"--import", "book.csv", "a"}), "MiB",
         "<= 16");
  dir.Write("book.vcf", VCardBook());
  Figure("import_60mb_vcard_peak_rss", PeakMiB(dir, {"--import", "book.vcf", "b"}), "MiB",
         "<= 16");
  dir.Write("fold.vcf", OneFoldedLine());
  Figure("import_60mb_line_peak_rss", PeakMiB(dir, {"--import", "fold.vcf", "c"}), "MiB",
         "<= 16");
  dir.Write("card.vcf", OneBigCard());
  Figure("import_60mb_card_peak_rss", PeakMiB(dir, {"--import", "card.vcf", "d"}), "MiB",
         "<= 16");
  dir.Write("big.lst", EightyMegabyteList());
  Figure("export_80mb_list_peak_rss", PeakMiB(dir, {"--export", "csv", "big"}), "MiB",
         "<= 16");
  Figure("export_vcf_80mb_peak_rss", PeakMiB(dir, {"--export", "vcf", "big"}), "MiB",
         "<= 16");
  dir.Write("big.log", LogWithALongNote());
  Figure("export_log_100mb_note_peak", PeakMiB(dir, {"--export-log", "csv", "big"}),
         "MiB", "<= 16");
  dir.Write("small.lst", ListBytes(InOrder(300)));
  Figure("export_300_entries_peak_rss", PeakMiB(dir, {"--export", "csv", "small"}),
         "MiB");
  return 0;
}

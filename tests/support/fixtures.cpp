// Scratch directories and the program's file formats, for setting up tests.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "terminal_session.h"

namespace tavlik::testing {

// mkdtemp writes the unique name over the X's in place, so the pattern has to be a writable array.
ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/tavlik-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// TAVLIK_KEEP_SCRATCH keeps the directory whenever it is set, even to an empty value. Removal
// errors are dropped, since a destructor must not throw.
ScratchDir::~ScratchDir() {
  if (std::getenv("TAVLIK_KEEP_SCRATCH") != nullptr) {
    std::cerr << "scratch directory kept: " << path_ << "\n";
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (path_ / name).string());
}

// A file that cannot be opened reads as "", just like an empty one; Exists tells the two apart.
std::string ScratchDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

bool ScratchDir::Exists(const std::string& name) const {
  std::error_code ignored;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name, ignored));
}

std::vector<std::string> ScratchDir::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare the result with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string Fit(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

}  // namespace

std::string ListFileBytes(const std::vector<ListRow>& rows) {
  std::string out;
  for (const ListRow& row : rows) {
    std::string count = std::to_string(row.calls);
    // A space stands where a minus sign would be, so 2 gives " 2" and -1 gives "-1", both starting
    // at offset 36.
    if (row.calls >= 0) count = " " + count;
    out += Fit(row.name, 36) + count + "\r\n";
    out += Fit(row.note, 60) + "\r\n";
    out += Fit(row.number, 60) + "\r\n";
  }
  return out;
}

std::string DefaultSettingsBytes(const std::vector<std::string>& macros) {
  std::vector<std::string> lines = {
      "1", "1200", "TYPE", "T", "2", "AT S7=45 M1 X4 V1 Q0 L3", "ATH0", ""};
  // There are ten macro lines whatever is passed: missing ones are empty, and those beyond the
  // tenth are left out.
  for (size_t i = 0; i < 10; ++i) lines.push_back(i < macros.size() ? macros[i] : "");
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// "A\r\nB" and "A\r\nB\r\n" both give {"A", "B"}, and empty input gives no lines. A lone CR or LF
// stays inside its line.
std::vector<std::string> CrlfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string NameOnRow(const TerminalSession& s, int row) {
  std::string text;
  // Columns 4 to 39 are 36 cells, the width that ListFileBytes gives a name.
  for (int col = 4; col <= 39; ++col) {
    const char32_t glyph = s.Cell(row, col).glyph;
    text.push_back(glyph < 128 ? static_cast<char>(glyph) : '?');
  }
  // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool BarOnRow(const TerminalSession& s, int row) {
  const ScreenCell cell = s.Cell(row, 4);
  return cell.bg == 7 && cell.fg == 1;
}

}  // namespace tavlik::testing

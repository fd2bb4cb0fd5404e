#pragma once
// Text files read line by line, a piece at a time: memory is one buffer,
// whatever the size of the file or of its longest line.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavlik {

// Where the bytes come from: fills buffer with up to size bytes and returns
// how many, 0 at the end; throws when reading fails.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// The bytes of a text held in memory (which must outlive the source).
ByteSource BytesOf(std::string_view bytes);

// Which bytes end a line.
enum class LineEnds {
  CrLfLfOrCr,  // CR LF, LF alone or CR alone
  CrLfOrLf,    // CR LF or LF alone; a lone CR is a character of its line
  // As CrLfLfOrCr, but a run of CRs and the LF after it are one line end
  // (CR CR LF, as some phones write it).
  CrRunLfLfOrCr,
};

// A line ends as `ends` says; the last line needs no line end. Only the
// first `keep` characters of a line are held; the rest is skipped as it is
// read.
class LineReader {
 public:
  // expected: the bytes the source is known to hold (a file's size), so
  // that one read of the source takes them all (and the next tells the
  // end); 0 where it is not known.
  explicit LineReader(const ByteSource& source, LineEnds ends = LineEnds::CrLfLfOrCr,
                      std::size_t expected = 0);

  // The byte the next line begins with; none at the end of the file.
  std::optional<char> Peek();
  // The next line without its line end; none at the end of the file.
  std::optional<std::string> Next(std::size_t keep = std::string::npos);
  // The same into line (whose room is used again); false at the end.
  bool NextInto(std::string& line, std::size_t keep = std::string::npos);
  // How many bytes the lines taken so far held, line ends included.
  std::size_t Position() const { return fetched_ - (length_ - pos_); }

 private:
  bool Fill();  // true when a byte is waiting at pos_
  void NextEndedByLf(std::string& line, std::size_t keep);

  static constexpr std::size_t kBufferSize = 16384;
  static constexpr std::size_t kLargestBuffer = 1 << 20;
  const ByteSource& source_;
  LineEnds ends_;
  std::size_t room_;  // the buffer's size
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
  std::size_t fetched_ = 0;  // bytes the source gave so far
  bool ended_ = false;
};

}  // namespace tavlik

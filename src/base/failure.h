#pragma once
// A failing step throws. The failures a step may recover from are Failure,
// std::bad_alloc and std::system_error (std::ios_base::failure among them);
// Attempt is the one place that lists them: the loop that runs the steps
// (RunSteps, which then runs the recovery action held in App::trap), caller
// ID's watch, the sort and the transfers (--import, --export, --export-log)
// go through it.
// Anything else (a std::logic_error, the toolkit's SignalExit) is a fault of
// the program, not of the work: it passes through and ends the program with
// the terminal restored. An expected absence, such as a file not there yet,
// is a result, never a Failure.
#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace tavlik {

// What a failure is beside its text, where the program answers it in a way
// of its own: a save held up by another saver until it gave up, and a
// symbolic link that is not followed.
enum class FailureKind { Plain, SaveHeldUp, LinkRefused };

struct Failure : std::runtime_error {
  explicit Failure(const std::string& what, int error = 0,
                   FailureKind kind = FailureKind::Plain)
      : std::runtime_error(what), error(error), kind(kind) {}
  int error;  // the errno behind it, 0 when none
  FailureKind kind;
};

// Throws Failure with what and the text of errno.
[[noreturn]] void FailFromErrno(const std::string& what);
// The C library's text for an errno, in the language of the user's locale
// (its messages are loaded with the first text, not at every start).
std::string ErrorText(int error);

// What a recoverable failure said.
struct Recoverable {
  std::string what;  // empty when memory ran out
  int error = 0;     // the errno behind it, 0 when none
  bool outOfMemory = false;
  FailureKind kind = FailureKind::Plain;
};

// Runs work; the recoverable failure that ended it, or none when it ran
// through.
template <class Work>
[[nodiscard]] std::optional<Recoverable> Attempt(Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (const Failure& failure) {
    return Recoverable{failure.what(), failure.error, false, failure.kind};
  } catch (const std::bad_alloc&) {
    return Recoverable{{}, ENOMEM, true};
  } catch (const std::system_error& failure) {
    const std::error_category& kind = failure.code().category();
    const bool errnoCode =
        kind == std::generic_category() || kind == std::system_category();
    return Recoverable{failure.what(), errnoCode ? failure.code().value() : 0, false};
  }
  return std::nullopt;
}

// True when the failure is a full disk (no space, a quota, a file-size limit)
// rather than a refused or damaged file.
bool DiskIsFull(const Failure& failure);
bool DiskIsFull(const Recoverable& failure);

}  // namespace tavlik

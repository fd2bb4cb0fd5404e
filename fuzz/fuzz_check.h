#pragma once
// The fuzz targets' entry point and their one kind of check. A failed check
// prints what failed and aborts, which libFuzzer records as a crash with the
// input, and which fails the corpus replay under CTest.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace tavlik::fuzz {

[[noreturn]] inline void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tavlik::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::tavlik::fuzz::CheckFailed(#condition, __FILE__, __LINE__))

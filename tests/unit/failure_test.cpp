/*
 * Checks how Attempt turns exceptions into values: it runs a callable and returns nothing on
 * success or a description of the failure. Failure, memory, system and stream errors are caught,
 * while a logic_error passes through to the caller.
 */
#include "base/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ios>
#include <new>
#include <stdexcept>
#include <system_error>

namespace tavlik {
namespace {

TEST(Attempt, TakesTheRecoverableFailuresAndPassesFaultsThrough) {
  EXPECT_FALSE(Attempt([] {}));

  const auto full = Attempt([] { throw Failure("cannot write x.lst", ENOSPC); });
  ASSERT_TRUE(full);
  EXPECT_EQ(full->what, "cannot write x.lst");
  EXPECT_TRUE(DiskIsFull(*full));

  const auto memory = Attempt([] { throw std::bad_alloc(); });
  ASSERT_TRUE(memory);
  EXPECT_TRUE(memory->outOfMemory);
  EXPECT_FALSE(DiskIsFull(*memory));

  const auto system = Attempt([] {
    // The generic code for a full device has the value ENOSPC, so DiskIsFull must recognize it
    // like the Failure above.
    throw std::system_error(std::make_error_code(std::errc::no_space_on_device));
  });
  ASSERT_TRUE(system);
  EXPECT_TRUE(DiskIsFull(*system));
  // A stream's failure is recoverable too, but its code is no errno.
  const auto stream = Attempt([] { throw std::ios_base::failure("read"); });
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->error, 0);

  EXPECT_THROW(static_cast<void>(Attempt([] { throw std::logic_error("a fault"); })),
               std::logic_error);
}

}  // namespace
}  // namespace tavlik
